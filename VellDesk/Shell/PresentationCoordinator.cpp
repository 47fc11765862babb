#include "Shell/PresentationCoordinator.h"

#include "Core/AppSettings.h"
#include "Core/ShellLog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QMargins>
#include <QScreen>
#include <algorithm>

namespace vell {

PresentationCoordinator::PresentationCoordinator(
    AppSettings& appSettings, std::function<bool()> isTrayAvailable, QObject* parent)
    : QObject(parent)
    , m_appSettings(appSettings)
    , m_isTrayAvailable(std::move(isTrayAvailable))
{
    connect(
        &appSettings, &AppSettings::keepInTaskBarWhenClosedChanged, this, &PresentationCoordinator::refreshClosePolicy);
}

void PresentationCoordinator::setMainWindow(QMainWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

QList<QWidget*> PresentationCoordinator::mainWindows() const
{
    QList<QWidget*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || !qobject_cast<QMainWindow*>(widget))
            continue;
        if (widget->windowType() != Qt::Window || widget->windowTitle() != QLatin1String(kMainWindowTitle))
            continue;
        windows << widget;
    }
    return windows;
}

void PresentationCoordinator::setPolicy(ActivationPolicy policy)
{
    if (m_policy == policy)
        return;
    m_policy = policy;
    Q_EMIT activationPolicyChanged(policy);
}

bool PresentationCoordinator::keepsWindowOnClose() const
{
    return m_appSettings.keepInTaskBarWhenClosed() || !m_isTrayAvailable();
}

void PresentationCoordinator::ensureRegularActivationPolicy()
{
    setPolicy(ActivationPolicy::regular);
}

void PresentationCoordinator::prepareMainWindow()
{
    ensureRegularActivationPolicy();
    placeMainWindowIfNeeded();
}

namespace {

// The most a window manager's title bar adds above a window, and its
// bottom edge below it.
constexpr int kTitleBarAllowance = 32;
constexpr int kBottomEdgeAllowance = 6;

// What the window manager's frame adds around `client`: as it says once the
// window is framed, the allowances before.
QMargins frame(const QWidget* window, const QRect& client)
{
    const QRect framed = window->frameGeometry();
    if (framed == client)
        return QMargins(0, kTitleBarAllowance, 0, kBottomEdgeAllowance);
    return QMargins(client.left() - framed.left(), client.top() - framed.top(), framed.right() - client.right(),
        framed.bottom() - client.bottom());
}

} // namespace

bool PresentationCoordinator::reachesTopBand(const QRect& frame, const QRect& available)
{
    // Screen y grows downwards here: "reaches the band" is a top edge at most 4 px below the top.
    return frame.top() <= available.top() + 4;
}

void PresentationCoordinator::placeMainWindowIfNeeded()
{
    if (m_didPlace)
        return;
    const auto windows = mainWindows();
    if (windows.isEmpty())
        return;
    QWidget* window = windows.first();
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (reachesTopBand(window->frameGeometry(), available)) {
        // The window's own place, frame left out: before the window manager
        // has framed it, Qt puts the window itself where it is asked to
        // (static gravity) and the manager adds its title bar above it, so
        // a frame position would put the title bar above the screen. The
        // frame's size is not known yet either: room for the largest title
        // bar and bottom edge is left, and the rest of the free height is
        // shared above and below.
        QRect client = window->geometry();
        const QMargins decoration = frame(window, client);
        const int spareHeight = available.height() - client.height() - decoration.top() - decoration.bottom();
        const int spareWidth = available.width() - client.width() - decoration.left() - decoration.right();
        client.moveTopLeft(QPoint(available.left() + decoration.left() + std::max(0, spareWidth / 2),
            available.top() + decoration.top() + std::max(0, spareHeight / 2)));
        window->setGeometry(client);
    }
    m_didPlace = true;
}

void PresentationCoordinator::showMainWindow(const std::function<void()>& fallback)
{
    ensureRegularActivationPolicy();
    if (m_window) {
        if (m_window->isMinimized())
            m_window->showNormal();
        else
            m_window->show();
        m_window->raise();
        m_window->activateWindow();
        prepareMainWindow();
    } else if (fallback) {
        fallback();
    }
}

void PresentationCoordinator::handleReopen()
{
    showMainWindow();
}

void PresentationCoordinator::refreshClosePolicy()
{
    if (mainWindows().isEmpty() && !keepsWindowOnClose())
        setPolicy(ActivationPolicy::accessory);
    else
        ensureRegularActivationPolicy();
}

void PresentationCoordinator::applyLastWindowClosedPolicy()
{
    if (keepsWindowOnClose())
        ensureRegularActivationPolicy();
    else
        setPolicy(ActivationPolicy::accessory);
}

bool PresentationCoordinator::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: while the window is being destroyed it still sends
    // events here (a child removed), and reading m_window then would cast a
    // half-destroyed QWidget to QMainWindow.
    if (event->type() == QEvent::Close && watched == m_window) {
        auto* close = static_cast<QCloseEvent*>(event);
        close->ignore();
        if (!m_isTrayAvailable()) {
            // Nothing would be left on screen to bring the window back: closing
            // it quits, the way Quit does (which asks first while recording).
            Q_EMIT quitRequested();
            return true;
        }
        if (keepsWindowOnClose()) {
            // The user keeps the window around: it steps aside.
            m_window->showMinimized();
            ensureRegularActivationPolicy();
            return true;
        }
        // Closing only hides it (the application never quits for it); the tray brings it back.
        m_window->hide();
        applyLastWindowClosedPolicy();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vell

#include "moc_PresentationCoordinator.cpp"
