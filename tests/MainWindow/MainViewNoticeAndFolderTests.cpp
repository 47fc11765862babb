/*
 * Drives the main view through its notices, folder sheets and alerts, with a fake service
 * answering requests and a test clock standing in for real time. A test usually sets its replies
 * first, builds the view, and then acts through the same buttons and signals the application uses.
 * Work that crosses the network is awaited with waitFor, while timers move on only when the clock
 * is advanced. Dialog answers are queued before the action that asks for them.
 */
#include "MainWindowTestSupport.h"

#include <gtest/gtest.h>

namespace vell::test {

// A bulk action that went through says so for a moment; a partly failed one
// leaves the word to the error banner.
TEST_F(MainViewTest, AFinishedBulkActionSaysSoAndAPartlyFailedOneDoesNot)
{
    // The first argument is the list of active recordings and the second the trashed ones, so both
    // ids are found in Trash.
    recordingsReply("[]", "[" + recording("t1") + "," + recording("t2") + "]");
    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":2,"failed":0})");
    MainView& view = mainView();
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    ASSERT_TRUE(waitFor([&] { return view.library().trashedRecordings().size() == 2; }));
    view.setSelectedRecordingIds({ QStringLiteral("t1"), QStringLiteral("t2") });
    view.listColumn()->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return view.notices().recoveryNotice().has_value(); }));
    EXPECT_EQ(view.notices().recoveryBanner()->message(), QStringLiteral("2 recordings restored."));
    EXPECT_EQ(view.notices().recoveryBanner()->accessibleName(), QStringLiteral("2 recordings restored."));
    // A notice lasts 8 s, and at exactly 8 s it is already gone.
    clock.advance(8s);
    EXPECT_FALSE(view.notices().recoveryNotice());

    // The new reply replaces the earlier one for the same route. One failure out of two is enough
    // to set the library error and keep the notice away.
    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":1,"failed":1})");
    view.setSelectedRecordingIds({ QStringLiteral("t1"), QStringLiteral("t2") });
    view.listColumn()->restoreButton()->click();
    ASSERT_TRUE(waitFor([&] { return view.library().error().has_value(); }));
    EXPECT_FALSE(view.notices().recoveryNotice());
}

// A notice that arrives while another is showing takes its place and gets a full 8 s of its own.
// Text made of white space alone shows nothing.
TEST_F(MainViewTest, RecoveryNoticeIsReplacedWithinEightSeconds)
{
    MainView& view = mainView();
    Q_EMIT notifier.pendingRecordingRecoveryNotice(QStringLiteral(" \n "));
    EXPECT_FALSE(view.notices().recoveryNotice());
    Q_EMIT notifier.pendingRecordingRecoveryNotice(QStringLiteral("First saved"));
    clock.advance(5s);
    Q_EMIT notifier.pendingRecordingRecoveryNotice(QStringLiteral("Second saved"));
    EXPECT_EQ(view.notices().recoveryBanner()->message(), QStringLiteral("Second saved"));
    // Second arrived at 5 s, so this is 12 s after First. The end of First's time at 8 s must not
    // have removed it; its own time ends at 13 s.
    clock.advance(7s);
    EXPECT_EQ(view.notices().recoveryNotice(), QStringLiteral("Second saved")) << "8 s from its own arrival";
    clock.advance(1s);
    EXPECT_FALSE(view.notices().recoveryNotice());
    EXPECT_TRUE(view.notices().recoveryBanner()->isHidden());
}

// The launch's sync recovers a killed recording before the main window is on
// screen: its notice waits and shows once the window is there, once.
TEST_F(MainViewTest, ARecoveryNoticePostedBeforeTheWindowShowsWhenItAppears)
{
    notifier.postRecoveryNotice(QStringLiteral("A recording was recovered."));
    MainView& view = mainView();
    EXPECT_FALSE(view.notices().recoveryBanner()->isHidden());
    // isHidden tells of the banner's own flag alone, while isVisible also needs its parents to be
    // shown, so both are checked.
    EXPECT_TRUE(view.notices().recoveryBanner()->isVisible());
    EXPECT_EQ(view.notices().recoveryBanner()->message(), QStringLiteral("A recording was recovered."));
    // Taking the notice empties the notifier's store, which is what keeps a second showing of the
    // window from finding it again.
    EXPECT_FALSE(notifier.takeRecoveryNotice()) << "shown, so taken";
    clock.advance(8s);
    EXPECT_TRUE(view.notices().recoveryBanner()->isHidden());
    root->hide();
    root->show();
    settle();
    EXPECT_TRUE(view.notices().recoveryBanner()->isHidden()) << "a notice shows once";
}

// A library error clears itself after 6 s. Setting a new error starts the time again, and
// dismissing one must stop its timer, or the leftover would cut the next error short.
TEST_F(MainViewTest, LibraryErrorTimerRestartsAndDismissalCancelsIt)
{
    MainView& view = mainView();
    view.library().setError(QStringLiteral("First"));
    clock.advance(3s);
    view.library().setError(QStringLiteral("Second"));
    // Now at 8 s: First would have ended at 6 s, but Second was set at 3 s and lasts until 9 s.
    clock.advance(5s);
    EXPECT_EQ(view.library().error(), QStringLiteral("Second"));
    clock.advance(1s);
    EXPECT_FALSE(view.library().error());
    view.library().setError(QStringLiteral("Third"));
    clock.advance(2s);
    view.notices().libraryErrorBanner()->dismissButton()->click();
    EXPECT_FALSE(view.library().error());
    view.library().setError(QStringLiteral("Fourth"));
    // Third was set at 9 s and would have ended at 15 s. It was dismissed at 11 s, when Fourth was
    // set, so at 16 s Fourth must still stand, and at 17 s it goes.
    clock.advance(5s);
    EXPECT_EQ(view.library().error(), QStringLiteral("Fourth")) << "the dismissed timer did not fire";
    clock.advance(1s);
    EXPECT_FALSE(view.library().error());
}

// Creating a folder with a recording selected sends one create request, then one bulk request with
// the new folder's id, and ends with the new folder shown, the selection empty and the sheet
// closed.
TEST_F(MainViewTest, NewFolderTakesTheSelectionAlongOnce)
{
    recordingsReply("[" + recording("r1") + "]");
    // Counts the calls that reach the handler, so a second submit would show up as 2.
    int created = 0;
    service.on("POST", "/api/folders").handle([&](const RecordedRequest&) {
        ++created;
        return FakeResponse::json(201, R"({"id":"f9","name":"Calls","created_at":"2025-01-31T09:30:00Z"})");
    });
    service.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":1,"failed":0})");
    MainView& view = mainView();
    // No section means the Workspace list, where the active recording can be selected.
    view.setSelectedSection(std::nullopt);
    ASSERT_TRUE(waitFor([&] { return !view.library().recordings().empty(); }));
    view.setSelectedRecordingIds({ QStringLiteral("r1") });
    view.sidebar()->row(QStringLiteral("sidebar-new-folder"))->click();
    ASSERT_TRUE(view.folderSheets().isShowingCreateSheet());
    FolderNameSheet* sheet = view.folderSheets().sheet();
    ASSERT_NE(sheet->moveCheckbox(), nullptr);
    EXPECT_EQ(sheet->moveCheckbox()->text(), QStringLiteral("Move 1 selected recording into this folder"));
    EXPECT_TRUE(sheet->moveCheckbox()->isChecked());
    // The name is trimmed before it is judged, so white space alone counts as empty and leaves the
    // button disabled.
    sheet->nameField()->setText(QStringLiteral(" \n "));
    EXPECT_FALSE(sheet->primaryButton()->isEnabled());
    sheet->nameField()->setText(QStringLiteral("  Calls  "));
    sheet->primaryButton()->click();
    EXPECT_FALSE(sheet->primaryButton()->isEnabled()) << "disabled while the request runs";
    // A click on a disabled button does nothing in Qt, so disabling it at once is what prevents a
    // second folder.
    sheet->primaryButton()->click();
    EXPECT_TRUE(waitFor([&] { return view.selectedSection() == SidebarSection::folder(QStringLiteral("f9")); }));
    // Lets outstanding requests finish before they are counted; otherwise a late duplicate could
    // be missed.
    waitForNetwork();
    EXPECT_EQ(created, 1);
    const auto posts = service.requests("POST", "/api/folders");
    ASSERT_EQ(posts.size(), 1);
    // The spaces typed around the name are gone from the request.
    EXPECT_EQ(posts.first().body, R"({"name":"Calls"})");
    const auto bulk = service.requests("POST", "/api/recordings/bulk");
    ASSERT_EQ(bulk.size(), 1);
    // The id comes from the create reply, so the move can be sent only after the folder exists.
    EXPECT_TRUE(bulk.first().body.contains("\"f9\""));
    EXPECT_TRUE(view.selectedRecordingIds().isEmpty());
    EXPECT_FALSE(view.folderSheets().isShowingCreateSheet());
}

// With Trash shown, a selection is not offered for moving: the sheet has no checkbox, so
// moveCheckbox() is nullptr and callers must allow for that.
TEST_F(MainViewTest, NewFolderInTrashMovesNothing)
{
    recordingsReply("[]", "[" + recording("t1") + "]");
    service.on("POST", "/api/folders").reply(201, R"({"id":"f9","name":"Old","created_at":"2025-01-31T09:30:00Z"})");
    MainView& view = mainView();
    view.setSelectedSection(SidebarSection::of(Kind::trash));
    view.setSelectedRecordingIds({ QStringLiteral("t1") });
    view.folderSheets().openNewFolder();
    EXPECT_EQ(view.folderSheets().sheet()->moveCheckbox(), nullptr);
    view.folderSheets().sheet()->nameField()->setText(QStringLiteral("Old"));
    view.folderSheets().sheet()->primaryButton()->click();
    EXPECT_TRUE(waitFor([&] { return view.selectedSection() == SidebarSection::folder(QStringLiteral("f9")); }));
    EXPECT_TRUE(service.requests("POST", "/api/recordings/bulk").isEmpty());
}

// Deleting a folder goes through a confirming alert, and if that folder was the section shown, the
// view falls back to the Inbox.
TEST_F(MainViewTest, DeletingTheSelectedFolderReturnsToTheInbox)
{
    // The reply names f1 even after the DELETE, so the return to the Inbox cannot depend on the
    // service's list having lost it.
    service.on("GET", "/api/folders").handle([](const RecordedRequest&) {
        return FakeResponse::json(200, R"([{"id":"f1","name":"Work","created_at":"2025-01-31T09:30:00Z"}])");
    });
    service.on("DELETE", "/api/folders/f1").reply(204, "");
    MainView& view = mainView();
    ASSERT_TRUE(waitFor([&] { return view.sidebar()->row(QStringLiteral("sidebar-folder-f1")) != nullptr; }));
    view.sidebar()->row(QStringLiteral("sidebar-folder-f1"))->click();
    EXPECT_EQ(view.sidebar()->highlightedRow(), QStringLiteral("sidebar-folder-f1"));
    EXPECT_EQ(view.sectionTitle(), QStringLiteral("Work"));
    Folder folder { "f1", "Work", {} };
    // The caller owns the menu it is given, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(view.sidebar()->contextMenuFor(folder));
    // The answer has to be queued first: the alert is asked and answered within trigger(), and its
    // record is read right after.
    dialogs.answers.push_back(0);
    menu->actions().at(1)->trigger();
    ASSERT_FALSE(dialogs.alerts.empty());
    EXPECT_EQ(dialogs.alerts.back().title, QStringLiteral("Delete “Work”?"));
    EXPECT_TRUE(waitFor([&] { return view.selectedSection() == SidebarSection::of(Kind::inbox); }));
    EXPECT_EQ(service.requests("DELETE", "/api/folders/f1").size(), 1);
}

// The buttons are chosen from the error text, with a second argument telling whether privacy
// settings can be opened. Without them, even a matching text gets OK alone.
TEST_F(MainViewTest, RecordingAlertButtons)
{
    struct Case {
        const char* error;
        std::vector<QString> buttons;
    };
    // The microphone is looked at first, so a text that also names Audio Capture still leads to
    // the microphone settings. The match is case-sensitive: a small m in microphone falls through
    // to OK.
    const std::vector<Case> cases {
        { "Microphone permission denied", { QStringLiteral("Open Microphone Settings"), QStringLiteral("Cancel") } },
        { "Microphone permission and Audio Capture",
            { QStringLiteral("Open Microphone Settings"), QStringLiteral("Cancel") } },
        { "microphone permission denied", { QStringLiteral("OK") } },
        { "System audio is unavailable", { QStringLiteral("Open system settings"), QStringLiteral("Cancel") } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainView::recordingAlertButtons(QString::fromLatin1(c.error), true), c.buttons) << c.error;
    EXPECT_EQ(MainView::recordingAlertButtons(QStringLiteral("Microphone permission denied"), false),
        std::vector<QString> { QStringLiteral("OK") })
        << "no privacy panes here: OK alone";
    // The view is not read afterwards, but it has to exist for the recorder's error to be turned
    // into an alert.
    MainView& view = mainView();
    dialogs.answers.push_back(0);
    recorder->setError(QStringLiteral("System audio is unavailable"));
    settle();
    ASSERT_FALSE(dialogs.alerts.empty());
    EXPECT_EQ(dialogs.alerts.back().title, QStringLiteral("Recording Error"));
    // The error is cleared once the alert has been answered, so the same error does not linger in
    // the recorder.
    EXPECT_FALSE(recorder->error());
    Q_UNUSED(view);
}

} // namespace vell::test
