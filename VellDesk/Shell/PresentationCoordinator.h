#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <functional>

namespace vell {

class AppSettings;

// The one place that finds, places, shows and hides the main window. On this
// system the "accessory" policy means: main window hidden, the tray icon
// only. Closing the window hides it (accessory) when a tray is there and the
// "showDockIconWhenMainWindowClosed" setting is off, and minimises it when
// that setting is on; without a tray (no StatusNotifierWatcher) closing it
// asks the application to quit.
class PresentationCoordinator final : public QObject {
    Q_OBJECT
public:
    enum class ActivationPolicy { regular, accessory };
    static constexpr const char* kMainWindowTitle = "VellDesk";

    PresentationCoordinator(AppSettings& appSettings, std::function<bool()> isTrayAvailable, QObject* parent = nullptr);

    // The window the interceptor guards; prepared when first shown.
    void setMainWindow(QMainWindow* window);
    QMainWindow* mainWindow() const { return m_window; }
    // The visible, normal-level windows titled "VellDesk".
    QList<QWidget*> mainWindows() const;

    ActivationPolicy activationPolicy() const { return m_policy; }
    bool didPlaceMainWindowThisLaunch() const { return m_didPlace; }

    void ensureRegularActivationPolicy();
    void prepareMainWindow();
    void placeMainWindowIfNeeded();
    // Brings the main window to the front, or runs `fallback` when there is none.
    void showMainWindow(const std::function<void()>& fallback = {});
    void refreshClosePolicy();
    void applyLastWindowClosedPolicy();
    // A second launch or the tray: the hidden window comes back.
    void handleReopen();

    // Whether a window whose frame is `frame` reaches into the 4-px band under
    // the top of the screen's available area (or above it).
    static bool reachesTopBand(const QRect& frame, const QRect& available);

Q_SIGNALS:
    void activationPolicyChanged(vell::PresentationCoordinator::ActivationPolicy policy);
    // The window was closed where no tray can bring it back.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPolicy(ActivationPolicy policy);
    bool keepsWindowOnClose() const;

    AppSettings& m_appSettings;
    std::function<bool()> m_isTrayAvailable;
    QPointer<QMainWindow> m_window;
    ActivationPolicy m_policy = ActivationPolicy::regular;
    bool m_didPlace = false;
};

} // namespace vell
