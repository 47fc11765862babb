#include "Dictation/Panels/FloatingPanel.h"

#include "Platform/FloatingWindowPlacement.h"
#include "Platform/LayerShellSurface.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <utility>

namespace vell {

FloatingPanel::FloatingPanel(QSize size, bool takesFocus, QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint
            | Qt::WindowStaysOnTopHint
            // One that never takes the focus is no window manager's business
            // (override-redirect): managed, sway focuses a floating window
            // however it is hinted, and KWin hides an application's utility
            // windows while another application is active.
            | (takesFocus ? Qt::WindowFlags() : Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(takesFocus ? Qt::ClickFocus : Qt::NoFocus);
    setFixedSize(size);
    m_takesFocus = takesFocus;
    m_fade = new QPropertyAnimation(this, "windowOpacity", this);
}

FloatingPanel::~FloatingPanel() = default;

QRect FloatingPanel::targetArea()
{
    QScreen* screen = floatingwindow::screenOfActiveWindow();
    return screen ? screen->availableGeometry() : QRect();
}

void FloatingPanel::fadeOutAndDelete(FloatingPanel* panel, int milliseconds)
{
    connect(panel, &FloatingPanel::faded, panel, &QObject::deleteLater);
    panel->fadeOut(milliseconds);
}

void FloatingPanel::fadeIn(int milliseconds)
{
    m_fade->stop();
    disconnect(m_fade, &QPropertyAnimation::finished, this, nullptr);
    setWindowOpacity(0);
    if (showsOnLayer()) {
        // Laid out and painted as if shown, without a window of its own.
        setAttribute(Qt::WA_DontShowOnScreen, true);
        show();
        presentOnLayer();
        m_layerFrames->start();
    } else {
        show();
        raise();
    }
    m_fade->setDuration(milliseconds);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->start();
}

void FloatingPanel::fadeOut(int milliseconds)
{
    m_fade->stop();
    disconnect(m_fade, &QPropertyAnimation::finished, this, nullptr);
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        if (m_layer) {
            m_layerFrames->stop();
            m_layer->withdraw();
        }
        Q_EMIT faded();
    });
    m_fade->setDuration(milliseconds);
    m_fade->setEasingCurve(QEasingCurve::InCubic);
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(0.0);
    m_fade->start();
}

bool FloatingPanel::showsOnLayer()
{
    if (m_takesFocus || QGuiApplication::platformName() != QLatin1String("wayland"))
        return false;
    if (!std::exchange(m_layerTried, true)) {
        m_layer = LayerShellSurface::connect(this);
        if (m_layer) {
            m_layerFrames = new QTimer(this);
            // About as often as the pill's level meter moves.
            m_layerFrames->setInterval(50);
            connect(m_layerFrames, &QTimer::timeout, this, [this] { presentOnLayer(); });
        }
    }
    return m_layer != nullptr;
}

void FloatingPanel::presentOnLayer()
{
    QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        // The fade, which a window gets from its opacity.
        painter.setOpacity(windowOpacity());
        render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // Where the panel was placed, from the corner of its screen.
    const QScreen* shown = screen();
    const QPoint origin = shown ? shown->geometry().topLeft() : QPoint();
    m_layer->present(picture, pos() - origin);
}

void FloatingPanel::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
}

QRegion FloatingPanel::roundedMask(QSize size, qreal radius)
{
    if (size.isEmpty())
        return {};
    QBitmap shape(size);
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    painter.end();
    return QRegion(shape);
}

void FloatingPanel::applyShape(bool composited)
{
    if (m_cornerRadius > 0 && !composited)
        setMask(roundedMask(size(), m_cornerRadius));
    else if (!mask().isEmpty())
        clearMask();
}

void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        applyShape(floatingwindow::compositingActive());
}

void FloatingPanel::showEvent(QShowEvent* event)
{
    // Before every mapping: a window manager drops the desktop hints of a
    // window when it is hidden, so a panel shown again would otherwise stay
    // on one desktop.
    if (!event->spontaneous()) {
        floatingwindow::makeSticky(this);
        floatingwindow::setApplicationClass(this);
        // Checked at each showing: a compositor may have started or ended since.
        applyShape(floatingwindow::compositingActive());
    }
    QWidget::showEvent(event);
}

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
    QWidget::mouseMoveEvent(event);
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

} // namespace vell

#include "moc_FloatingPanel.cpp"
