/*
 * Tests the permissions step on three levels: policy functions over tables of cases, the page fed
 * with states made by hand, and the whole view opened on that page with a fake probe. The page
 * just shows a state and emits requests. The view answers them: it asks the probe, opens settings,
 * runs the system audio check, stores its outcome and gives the page a new state. While a required
 * permission is missing, the view also polls once a second on the virtual clock. The permission
 * banner is tested last, apart from the view.
 */
#include "Core/AppSettings.h"
#include "Core/OnboardingFlags.h"
#include "Foundation/Async/AsyncStream.h"
#include "Onboarding/OnboardingPermissionPrimaryActionPolicy.h"
#include "Onboarding/OnboardingPermissionSlide.h"
#include "Onboarding/PermissionBanner.h"
#include "Onboarding/SystemAudioReadinessPolicy.h"
#include "OnboardingTestSupport.h"
#include "support/InterfaceLanguage.h"
#include "support/RecordingCrashBackend.h"

#include <QPushButton>
#include <QTest>

namespace vell::test {
namespace {

using Policy = OnboardingPermissionPrimaryActionPolicy;
using Mic = Policy::MicrophoneStatus;
using Action = Policy::PrimaryAction;
using Readiness = SystemAudioReadinessPolicy::Status;
using Status = InputPermission::Status;
using Authorization = PermissionProbe::MicrophoneStatus;

// Two enumerations meet here: the probe's raw answer and the policy's status, which says what the
// user can do next. Of these values just notDetermined leads to a request; a refusal and a
// restriction both lead to the settings.
TEST(PermissionPolicyTest, TheMicrophoneAuthorizationMapsOntoThreeStatusesAndAnUnknownValueNeedsSettings)
{
    EXPECT_EQ(Policy::microphoneStatus(Authorization::notDetermined), Mic::requestable);
    EXPECT_EQ(Policy::microphoneStatus(Authorization::restricted), Mic::settingsRequired);
    EXPECT_EQ(Policy::microphoneStatus(Authorization::denied), Mic::settingsRequired);
    EXPECT_EQ(Policy::microphoneStatus(Authorization::authorized), Mic::granted);
    // An enum class can hold a number that none of its names has. The mapping must still give a
    // usable step for it.
    EXPECT_EQ(Policy::microphoneStatus(static_cast<Authorization>(42)), Mic::settingsRequired);
}

TEST(PermissionPolicyTest, SystemAudioReadinessTriesItsRowsInOrder)
{
    struct Case {
        bool supported, passed, triggered;
        Readiness expected;
        Status row;
    };
    // The order shows where the inputs disagree. Unsupported wins even when a check has passed,
    // and a pass wins whether or not one was triggered. The trigger matters just after both: a
    // check that ran without passing asks for a restart, and one that never ran asks for setup.
    // `row` is the coarser status for the page, where unsupported and setup needed both count as
    // denied.
    const Case cases[] = {
        { false, true, true, Readiness::unsupported, Status::denied },
        { false, false, false, Readiness::unsupported, Status::denied },
        { true, true, true, Readiness::ready, Status::granted },
        { true, true, false, Readiness::ready, Status::granted },
        { true, false, true, Readiness::restartRequired, Status::staleNeedsRestart },
        { true, false, false, Readiness::setupNeeded, Status::denied },
    };
    for (const Case& c : cases) {
        const Readiness readiness = SystemAudioReadinessPolicy::status(c.supported, c.passed, c.triggered);
        EXPECT_EQ(readiness, c.expected) << c.supported << c.passed << c.triggered;
        EXPECT_EQ(SystemAudioReadinessPolicy::permissionStatus(readiness), c.row);
    }
}

TEST(PermissionPolicyTest, ThePrimaryActionPicksTheFirstMissingStepWithItsLabel)
{
    struct Case {
        Mic mic;
        Status accessibility;
        Readiness audio;
        Action expected;
        const char* english;
        const char* russian;
    };
    // Microphone and accessibility decide first: once both are granted the action is to proceed,
    // even with system audio waiting for a restart. Otherwise a pending restart, from
    // accessibility or from system audio, comes before any request. After that the microphone goes
    // before accessibility, so with both missing the fifth row asks for the microphone.
    const Case cases[] = {
        { Mic::granted, Status::granted, Readiness::restartRequired, Action::proceed, "Continue", "Продолжить" },
        { Mic::granted, Status::granted, Readiness::unsupported, Action::proceed, "Continue", "Продолжить" },
        { Mic::requestable, Status::staleNeedsRestart, Readiness::setupNeeded, Action::restartApp, "Restart VellDesk",
            "Перезапустить VellDesk" },
        { Mic::settingsRequired, Status::denied, Readiness::restartRequired, Action::restartApp, "Restart VellDesk",
            "Перезапустить VellDesk" },
        { Mic::requestable, Status::denied, Readiness::setupNeeded, Action::grantMicrophone, "Grant Microphone",
            "Разрешить микрофон" },
        { Mic::settingsRequired, Status::denied, Readiness::ready, Action::openMicrophonePane,
            "Open Microphone Settings", "Открыть настройки микрофона" },
        { Mic::granted, Status::denied, Readiness::ready, Action::openAccessibilityPane, "Open Accessibility Settings",
            "Открыть Универсальный доступ" },
    };
    for (const Case& c : cases) {
        const Action action = Policy::primaryAction(c.mic, c.accessibility, c.audio);
        EXPECT_EQ(action, c.expected) << c.english;
        EXPECT_EQ(Policy::label(action), c.english);
        // Russian applies from here to the end of this pass. The English label is therefore
        // checked above it, and the next pass starts in English again.
        const InterfaceLanguage russian(SupportedLanguage::russian);
        EXPECT_EQ(Policy::label(action), c.russian);
    }
    EXPECT_TRUE(Policy::requiredPermissionsGranted(Mic::granted, Status::granted));
    // A stale grant does not count as granted.
    EXPECT_FALSE(Policy::requiredPermissionsGranted(Mic::granted, Status::staleNeedsRestart));
    // needsRestart does not look at the microphone or at whether the flow may proceed. It is true
    // here although the first row above, with the same two values, proceeds.
    EXPECT_TRUE(Policy::needsRestart(Status::granted, Readiness::restartRequired));
    EXPECT_FALSE(Policy::needsRestart(Status::denied, Readiness::setupNeeded));
}

class PermissionPageTest : public OnboardingFixture {
protected:
    int microphoneRuns = 0, accessibilityRuns = 0, systemAudioRuns = 0, restarts = 0;

    // Builds the page in a given state and counts its signals. The connections come before
    // setState, so a signal sent by merely applying a state would be counted too and upset a
    // test's totals.
    std::unique_ptr<OnboardingPermissionSlide> page(const OnboardingPermissionState& state)
    {
        auto slide = std::make_unique<OnboardingPermissionSlide>(*language, *appSettings);
        QObject::connect(
            slide.get(), &OnboardingPermissionSlide::microphonePermissionRequested, [this] { ++microphoneRuns; });
        QObject::connect(
            slide.get(), &OnboardingPermissionSlide::accessibilitySettingsRequested, [this] { ++accessibilityRuns; });
        QObject::connect(
            slide.get(), &OnboardingPermissionSlide::systemAudioPermissionRequested, [this] { ++systemAudioRuns; });
        QObject::connect(
            slide.get(), &OnboardingPermissionSlide::restartForPermissionRefreshRequested, [this] { ++restarts; });
        slide->setState(state);
        slide->setActive(true);
        slide->resize(1000, 600);
        slide->show();
        return slide;
    }
    static QStringList visibleButtons(QWidget& root)
    {
        QStringList names;
        for (auto* button : root.findChildren<QPushButton*>()) {
            // Name and text are joined, so one comparison covers which buttons show and what they
            // say. The prefix leaves out buttons that belong to other parts.
            if (button->isVisibleTo(&root) && button->objectName().startsWith(QStringLiteral("onboarding-permission")))
                names << button->objectName() + QLatin1Char('=') + button->text();
        }
        // The order of findChildren follows the widget tree; sorting keeps the comparison free of
        // the layout.
        names.sort();
        return names;
    }
    // Unlike child, a missing widget gives false here without failing the test, so this can also
    // check that something is absent.
    static bool visible(QWidget& root, const QString& name)
    {
        auto* widget = root.findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(&root);
    }
};

TEST_F(PermissionPageTest, EachCombinationOfStatesShowsItsStepGuidanceAndControls)
{
    struct Case {
        Mic mic;
        Status accessibility;
        Readiness audio;
        bool checking;
        const char* heading;
        const char* guidanceStart;
        QStringList buttons;
        bool badge;
    };
    // These two prefixes end at the equals sign because the button's text differs between cases;
    // the accessibility and restart entries have one text and are complete.
    const QString micGrant = QStringLiteral("onboarding-permission-microphone-grant=");
    const QString axGrant = QStringLiteral("onboarding-permission-accessibility-grant=Grant");
    const QString setup = QStringLiteral("onboarding-permission-system-audio-setup=");
    const QString restart = QStringLiteral("onboarding-permission-system-audio-restart=Restart VellDesk");
    // The heading names the first missing permission in the order microphone, accessibility,
    // system audio. In the sixth case it stays on the microphone although system audio waits for a
    // restart. A granted permission has no button, and unsupported system audio has none either,
    // as there is nothing to set up. A restart replaces the setup button, and then the badge and
    // the note appear together.
    const Case cases[] = {
        { Mic::requestable, Status::denied, Readiness::setupNeeded, false, "Start with Microphone", "Grant Microphone",
            { axGrant, micGrant + "Grant", setup + "Set Up" }, false },
        { Mic::settingsRequired, Status::denied, Readiness::setupNeeded, false, "Start with Microphone",
            "Grant Microphone", { axGrant, micGrant + "Open Settings", setup + "Set Up" }, false },
        { Mic::granted, Status::denied, Readiness::setupNeeded, true, "Then Accessibility", "Grant Microphone",
            { axGrant, setup + "Setting Up..." }, false },
        { Mic::granted, Status::granted, Readiness::unsupported, false, "System Audio unavailable",
            "System Audio Recording needs", {}, false },
        { Mic::granted, Status::granted, Readiness::setupNeeded, false, "Finish with System Audio", "Grant Microphone",
            { setup + "Set Up" }, false },
        { Mic::requestable, Status::denied, Readiness::restartRequired, false, "Start with Microphone",
            "No sound came from the default output's monitor source", { axGrant, micGrant + "Grant", restart }, true },
        { Mic::granted, Status::granted, Readiness::ready, false, "All permissions are ready", "Grant Microphone", {},
            false },
    };
    for (const Case& c : cases) {
        OnboardingPermissionState state;
        state.microphoneStatus = c.mic;
        state.accessibilityStatus = c.accessibility;
        state.systemAudioReadiness = c.audio;
        state.isRequestingSystemAudioPermission = c.checking;
        auto slide = page(state);
        SCOPED_TRACE(c.heading);
        EXPECT_EQ(child<QLabel>(*slide, QStringLiteral("onboarding-permission-step-heading"))->text(), c.heading);
        EXPECT_TRUE(child<QLabel>(*slide, QStringLiteral("onboarding-permission-step-guidance"))
                        ->text()
                        .startsWith(QString::fromUtf8(c.guidanceStart)));
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(visibleButtons(*slide), expected);
        EXPECT_EQ(visible(*slide, QStringLiteral("onboarding-permission-system-audio-restart-required")), c.badge);
        EXPECT_EQ(visible(*slide, QStringLiteral("onboarding-permission-system-audio-note")), c.badge);
        EXPECT_EQ(visible(*slide, QStringLiteral("onboarding-permission-microphone-granted")), c.mic == Mic::granted);
        // The hint depends on its own flag in the state, which no case sets, so a required restart
        // alone must not show it.
        EXPECT_FALSE(visible(*slide, QStringLiteral("onboarding-permission-restart-hint")));
    }
}

// A Wayland session: the accessibility row says dictation reaches X
// applications only (in place of the check mark), or that it cannot work
// there (in place of a Grant button that could not help).
TEST_F(PermissionPageTest, TheAccessibilityRowSaysWhatDictationReachesInAWaylandSession)
{
    struct Case {
        Status accessibility;
        bool xInput;
        const char* limit;
    };
    for (const Case& c : { Case { Status::granted, true, "X applications only" },
             Case { Status::denied, false, "Unavailable in this session" } }) {
        SCOPED_TRACE(c.limit);
        OnboardingPermissionState state;
        state.microphoneStatus = Mic::granted;
        state.accessibilityStatus = c.accessibility;
        // The last value says whether input reaches X applications. It matches the accessibility
        // status in both cases: granted with it, denied without.
        state.session = { SessionCapabilities::DisplayServer::wayland, SessionCapabilities::Desktop::kde, c.xInput };
        auto slide = page(state);
        // Stops this test if the label is hidden, as the text check after it would then say
        // little.
        ASSERT_TRUE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-limited")));
        EXPECT_EQ(
            child<QLabel>(*slide, QStringLiteral("onboarding-permission-accessibility-limited"))->text(), c.limit);
        EXPECT_TRUE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-limit-note")));
        EXPECT_FALSE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-granted")));
        EXPECT_FALSE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-grant")));
    }
    // An X11 session shows neither.
    OnboardingPermissionState x11;
    x11.accessibilityStatus = Status::granted;
    auto slide = page(x11);
    EXPECT_FALSE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-limited")));
    EXPECT_TRUE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-granted")));
}

// Where the desktop's portals carry the hotkey and the paste, the row is
// granted and says what the user does: hold the combination the portal binds
// (a bare Right Super cannot be bound there), and allow GNOME's remote
// interaction once a run.
TEST_F(PermissionPageTest, TheAccessibilityRowSaysWhatThePortalsAskOfTheUser)
{
    struct Case {
        SessionCapabilities::Desktop desktop;
        bool shortcuts;
        bool limited;
        const char* says;
    };
    // The desktops differ in the shortcuts portal. With it, as on KDE, the row keeps its check
    // mark and the note names the key combination. Without it, as on GNOME, the limited label
    // takes the place of the check mark, and the note speaks of the remote interaction dialog.
    for (const Case& c : { Case { SessionCapabilities::Desktop::kde, true, false, "hold Super+F9 to dictate" },
             Case { SessionCapabilities::Desktop::gnome, false, true, "\"Allow remote interaction\"" } }) {
        SCOPED_TRACE(c.says);
        OnboardingPermissionState state;
        state.microphoneStatus = Mic::granted;
        state.accessibilityStatus = Status::granted;
        // Starts from a detected session and then overwrites the fields that matter here, so the
        // result does not depend on the desktop running the tests.
        state.session = SessionCapabilities::detect({}, true);
        state.session.displayServer = SessionCapabilities::DisplayServer::wayland;
        state.session.desktop = c.desktop;
        state.session.globalShortcutsPortal = c.shortcuts;
        state.session.remoteDesktopPortal = true;
        auto slide = page(state);
        EXPECT_EQ(visible(*slide, QStringLiteral("onboarding-permission-accessibility-limited")), c.limited);
        // The check mark and the limited label exclude each other, while the note shows in both
        // cases.
        EXPECT_EQ(visible(*slide, QStringLiteral("onboarding-permission-accessibility-granted")), !c.limited);
        ASSERT_TRUE(visible(*slide, QStringLiteral("onboarding-permission-accessibility-limit-note")));
        EXPECT_TRUE(child<QLabel>(*slide, QStringLiteral("onboarding-permission-accessibility-limit-note"))
                        ->text()
                        .contains(QString::fromLatin1(c.says)));
    }
}

TEST_F(PermissionPageTest, TheControlsRunTheFlowsStepsAndTheHintRestarts)
{
    OnboardingPermissionState state;
    state.microphoneStatus = Mic::settingsRequired;
    state.showSettingsRestartHint = true;
    state.isRequestingSystemAudioPermission = true;
    auto slide = page(state);
    // This button reads "Open Settings" in the present state, yet it sends the same request as
    // "Grant" would. The view decides what the request leads to.
    QTest::mouseClick(
        child<QPushButton>(*slide, QStringLiteral("onboarding-permission-microphone-grant")), Qt::LeftButton);
    QTest::mouseClick(
        child<QPushButton>(*slide, QStringLiteral("onboarding-permission-accessibility-grant")), Qt::LeftButton);
    auto* setup = child<QPushButton>(*slide, QStringLiteral("onboarding-permission-system-audio-setup"));
    EXPECT_TRUE(setup->isEnabled()) << "the in-progress button stays enabled";
    // The page passes the click on even while a check is running. Holding back a second run is the
    // view's task, as the flow test with two clicks shows.
    QTest::mouseClick(setup, Qt::LeftButton);
    auto* hint = child<QPushButton>(*slide, QStringLiteral("onboarding-permission-restart-hint"));
    ASSERT_TRUE(hint->isVisibleTo(slide.get()));
    QTest::mouseClick(hint, Qt::LeftButton);
    // The counters are compared together, so a button wired to another button's signal would show
    // as a 0 and a 2.
    EXPECT_EQ(std::tuple(microphoneRuns, accessibilityRuns, systemAudioRuns, restarts), std::tuple(1, 1, 1, 1));
    // The page is already built, so the new texts show that it retranslates in place, the
    // in-progress label included.
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(child<QPushButton>(*slide, QStringLiteral("onboarding-permission-microphone-grant"))->text(),
        "Открыть настройки");
    EXPECT_EQ(child<QPushButton>(*slide, QStringLiteral("onboarding-permission-system-audio-setup"))->text(),
        "Настраиваем...");
}

class PermissionFlowTest : public OnboardingFixture {
protected:
    // Opens the flow directly on the permissions page. The probe and the other fakes must be set
    // before this call, because the view reads them while it opens.
    std::unique_ptr<OnboardingView> onPermissionPage()
    {
        // The view resumes at the stored page. Index 2 is the permissions page of this phase, so
        // the two pages before it are not clicked through.
        defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage), 2);
        auto view = makeView(OnboardingPhase::preAuth);
        EXPECT_EQ(view->currentPageKind(), OnboardingPage::permission);
        return view;
    }
    QString continueLabel(OnboardingView& view)
    {
        // Reads the primary button, whose text is the label of the action the policy picks for the
        // current state.
        return child<QPushButton>(view, QStringLiteral("onboarding-get-started-button"))->text();
    }
};

TEST_F(PermissionFlowTest, NoPollRunsWhenEverythingIsGrantedAndBecomingActiveStartsNone)
{
    auto view = onPermissionPage();
    EXPECT_FALSE(view->isPermissionPolling());
    view->handleBecameActive();
    EXPECT_FALSE(view->isPermissionPolling());
    // A poll waits by sleeping on the clock, so zero pending sleeps confirms that none is left
    // behind the flag.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(PermissionFlowTest, ThePollNoticesAnAccessibilityGrantWithinASecondReinstallsTheMonitorsAndStops)
{
    probe.trusted = false;
    // Marks the fake's monitors as already running, the condition under which a refresh is
    // expected to reinstall them.
    dictation.monitoringRunning = true;
    auto view = onPermissionPage();
    EXPECT_TRUE(view->isPermissionPolling());
    EXPECT_EQ(continueLabel(*view), "Open Accessibility Settings");
    // Taken after the view has opened, so installs made while opening are not mistaken for the
    // poll's.
    const int installs = dictation.monitorInstalls;
    advance(std::chrono::seconds(1));
    EXPECT_TRUE(view->isPermissionPolling()) << "still missing: the poll goes on";
    // Compared as greater, not as one more, since the number of installs in a refresh is not part
    // of the rule.
    EXPECT_GT(dictation.monitorInstalls, installs) << "every refresh reinstalls the running monitors";
    // Nothing announces the grant. The view learns of it at the next tick, so up to a second
    // later.
    probe.trusted = true;
    advance(std::chrono::seconds(1));
    EXPECT_FALSE(view->isPermissionPolling());
    EXPECT_EQ(view->permissionState().accessibilityStatus, Status::granted);
    EXPECT_EQ(continueLabel(*view), "Continue");
    // Recorded after the stop. The five seconds that follow would hold five ticks if the poll
    // still ran.
    const int refreshes = dictation.monitoringRefreshes;
    advance(std::chrono::seconds(5));
    EXPECT_EQ(dictation.monitoringRefreshes, refreshes) << "no tick after the poll stopped";
    // Hiding a view whose poll has already ended must leave it ended.
    view->hide();
    EXPECT_FALSE(view->isPermissionPolling());
}

TEST_F(PermissionFlowTest, LeavingTheScreenStopsThePoll)
{
    probe.microphone = Authorization::denied;
    auto view = onPermissionPage();
    EXPECT_TRUE(view->isPermissionPolling());
    view->hide();
    EXPECT_FALSE(view->isPermissionPolling());
    // Checked without moving the clock: hiding has to cancel the sleep itself, not just let its
    // next tick find nothing to do.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(PermissionFlowTest, AMicrophoneRefusalOpensTheSettingsShowsTheApplicationAndTheRestartHint)
{
    probe.microphone = Authorization::denied;
    auto view = onPermissionPage();
    EXPECT_EQ(continueLabel(*view), "Open Microphone Settings");
    // The label speaks of settings, but the click still sends a request first. When that is
    // refused, the view reveals the application, opens the microphone pane and shows the hint.
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("onboarding-get-started-button")), Qt::LeftButton);
    // The request is a coroutine, so its outcome reaches the state once the queued work has run.
    settle();
    EXPECT_EQ(probe.requests, 1) << "on this system a request checks again";
    EXPECT_EQ(probe.reveals, 1);
    EXPECT_EQ(probe.openedSettings, QStringList { OnboardingView::kMicrophonePane });
    EXPECT_TRUE(view->permissionState().showSettingsRestartHint);
    EXPECT_TRUE(
        child<QPushButton>(*view, QStringLiteral("onboarding-permission-restart-hint"))->isVisibleTo(view.get()));
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("onboarding-permission-restart-hint")), Qt::LeftButton);
    EXPECT_EQ(relauncher.relaunches, 1);
    // The audio server answers now: the next check grants it and the hint goes.
    probe.requestAnswer = true;
    // This time the fake answers yes and also turns its status to authorized, so the refresh that
    // follows sees the grant. The hint goes with it.
    view->requestMicrophonePermission();
    settle();
    EXPECT_TRUE(view->permissionState().hasMicrophonePermission());
    EXPECT_FALSE(view->permissionState().showSettingsRestartHint);
}

TEST_F(PermissionFlowTest, TheMicrophoneStepOnlyRefreshesWhenTheSystemAlreadyAuthorizes)
{
    auto view = onPermissionPage();
    view->requestMicrophonePermission();
    settle();
    // The status is read first, and an authorized microphone skips both the request and the
    // settings pane.
    EXPECT_EQ(probe.requests, 0);
    EXPECT_TRUE(probe.openedSettings.isEmpty());
    EXPECT_FALSE(view->isPermissionPolling()) << "the refresh finds everything granted and stops the poll";
}

TEST_F(PermissionFlowTest, TheAccessibilityStepAsksOpensItsPaneAndShowsTheHint)
{
    probe.trusted = false;
    auto view = onPermissionPage();
    QTest::mouseClick(
        child<QPushButton>(*view, QStringLiteral("onboarding-permission-accessibility-grant")), Qt::LeftButton);
    // One click does both: it asks the system to prompt and opens the pane. The trust itself does
    // not change here, so the hint appears while accessibility is still missing.
    EXPECT_EQ(probe.accessibilityPrompts, 1);
    EXPECT_EQ(probe.openedSettings, QStringList { OnboardingView::kAccessibilityPane });
    EXPECT_TRUE(view->permissionState().showSettingsRestartHint);
}

// Takes the check through three runs on one view: no sound, success, and a failed start. The gate
// holds each run open, so the test can look at the state in between and choose the outcome.
TEST_F(PermissionFlowTest, TheSystemAudioCheckRunsOnceAtATimeAndItsOutcomesMoveTheReadiness)
{
    auto crash = RecordingCrashBackend::install();
    struct Gate {
        // Lets the test finish a run that is waiting: yield gives the answer, and finish ends the
        // stream without one.
        std::optional<AsyncStreamContinuation<bool>> open;
        int runs = 0;
    };
    auto gate = std::make_shared<Gate>();
    // A lambda coroutine keeps its captures in the lambda object, not in its own frame. That
    // object is the fixture's `preflight`, so it must not be replaced while a run is suspended
    // here.
    preflight = [gate](double seconds) -> QCoro::Task<bool> {
        // The view allows three seconds, which come back as 3000 ms in the breadcrumb below.
        EXPECT_EQ(seconds, 3.0);
        ++gate->runs;
        // Each run opens a new stream and replaces the stored continuation, so `open` belongs to
        // the latest run.
        auto [stream, continuation] = makeStream<bool>();
        gate->open = continuation;
        const auto answer = co_await stream.next();
        // An ended stream gives no value. This turns it into an exception, so finish plays a
        // capture that could not start, unlike false, which means that it ran but brought no
        // sound.
        if (!answer)
            throw std::runtime_error("capture could not start");
        co_return *answer;
    };
    auto view = onPermissionPage();
    auto* setup = child<QPushButton>(*view, QStringLiteral("onboarding-permission-system-audio-setup"));
    QTest::mouseClick(setup, Qt::LeftButton);
    QTest::mouseClick(setup, Qt::LeftButton);
    // The button stays enabled during a check, so the second click does reach the view. Its
    // in-progress state is what keeps the count at one.
    EXPECT_EQ(gate->runs, 1);
    EXPECT_EQ(setup->text(), "Setting Up...");
    EXPECT_TRUE(view->permissionState().isRequestingSystemAudioPermission);

    gate->open->yield(false);
    settle();
    EXPECT_FALSE(view->permissionState().isRequestingSystemAudioPermission);
    // The check was triggered and did not pass, which the readiness rules turn into a required
    // restart.
    EXPECT_EQ(view->permissionState().systemAudioReadiness, Readiness::restartRequired);
    EXPECT_EQ(view->permissionState().systemAudioStatus(), Status::staleNeedsRestart);
    EXPECT_TRUE(view->permissionState().showSettingsRestartHint);
    EXPECT_FALSE(defaults->boolValue(AppSettings::storedName(AppSettings::Key::onboardingSystemAudioSetupCompleted)));
    // A missing value would read as false as well. This shows that the failed outcome was really
    // written.
    EXPECT_TRUE(
        defaults->hasStoredObject(AppSettings::storedName(AppSettings::Key::onboardingSystemAudioSetupCompleted)));
    EXPECT_EQ(probe.openedSettings, QStringList { OnboardingView::kAudioCapturePane });
    const auto crumbs = crash->breadcrumbs(QStringLiteral("permission"));
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].message, "system audio preflight produced no buffers");
    EXPECT_EQ(crumbs[0].level, CrashLevel::warning);
    EXPECT_EQ(crumbs[0].data->value(QStringLiteral("timeoutMs")).toInt(), 3000);
    // Microphone and accessibility granted: Continue moves on without a relaunch.
    EXPECT_EQ(child<QPushButton>(*view, QStringLiteral("onboarding-get-started-button"))->text(), "Continue");

    view->requestSystemAudioPermission();
    // There is no settle between the request and this answer, so the run has to start within the
    // call. Otherwise the answer would go to the first run's stream.
    gate->open->yield(true);
    settle();
    EXPECT_EQ(view->permissionState().systemAudioReadiness, Readiness::ready);
    EXPECT_FALSE(view->permissionState().showSettingsRestartHint);
    EXPECT_TRUE(defaults->boolValue(AppSettings::storedName(AppSettings::Key::onboardingSystemAudioSetupCompleted)));

    // Runs again after a success. A later failure must take the ready state back, so an earlier
    // pass does not hide it.
    view->requestSystemAudioPermission();
    gate->open->finish();
    settle();
    EXPECT_EQ(crash->errors().size(), 1) << "a failed start is captured";
    EXPECT_EQ(view->permissionState().systemAudioReadiness, Readiness::restartRequired);
    // The second breadcrumb comes from the successful run.
    EXPECT_EQ(crash->breadcrumbs(QStringLiteral("permission")).size(), 2) << "no breadcrumb on the error path";

    // A restart is pending again, but both required permissions are granted, so the flow moves on
    // to the languages page and relaunches nothing.
    QTest::mouseClick(child<QPushButton>(*view, QStringLiteral("onboarding-get-started-button")), Qt::LeftButton);
    EXPECT_EQ(view->currentPageKind(), OnboardingPage::languages);
    EXPECT_EQ(relauncher.relaunches, 0);
}

TEST_F(PermissionFlowTest, WithoutAMonitorSourceSystemAudioIsUnsupportedAndTheStepOpensNothing)
{
    // Set before the view is built, since support is looked up while the page opens.
    systemAudioSupported = false;
    int runs = 0;
    preflight = [&runs](double) -> QCoro::Task<bool> {
        ++runs;
        co_return true;
    };
    auto view = onPermissionPage();
    EXPECT_EQ(view->permissionState().systemAudioReadiness, Readiness::unsupported);
    // The request ends at the support test: no check starts and no pane opens, because the user
    // could change nothing there.
    view->requestSystemAudioPermission();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(probe.openedSettings.isEmpty());
    EXPECT_FALSE(defaults->boolValue(AppSettings::storedName(AppSettings::Key::onboardingSystemAudioSetupCompleted)));
    // The outcome is stored as an explicit false, not left out, so a later reader can tell it from
    // a value that was never written.
    EXPECT_TRUE(
        defaults->hasStoredObject(AppSettings::storedName(AppSettings::Key::onboardingSystemAudioSetupCompleted)));
}

TEST_F(PermissionFlowTest, ContinueWithARestartPendingAndTheMicrophoneMissingRelaunches)
{
    // The check ends at once without sound, which leaves a restart pending.
    preflight = [](double) -> QCoro::Task<bool> { co_return false; };
    probe.microphone = Authorization::notDetermined;
    auto view = onPermissionPage();
    EXPECT_EQ(continueLabel(*view), "Grant Microphone");
    view->requestSystemAudioPermission();
    settle();
    // The microphone is still missing, so the restart now goes before the request that the button
    // offered a moment ago. With the microphone granted, the same readiness would have let the
    // flow proceed.
    EXPECT_EQ(continueLabel(*view), "Restart VellDesk");
    view->handleContinue();
    EXPECT_EQ(relauncher.relaunches, 1);
}

TEST_F(PermissionFlowTest, TheBannerLabelFollowsTheLiveStateAndItsButtonsReachTheHost)
{
    int taps = 0, dismissals = 0;
    probe.microphone = Authorization::notDetermined;
    // The banner reads the probe when it is built, so notDetermined has to be set before this line
    // to get the "Grant Permission" label.
    PermissionBanner banner(PermissionBanner::Kind::microphone, probe);
    QObject::connect(&banner, &PermissionBanner::actionRequested, [&] { ++taps; });
    QObject::connect(&banner, &PermissionBanner::dismissed, [&] { ++dismissals; });
    banner.show();
    auto* action = child<QPushButton>(banner, QStringLiteral("permission-banner-microphone-action"));
    EXPECT_EQ(action->text(), "Grant Permission");
    probe.microphone = Authorization::denied;
    // The fake probe sends no signal when its field changes; the banner keeps its old label until
    // it is told to refresh.
    banner.refresh();
    EXPECT_EQ(action->text(), "Open Settings");
    QTest::mouseClick(action, Qt::LeftButton);
    auto* dismiss = child<QPushButton>(banner, QStringLiteral("permission-banner-microphone-dismiss"));
    QTest::mouseClick(dismiss, Qt::LeftButton);
    // Each button reports through its own signal and leaves the response to the owner. The pair
    // also shows that neither click is counted twice.
    EXPECT_EQ(std::pair(taps, dismissals), std::pair(1, 1));
    language->setLanguage(SupportedLanguage::russian, *defaults);
    EXPECT_EQ(dismiss->accessibleName(), "Закрыть");
    EXPECT_EQ(child<QLabel>(banner, QStringLiteral("permission-banner-microphone-title"))->text(),
        "Нужен доступ к микрофону");
    // Built after the switch to Russian, so this covers a banner that starts in that language,
    // while the first one had to change its texts in place. The object names come from the kind,
    // which keeps two banners apart.
    PermissionBanner accessibility(PermissionBanner::Kind::accessibility, probe);
    EXPECT_EQ(accessibility.objectName(), "permission-banner-accessibility");
    EXPECT_EQ(child<QPushButton>(accessibility, QStringLiteral("permission-banner-accessibility-action"))->text(),
        "Открыть настройки");
}

} // namespace
} // namespace vell::test
