/*
 * Draws a turning arc driven by a looping animation. Each animation step stores an angle and asks
 * for a repaint, and the show and hide events start, pause and resume the animation.
 */
#include "Design/Spinner.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QVariant>
#include <QVariantAnimation>

namespace vell {

namespace {

constexpr const char* kIsSpinner = "vellSpinner";

QAccessibleInterface* spinnerFactory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->property(kIsSpinner).toBool())
        return new QAccessibleWidget(widget, QAccessible::ProgressBar);
    return nullptr;
}

} // namespace

Spinner::Spinner(QColor color, int size, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    static const bool installed = [] {
        QAccessible::installFactory(spinnerFactory);
        return true;
    }();
    (void)installed;
    // The factory recognises a spinner by this property alone; without it the widget would get
    // Qt's default interface.
    setProperty(kIsSpinner, true);
    setFixedSize(size, size);
    m_turn = new QVariantAnimation(this);
    m_turn->setStartValue(0);
    // 360 degrees looks the same as 0, so the endless loop has no visible jump.
    m_turn->setEndValue(360);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toInt();
        update();
    });
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The first show finds the animation stopped; later ones find it paused and carry on from the
    // same angle.
    if (m_turn->state() == QAbstractAnimation::Paused)
        m_turn->resume();
    else if (m_turn->state() == QAbstractAnimation::Stopped)
        m_turn->start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_turn->state() == QAbstractAnimation::Running)
        m_turn->pause();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, width() >= 20 ? 2.0 : 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The inset keeps the stroke, half of which lies outside the arc's path, within the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    // Qt counts sixteenths of a degree, anticlockwise from three o'clock, so the minus sign turns
    // the arc clockwise. At 90 the start is -1440, six o'clock.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace vell
