#pragma once

#include "Design/FolderNameSheet.h"
#include "MainWindow/MainView.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;

namespace vell {

class DictationEngine;
class MainWindowPageEvents;

// The content of the application's window: the onboarding before sign-in,
// the loading state while the saved sign-in is checked, the sign-in view, the
// onboarding after sign-in, or the main window with the permission banner over
// it; and, over whichever shows, the alert of a failed dictation. It follows
// the application state alone.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    enum class Screen { preAuthOnboarding, loading, signIn, postAuthOnboarding, main };

    struct Services {
        // What the main window is made with.
        MainView::Services main;
        QUrl website;
        // The dictation engine and its last failure; absent in a build
        // without dictation. Closing the failure's alert is reported as
        // dictationAlertClosed, for the failure to be cleared.
        DictationEngine* dictation = nullptr;
        std::function<std::optional<QString>()> dictationError;
    };

    explicit ContentView(Services services, QWidget* parent = nullptr);

    Screen screen() const { return m_screen; }
    static Screen screenFor(const AppState& state);
    QWidget* screenWidget() const { return m_screenWidget; }
    MainView* mainView() const;
    QWidget* permissionBanner() const { return m_banner; }
    std::optional<MissingPermission> shownBannerKind() const { return m_bannerKind; }

Q_SIGNALS:
    // The user closed the alert of a failed dictation.
    void dictationAlertClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void update();
    // What the shown screen needs, and never below the window's own floor.
    void keepMinimumSize();
    void updateBanner();
    void layoutBanner();
    void keepBannerLast();
    QRect bannerGeometry() const;
    MainView* makeMainView();
    // While the saved sign-in of a user who will land on the main window is
    // still being completed (the account's settings, the backups, dictation),
    // the main window is made hidden while the answers are awaited, so that
    // showing it costs only its attachment. It starts nothing until it shows.
    void prepareMainViewWhileLoading();
    void discardPreparedMainView();
    QCoro::Task<void> showDictationAlert();
    // Only over our own active window: a dictation's error never takes the
    // focus from the application being typed into; it waits until the user
    // comes to the window (or reaches them as a desktop notification).
    void showDictationAlertIfActive();

    Services m_services;
    AppState& m_appState;
    std::optional<Screen> m_shown;
    Screen m_screen = Screen::loading;
    QStackedLayout* m_stack = nullptr;
    QPointer<QWidget> m_screenWidget;
    QPointer<MainView> m_preparedMain;
    bool m_preparing = false;
    int m_prepareRound = 0;
    QPointer<QWidget> m_banner;
    // Where the banners tell of their taps.
    MainWindowPageEvents* m_bannerEvents = nullptr;
    std::optional<MissingPermission> m_bannerKind;
    bool m_dictationAlertShown = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
