/*
 * Checks which screen the root window shows as sign-in, onboarding and dictation change, and what
 * the main view does once a recording is stopped. Stored values, sessions, variables and the
 * backend factory are set before make(), and makeRoot() comes after it. A FakeGate holds back a
 * reply so that a test can look at, or disturb, the state in between. Network replies arrive in
 * real time through waitFor, while the recorder's polling moves only with clock.advance.
 */
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

namespace vell::test {

class RootTest : public MainWindowFixture { };

TEST_F(RootTest, OnboardingBeforeSignInComesBeforeTheLoadingState)
{
    // A session is saved but the pages before sign-in are not marked as done, so both screens have
    // a claim and onboarding must win.
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    make();
    makeRoot();
    EXPECT_EQ(root->screen(), Screen::preAuthOnboarding);
    EXPECT_EQ(root->screenWidget()->objectName(), QStringLiteral("fake-onboarding-pre"));
}

TEST_F(RootTest, LoadingWhileTheSavedSignInIsChecked)
{
    // Without this the onboarding pages would come first, and the loading state could not be seen.
    defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", "/api/auth/me")
        .reply(
            FakeResponse::json(200, R"({"id":"u1","email":"a@b.c","created_at":"2025-01-31T09:30:00Z"})").after(gate));
    // Sends the sign-in check through the client to the scripted service. make() uses the factory,
    // so it has to be set before.
    backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
    make();
    makeRoot();
    EXPECT_EQ(root->screen(), Screen::loading);
    EXPECT_EQ(root->screenWidget()->objectName(), QStringLiteral("root-loading"));
    gate->open();
    // Not the main screen: the sign-in is accepted, but this user has not done the pages after it.
    EXPECT_TRUE(waitFor([&] { return root->screen() == Screen::postAuthOnboarding; }));
}

namespace {

constexpr const char* kUserJson = R"({"id":"u1","email":"a@b.c","created_at":"2025-01-31T09:30:00Z"})";
constexpr const char* kSettingsJson
    = R"({"default_language":"en","summary_language":"en","summary_style":"medium",)"
      R"("dictation_live_stt_provider":"p","dictation_live_stt_model":"m",)"
      R"("recording_live_stt_provider":"p","recording_live_stt_model":"m",)"
      R"("file_stt_provider":"p","file_stt_model":"m","dictation_post_filter_enabled":false,)"
      R"("dictation_cleanup_level":"light","dictation_post_filter_provider":"p",)"
      R"("dictation_post_filter_model":"m","region":"global"})";

} // namespace

// A returning user's start: the main window is made while the account's
// settings are still awaited, hidden and asking for nothing; the library is
// asked for only after the settings, the backups and dictation, as before.
class PreparedMainViewTest : public RootTest {
protected:
    std::shared_ptr<FakeGate> settingsHeld = std::make_shared<FakeGate>();
    // What the start had done when the library was first asked for.
    std::optional<std::pair<int, bool>> doneAtLibrary;
    // Becomes null when the view is deleted, so a test can check that it is gone without touching
    // a dead pointer.
    QPointer<MainView> prepared;

    // Stops at the point where the view exists but the settings have not arrived. A failed ASSERT
    // leaves only this helper and not the test, which is why the callers check prepared again
    // before they go on.
    void startWithTheSettingsHeld()
    {
        defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
        variables[QStringLiteral("VELL_SKIP_ONBOARDING")] = QStringLiteral("1");
        sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
        service.on("GET", "/api/auth/me").reply(200, kUserJson);
        service.on("GET", "/api/settings").reply(FakeResponse::json(200, kSettingsJson).after(settingsHeld));
        // Takes its snapshot at the first request for the library only; later ones would show a
        // state that proves nothing about the order. The pair is the number of backup syncs and
        // whether dictation was configured.
        QObject::connect(&service, &FakeService::requestReceived, [this](const RecordedRequest& request) {
            if (request.path == "/api/recordings" && !doneAtLibrary)
                doneAtLibrary.emplace(backups.syncs, dictation.configured);
        });
        backendFactory = [](APIClient& client) { return std::make_unique<ClientShellBackend>(client); };
        make();
        makeRoot();
        // The two requests are the sign-in check and the settings. The exact count further down
        // shows that the hidden view has added none of its own.
        ASSERT_TRUE(waitFor([&] { return root->findChild<MainView*>() != nullptr && service.requests().size() >= 2; }));
        prepared = root->findChild<MainView*>();
        EXPECT_EQ(root->screen(), Screen::loading);
        // The view can be found as a child, but the root does not hand it out until its screen is
        // shown.
        EXPECT_EQ(root->mainView(), nullptr);
        EXPECT_FALSE(prepared->isVisible());
        EXPECT_TRUE(root->screenWidget()->isVisible());
        EXPECT_EQ(service.requests().size(), 2);
    }
};

TEST_F(PreparedMainViewTest, ShowsTheViewMadeWhileWaitingAndKeepsTheRequestsInOrder)
{
    startWithTheSettingsHeld();
    ASSERT_TRUE(prepared);
    settingsHeld->open();
    ASSERT_TRUE(waitFor([&] { return root->screen() == Screen::main; }));
    // The very view made during the wait, not a second one built when the settings came.
    EXPECT_EQ(root->mainView(), prepared.data());
    EXPECT_TRUE(prepared->isVisible());
    ASSERT_TRUE(waitFor([&] { return doneAtLibrary.has_value(); }));
    // One backup sync done and dictation configured by the time the library was first asked for.
    EXPECT_EQ(*doneAtLibrary, std::make_pair(1, true));
    // The library's requests go out together, in either order.
    const QList<RecordedRequest>& requests = service.requests();
    // An ASSERT, because the lines below index into the list.
    ASSERT_GE(requests.size(), 3);
    EXPECT_EQ(requests[0].path, "/api/auth/me");
    EXPECT_EQ(requests[1].path, "/api/settings");
    for (qsizetype i = 2; i < requests.size(); ++i)
        EXPECT_TRUE(requests[i].path == "/api/recordings" || requests[i].path == "/api/folders")
            << requests[i].path.toStdString();
}

TEST_F(PreparedMainViewTest, ASessionEndedMeanwhileThrowsTheViewAwayUnseen)
{
    startWithTheSettingsHeld();
    ASSERT_TRUE(prepared);
    // The session ends while the settings are still held; opening the gate then delivers a reply
    // to a start that no longer counts.
    state->invalidateSession();
    settingsHeld->open();
    ASSERT_TRUE(waitFor([&] { return root->screen() == Screen::signIn; }));
    waitForNetwork();
    // Running the loop through processEvents can leave deleteLater() requests waiting, so they are
    // delivered here by name. Without this, prepared could still be set although the view was
    // already given up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(prepared);
    EXPECT_TRUE(service.requests("GET", QStringLiteral("/api/recordings")).isEmpty());
    EXPECT_EQ(root->findChild<MainView*>(), nullptr);
}

TEST_F(RootTest, ScreensFollowTheState)
{
    defaults->setValue(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCompleted), true);
    sessions->save(QStringLiteral("saved-access"), QStringLiteral("saved-refresh"));
    make();
    makeRoot();
    settle();
    // Signed in, but this user has not done the pages after sign-in.
    EXPECT_EQ(root->screen(), Screen::postAuthOnboarding);
    state->completePostAuthOnboarding();
    EXPECT_EQ(root->screen(), Screen::main);
    ASSERT_NE(root->mainView(), nullptr);
    // Ending the session on the main screen leads to sign-in, not back to onboarding, as the pages
    // before sign-in remain done.
    state->invalidateSession();
    settle();
    EXPECT_EQ(root->screen(), Screen::signIn);
    EXPECT_EQ(root->screenWidget()->objectName(), QStringLiteral("auth-view"));
}

TEST_F(RootTest, PermissionBannersOneAtATimeUntilTheApplicationIsActiveAgain)
{
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    permissions.trusted = false;
    mainView();
    state->permissionNotices().refreshMissingPermissions(true);
    ASSERT_TRUE(root->shownBannerKind());
    EXPECT_EQ(*root->shownBannerKind(), MissingPermission::microphone);
    // The cast holds because the builder registered in SetUp makes only FakeBanner objects.
    auto* banner = static_cast<FakeBanner*>(root->permissionBanner());
    banner->onPrimary();
    EXPECT_TRUE(permissions.actions.join(u' ').contains(QStringLiteral("microphone")));
    // Asked for again and not taken from the pointer above, since a tap may change which banner
    // the root holds.
    static_cast<FakeBanner*>(root->permissionBanner())->onDismiss();
    ASSERT_TRUE(root->shownBannerKind());
    EXPECT_EQ(*root->shownBannerKind(), MissingPermission::accessibility);
    static_cast<FakeBanner*>(root->permissionBanner())->onDismiss();
    EXPECT_FALSE(root->shownBannerKind());
    EXPECT_EQ(root->permissionBanner(), nullptr);
    // The application becomes active: both come back.
    state->permissionNotices().refreshMissingPermissions(true);
    ASSERT_TRUE(root->shownBannerKind());
    EXPECT_EQ(*root->shownBannerKind(), MissingPermission::microphone);
    // While a recording runs no banner shows.
    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    // Both permissions are still missing and the microphone banner was just up, so only the
    // running recording can have hidden it.
    EXPECT_FALSE(root->shownBannerKind());
}

TEST_F(RootTest, DictationErrorAlertOverEveryScreen)
{
    struct Case {
        QString error;
        bool panes;
        // Two buttons need both a message about the microphone permission and a pane that can be
        // opened. The second case lacks the pane, the third differs only in its small "m" and so
        // does not match, and the fourth is about something else.
        int buttons;
    };
    const std::vector<Case> cases {
        { QStringLiteral("Microphone permission denied. Open System Settings -> Privacy & Security -> Microphone and "
                         "enable VellDesk."),
            true, 2 },
        { QStringLiteral("Microphone permission denied."), false, 1 },
        { QStringLiteral("microphone permission denied."), true, 1 },
        { QStringLiteral("Connection lost"), true, 1 },
    };
    make();
    makeRoot();
    ASSERT_EQ(root->screen(), Screen::preAuthOnboarding);
    // While the user types into another window, the alert waits: nothing of
    // ours takes the focus. It shows once the window is active again.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    dictationError = QStringLiteral("Connection lost");
    Q_EMIT dictation.changed();
    settle();
    EXPECT_TRUE(dialogs.alerts.empty());
    EXPECT_TRUE(dictationError);
    // Queued before the window is activated, as the alert takes its answer when it is shown. With
    // the queue empty, it would get no answer and the error would not be cleared.
    dialogs.answers.push_back(0);
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    settle();
    ASSERT_EQ(dialogs.alerts.size(), 1u);
    EXPECT_EQ(dialogs.alerts.back().message, QStringLiteral("Connection lost"));
    EXPECT_FALSE(dictationError);
    for (const Case& c : cases) {
        // Set before the signal, because the alert's buttons are chosen when it comes up.
        panes.available = c.panes;
        dialogs.answers.push_back(0);
        dictationError = c.error;
        Q_EMIT dictation.changed();
        settle();
        ASSERT_FALSE(dialogs.alerts.empty());
        const MainWindowAlert& alert = dialogs.alerts.back();
        EXPECT_EQ(alert.title, QStringLiteral("Dictation Error"));
        EXPECT_EQ(alert.message, c.error);
        EXPECT_EQ(int(alert.buttons.size()), c.buttons) << c.error.toStdString();
        EXPECT_FALSE(dictationError) << "closing the alert clears the error";
    }
    // Answer 0 was given to every alert, yet only one address was opened: with two buttons it
    // leads to the pane, with one it just closes the alert.
    EXPECT_EQ(panes.opened, QStringList { QStringLiteral("settings:privacy/microphone") });
}

// Every kind of section has one entry of the table, and every page is named
// after a section and found again by that name.
TEST(SectionTableTest, EveryKindAndPageHasItsEntry)
{
    // A set drops duplicates, so its size matches the table's only if no two sections share a name
    // and the table has no entry beyond the kinds tried here.
    std::set<std::string> caseNames;
    // settings is the last of both enums.
    for (int value = 0; value <= static_cast<int>(Kind::settings); ++value) {
        const auto kind = static_cast<Kind>(value);
        // Counted rather than searched for, so that a second entry for a kind fails as well as a
        // missing one.
        const auto entries = std::count_if(sectionTable().begin(), sectionTable().end(),
            [kind](const SectionInfo& info) { return info.kind == kind; });
        EXPECT_EQ(entries, 1) << value;
        EXPECT_EQ(sectionInfo(kind).kind, kind) << value;
        caseNames.insert(sectionInfo(kind).caseName);
    }
    EXPECT_EQ(caseNames.size(), sectionTable().size());
    for (int value = 0; value <= static_cast<int>(SectionPageKind::settings); ++value) {
        const auto page = static_cast<SectionPageKind>(value);
        EXPECT_EQ(sectionPageNamed(sectionPageName(page)), page) << value;
    }
    EXPECT_FALSE(sectionPageNamed(QStringLiteral("folder"))) << "a section that shares the inbox page names none";
    EXPECT_FALSE(showsListColumn(SidebarSection::of(Kind::review)));
    EXPECT_TRUE(showsListColumn(SidebarSection::of(Kind::trash)));
}

// The completion flow after a stop.
class CompletionTest : public MainWindowFixture {
protected:
    MainView* view = nullptr;
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // Scripted before the view is made, so that the reply is in place for each case. Tests
        // that must hold this reply back script the same path again.
        service.on("GET", "/api/recordings/rec-1").reply(200, detail("rec-1"));
        view = &mainView();
    }
    // The folder is selected before the start because the recording takes it from the selection at
    // that moment. After the stop, one step of the clock lets the flow see that the recorder has
    // finished.
    void recordAndStop(std::optional<QString> folder = std::nullopt)
    {
        if (folder)
            view->setSelectedSection(SidebarSection::folder(*folder));
        view->startNewRecording();
        settle();
        ASSERT_EQ(view->detailContentKind(), QStringLiteral("live"));
        run(state->stopRecording());
        // The flow polls the recorder every 0.5 s.
        clock.advance(500ms);
    }
};

TEST_F(CompletionTest, StoredOnTheServiceOpensTheFetchedRecording)
{
    serverComplete = true;
    recordAndStop(QStringLiteral("f1"));
    EXPECT_EQ(operations->calls.first(), QStringLiteral("start meeting dual f1"));
    EXPECT_EQ(view->selectedSection(), SidebarSection::folder(QStringLiteral("f1")));
    // Set after the first poll, before the fetched detail is waited for, so the view has something
    // to open at once.
    ASSERT_TRUE(view->pendingInboxDetail());
    EXPECT_EQ(view->pendingInboxDetail()->id, "rec-1");
    // The context is cleared when the flow ends, so the tests wait for that before they look at
    // its results.
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    ASSERT_TRUE(view->prefetchedRecordingDetail());
    EXPECT_EQ(view->prefetchedRecordingDetail()->id, "rec-1");
    EXPECT_EQ(service.requests("GET", "/api/recordings/rec-1").size(), 1);
}

TEST_F(CompletionTest, OfflineReloadsTheLibraryOnly)
{
    serverComplete = false;
    recordAndStop();
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    // With the service lacking the recording there is no detail to fetch; the selection stays on
    // the inbox.
    EXPECT_TRUE(service.requests("GET", "/api/recordings/rec-1").isEmpty());
    EXPECT_FALSE(view->completion().recordingStartFolderId());
    EXPECT_EQ(view->selectedSection(), SidebarSection::of(Kind::inbox));
}

TEST_F(CompletionTest, WaitsForTheRecorderAndTimesOutNamingThePhase)
{
    LogCapture log;
    // A stop that leaves the recorder finalizing.
    view->startNewRecording();
    settle();
    recorder->setPhase(RecordingPhase::finalizing);
    // Not cancelled in this test, so a false result can come only from the time-out.
    CancellationSource never;
    // Starts as true, so that the false checked below must have been written by the coroutine.
    bool result = true;
    bool done = false;
    // Captures nothing and takes pointers as parameters, because a coroutine keeps its parameters
    // in its own frame but not the lambda's captures, which could be gone when it resumes.
    auto body = [](MainView* target, CancellationToken token, bool* out, bool* finished) -> QCoro::Task<void> {
        *out = co_await target->completion().waitForUploadToFinish(token);
        *finished = true;
    };
    startDetached(body(view, never.token(), &result, &done));
    // 60 steps of 500 ms make the 30 s of the time-out; the loop ends early once the coroutine is
    // done.
    for (int i = 0; i < 60 && !done; ++i)
        clock.advance(500ms);
    settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains(QStringLiteral("waitForUploadToFinish timed out after 30s — phase is still finalizing")));
}

TEST_F(CompletionTest, AnotherRecordingPickedMeanwhileKeepsTheUsersChoice)
{
    serverComplete = true;
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", "/api/recordings/rec-1").reply(FakeResponse::json(200, detail("rec-1")).after(gate));
    recordAndStop();
    // Waits until the request has reached the service, so the flow is surely in the middle of its
    // fetch when the user picks something else.
    EXPECT_TRUE(waitFor([&] { return !service.requests("GET", "/api/recordings/rec-1").isEmpty(); }));
    view->setSelectedSection(SidebarSection::of(Kind::trash));
    view->setSelectedRecordingIds({ QStringLiteral("other") });
    gate->open();
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    // The late reply must neither replace the selection nor leave a prefetched detail behind.
    EXPECT_EQ(view->selectedRecordingIds(), QSet<QString> { QStringLiteral("other") });
    EXPECT_FALSE(view->prefetchedRecordingDetail());
}

TEST_F(CompletionTest, ASecondStopCancelsTheFirstFlow)
{
    serverComplete = true;
    auto gate = std::make_shared<FakeGate>();
    service.on("GET", "/api/recordings/rec-1").reply(FakeResponse::json(200, detail("rec-1")).after(gate));
    service.on("GET", "/api/recordings/rec-2").reply(200, detail("rec-2"));
    recordAndStop();
    EXPECT_TRUE(waitFor([&] { return !service.requests("GET", "/api/recordings/rec-1").isEmpty(); }));
    // A second recording is started and stopped before the first flow ends.
    run(state->startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt));
    // Set before the stop, so that the second flow is about rec-2 while the first still waits for
    // rec-1.
    recorder->setCurrentRecordingId(QStringLiteral("rec-2"));
    run(state->stopRecording());
    clock.advance(500ms);
    // Lets the first recording's reply arrive last, the order in which a flow that was not
    // cancelled would overwrite the newer result.
    gate->open();
    EXPECT_TRUE(waitFor([&] { return !state->completedRecordingContext(); }));
    // Gives that late reply time to do harm before the result is read.
    waitForNetwork();
    ASSERT_TRUE(view->prefetchedRecordingDetail());
    EXPECT_EQ(view->prefetchedRecordingDetail()->id, "rec-2");
}

} // namespace vell::test
