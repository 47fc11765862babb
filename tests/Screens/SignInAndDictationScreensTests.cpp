// The sign-in, onboarding, live recording and dictation screens (see ScreensTests.cpp).
#include "Core/OnboardingProgress.h"
#include "Core/RecorderState.h"
#include "Core/SignInStatus.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Panels/AskAnythingPanel.h"
#include "Dictation/Panels/DictationOverlayPanel.h"
#include "Dictation/Panels/DictationOverlayView.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "MainWindow/AuthView.h"
#include "MainWindow/MainSidebar.h"
#include "Onboarding/FakeOnboardingDictation.h"
#include "Onboarding/OnboardingView.h"
#include "Recording/LiveRecordingView.h"
#include "Screens/ScreensFixture.h"
#include "Shell/ClientShellBackend.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

// Puts the sign-in, onboarding, live recording and dictation screens through their states. The
// first test walks from sign-in to the library with key events under a single variant, checking
// where the focus lands. The other two build fresh widgets for each variant they look at, after
// applying it, then set a state, give it time to lay out where needed and pass the result to
// inspect(). Recorder and sign-in state belong to the fixture's state object and outlive those
// widgets, so each round puts them back before the next.
TEST_F(MainWindowScreens, SignInAndOnboardingWithTheKeyboardAloneReachTheLibrary)
{
    // With the pages before sign-in marked as done, the window opens on the sign-in form, while
    // erasing the variable leaves the pages after sign-in to be walked through.
    defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCompleted"), true);
    variables.erase(QStringLiteral("VELL_SKIP_ONBOARDING"));
    backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    make();
    settle();
    ASSERT_FALSE(state->isAuthenticated());
    // The application's style, as the window runs with it.
    apply(allVariants().front());
    // Both are declared before the window because the page factory captures them by reference:
    // locals are destroyed in reverse order, so the window goes first.
    FakeDictation onboardingDictation;
    DictationLanguageStore languageStore(*appSettings);
    auto window = makeWindow();
    composition->pages().setOnboardingPage([&](OnboardingPagePhase phase, QWidget* parent) {
        OnboardingServices services = fakeOnboardingServices(*appSettings, *language, languageStore,
            onboardingDictation, permissions, relauncher, clock, dir.filePath(QStringLiteral("takes")));
        // Over the fakes, the pages get the state's own API client, looked up at each call, and
        // both system audio questions are answered yes at once.
        services.apiClient = [this] { return &state->apiClient(); };
        services.systemAudioPreflight = [](double) -> QCoro::Task<bool> { co_return true; };
        services.systemAudioSupported = []() -> QCoro::Task<bool> { co_return true; };
        auto* view = new OnboardingView(
            phase == OnboardingPagePhase::preAuth ? OnboardingPhase::preAuth : OnboardingPhase::postAuth,
            std::move(services), parent);
        // Completing post-auth onboarding here is what lets the window go on to its main view.
        // With the state as context object, the connection ends if the state is destroyed first.
        QObject::connect(view, &OnboardingView::completed, state.get(),
            [this](OnboardingPhase) { state->completePostAuthOnboarding(); });
        return view;
    });
    window->resize(1200, 800);
    window->show();
    // QApplication::focusWidget() reports a widget only in the active window, and every key below
    // is sent to that widget.
    QApplication::setActiveWindow(window.get());
    waitForIdle(200);
    ASSERT_NE(window->findChild<QLineEdit*>(QStringLiteral("auth-email-field")), nullptr);

    const auto focused = [] { return QApplication::focusWidget(); };
    const auto nameOfFocus = [&] { return focused() ? focused()->objectName() : QStringLiteral("(nothing)"); };
    // Tab until the focus is on `name`, failing on a stop no one can see.
    QStringList path;
    // Presses Tab at least once and at most 12 times, so calling it with the focus already on
    // `name` first moves away. It returns false when the focus is lost or the presses run out. A
    // bad stop fails the test without ending the walk, and `path` keeps the names passed in this
    // call for the failure message.
    const auto tabTo = [&](const QString& name) {
        path.clear();
        for (int step = 0; step < 12; ++step) {
            QTest::keyClick(focused() ? focused() : window.get(), Qt::Key_Tab);
            waitForIdle(20);
            QWidget* at = focused();
            if (!at)
                return false;
            EXPECT_FALSE(qobject_cast<QScrollArea*>(at)) << "Tab stopped on " << at->objectName().toStdString();
            // The visible region is also empty for a widget scrolled or clipped out of sight,
            // which isVisible() would still report as visible.
            EXPECT_FALSE(at->visibleRegion().isEmpty()) << "Tab stopped on " << at->objectName().toStdString();
            if (at->objectName() == name)
                return true;
            path << at->objectName();
        }
        return false;
    };
    const auto account = dev.seededAccount();
    ASSERT_TRUE(tabTo(QStringLiteral("auth-email-field"))) << nameOfFocus().toStdString();
    QTest::keyClicks(focused(), account.email);
    ASSERT_TRUE(tabTo(QStringLiteral("auth-password-field"))) << nameOfFocus().toStdString();
    QTest::keyClicks(focused(), account.password);
    // Return in a field signs nothing in.
    QTest::keyClick(focused(), Qt::Key_Return);
    waitForIdle(100);
    EXPECT_FALSE(state->isAuthenticated());
    ASSERT_TRUE(tabTo(QStringLiteral("auth-submit-button"))) << nameOfFocus().toStdString();
    QTest::keyClick(focused(), Qt::Key_Space);
    // Sign-in finishes asynchronously: up to 100 waits of 50 ms, about five seconds, ending as
    // soon as it is through.
    for (int wait = 0; wait < 100 && !state->isAuthenticated(); ++wait)
        waitForIdle(50);
    ASSERT_TRUE(state->isAuthenticated());
    waitForIdle(200);

    // The pages after sign-in open with the keyboard on them: Return presses
    // each page's Continue (the first dictation's once the key was held).
    for (int page = 0; page < 12 && !window->mainView(); ++page) {
        ASSERT_NE(focused(), nullptr) << "onboarding's page " << page << " has the focus nowhere";
        // A Continue button that is in sight but disabled marks the page that wants a dictation
        // first, so one is played through the fake engine: listening, a final text, then idle.
        if (auto* sandbox = window->findChild<QPushButton*>(QStringLiteral("onboarding-sandbox-continue"));
            sandbox && sandbox->isVisible() && !sandbox->visibleRegion().isEmpty() && !sandbox->isEnabled()) {
            onboardingDictation.moveTo(DictationEngine::State::listening);
            onboardingDictation.publishFinal(QStringLiteral("Hello from the keyboard"));
            onboardingDictation.moveTo(DictationEngine::State::idle);
            // Ten steps of 200 ms move the test clock two seconds. Running the event loop between
            // steps lets a timer started by one step fire in a later one, which a single jump
            // could miss.
            for (int step = 0; step < 10; ++step) {
                clock.advance(std::chrono::milliseconds(200));
                waitForIdle(20);
            }
            // Out of the field, whose Return is a new line, to the page's Continue.
            ASSERT_TRUE(tabTo(sandbox->objectName()))
                << path.join(QStringLiteral(", ")).toStdString() << " enabled " << sandbox->isEnabled();
        }
        QTest::keyClick(focused(), Qt::Key_Return);
        clock.advance(std::chrono::seconds(1));
        waitForIdle(150);
    }
    ASSERT_NE(window->mainView(), nullptr) << "still on onboarding, the focus on " << nameOfFocus().toStdString();
    EXPECT_TRUE(state->onboarding().hasCompletedPostAuthOnboarding());
    waitForIdle(200);
    // The library is open, the keyboard at its row, one Tab before its page.
    ASSERT_NE(focused(), nullptr);
    EXPECT_EQ(nameOfFocus(), window->mainView()->findChild<MainSidebar*>()->highlightedRow());
    EXPECT_TRUE(focused()->isVisible());
}

TEST_F(MainWindowScreens, TheLiveRecordingViewAndTheSignInModes)
{
    make();
    settle();
    for (const Variant& variant : allVariants(true)) {
        apply(variant);
        FakeMainWindowPresenter dialogs;
        AuthView auth(*state, *language, dialogs, QUrl(QStringLiteral("https://velldesk.example")));
        for (const auto mode :
            { AuthView::AuthMode::login, AuthView::AuthMode::registerAccount, AuthView::AuthMode::magicLink }) {
            auth.setAuthMode(mode);
            // The screen's name comes from the mode's text: "Some Mode" would give
            // "sign-in-some-mode".
            inspect(QStringLiteral("sign-in-")
                    + AuthView::rawValue(mode).toLower().replace(QLatin1Char(' '), QLatin1Char('-')),
                variant, auth, QSize(1200, 800));
        }
        // The link sent, to the address as typed.
        auth.emailField()->setText(QStringLiteral("anna.petrova@example.com"));
        state->signInStatus().setMagicLinkSent(true);
        inspect(QStringLiteral("sign-in-magic-link-sent"), variant, auth, QSize(1200, 800));
        // Left set, the flag would carry over into the next variant's sign-in modes.
        state->signInStatus().setMagicLinkSent(false);
        if (variant.smallScreen)
            continue;
        // Looked at first while idle, before any phase or transcript is set.
        LiveRecordingView live(*state, recordingDialogs);
        inspect(QStringLiteral("live-recording"), variant, live, QSize(900, 800));
        // Recording, with a transcript of real length coming in.
        RecorderState& liveState = state->recordingViewModel();
        liveState.setPhase(RecordingPhase::recording);
        liveState.setDuration(1834);
        liveState.updateTranscript(0,
            QStringLiteral("Thanks for joining. ").repeated(3) + realLengthTitle()
                + QStringLiteral(": the research team has finished the interviews, and the platform team wants the "
                                 "release notes by Thursday so that support can prepare."),
            QStringLiteral("and the next item on the agenda is the pricing page, which still needs"),
            QStringLiteral(" "));
        waitForIdle();
        inspect(QStringLiteral("live-recording-transcript"), variant, live, QSize(900, 800));
        // Without this the next variant's first look at the live view would show this transcript
        // and phase.
        liveState.clearTranscript();
        liveState.setPhase(RecordingPhase::idle);
    }
}

TEST_F(ScreensTest, TheDictationPillAndTheAskAnythingPanel)
{
    KeptClipboard clipboard;
    for (const Variant& variant : allVariants()) {
        if (variant.smallest)
            continue; // Both panels have one size.
        apply(variant);
        DictationOverlayPanel pill(*appSettings);
        pill.fadeIn();
        spin(250);
        inspect(QStringLiteral("dictation-pill"), variant, pill, pill.size(), false);
        // Held, with the words heard so far.
        DictationOverlayView::Content listening;
        listening.state = DictationEngine::State::listening;
        listening.interimTranscript = QStringLiteral("Meet on Monday at ten");
        listening.dictationDuration = 4.2;
        pill.view().setContent(listening);
        // The panel is fitted after each new content because inspect() is given pill.size(), which
        // must match the message now shown.
        pill.fitToContent();
        spin(250);
        inspect(QStringLiteral("dictation-pill-listening"), variant, pill, pill.size(), false);
        // A press while the last dictation is finished, and the longest
        // failure: each message shown whole.
        DictationOverlayView::Content busy;
        // Each message starts from a new Content, so no transcript or duration from the one before
        // is left in it.
        busy.state = DictationEngine::State::processing;
        busy.notice = stillFinishingSentence();
        pill.view().setContent(busy);
        pill.fitToContent();
        spin(50);
        inspect(QStringLiteral("dictation-pill-notice"), variant, pill, pill.size(), false);
        DictationOverlayView::Content failed;
        // The path starts at the home directory of whoever runs the test, so the message's length
        // varies with it.
        failed.error = insertionFailureMessage(noPasteKeySentence(),
            QDir::homePath() + QStringLiteral("/.local/share/VellDesk/DictationRecovery/dictation.txt"));
        pill.view().setContent(failed);
        pill.fitToContent();
        spin(50);
        inspect(QStringLiteral("dictation-pill-error"), variant, pill, pill.size(), false);
        AskAnythingPanel panel(*appSettings, clipboard);
        panel.present();
        spin(250);
        inspect(QStringLiteral("ask-anything"), variant, panel, panel.size(), false);
    }
}
