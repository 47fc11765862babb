/*
 * Runs a LibraryViewModel against a scripted FakeService and checks what it asks for, what it
 * keeps and which flags it shows. A refresh sends three requests side by side (active list,
 * trashed list, folders). Tests hold replies behind a FakeGate to decide which refresh ends first,
 * and move the VirtualClock by hand to fire the delayed refreshes. Replies still come in real
 * time, so a clock step is followed by waitUntil when a request is expected, or by drainEvents
 * when none is. Backup manifests live on disk, outside the fixture, so they are cleared around
 * each test.
 */
#include "Backup/RecordingBackupManifest.h"
#include "Backup/RecordingBackupStore.h"
#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Library/LibraryTestSupport.h"
#include "Library/LibraryViewModel.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

// Members are destroyed in reverse order of declaration: the library goes first, then the client,
// then the clock and the service they work with. Keep that order when adding members.
class LibraryViewModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared here as well as in TearDown, so manifests left behind by an aborted run cannot
        // mark recordings or wake the sync in this test.
        RecordingBackupStore::removeAll();
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
        // The model reads the real backup store, but its wake callback merely counts, so a test
        // sees how often the sync would be woken without running one.
        library = std::make_unique<LibraryViewModel>(
            clock, [] { return RecordingBackupStore::loadAll(); }, [this](APIClient*) { ++syncWakes; });
    }
    void TearDown() override { RecordingBackupStore::removeAll(); }

    // Scripts the two list requests and the folder request.
    void serve(QByteArray active, QByteArray trashed, QByteArray folders = "[]")
    {
        // Both lists come from the same path and differ in the trashed query value alone. The
        // handler captures the arrays by value because it runs after serve has returned.
        fake.on("GET", "/api/recordings").handle([active, trashed](const RecordedRequest& request) {
            return FakeResponse::json(200, queryValue(request, "trashed") == "true" ? trashed : active);
        });
        fake.on("GET", "/api/folders").reply(200, folders);
    }

    // Returns once the whole refresh has ended, so the checks that follow see its final state.
    void refresh() { awaitTask(library->refresh(client.get())); }

    FakeService fake;
    VirtualClock clock;
    std::unique_ptr<APIClient> client;
    std::unique_ptr<LibraryViewModel> library;
    int syncWakes = 0;
};

// One refresh with all three replies filled. It fixes the paging values, the lists each reply
// lands in and how filteredRecordings selects from them.
TEST_F(LibraryViewModelTest, RefreshAsksForOnePageOfEachListAndApplies)
{
    serve("[" + recordingJson("a", "ready", "f1") + "," + recordingJson("b", "ready") + "]",
        "[" + recordingJson("t", "processing") + "]", "[" + folderJson("f1", "Work") + "]");
    refresh();

    const auto lists = fake.requests("GET", "/api/recordings");
    ASSERT_EQ(lists.size(), 2);
    QStringList trashedValues;
    // The two list requests go out together, so their order of arrival is not fixed. The trashed
    // values are collected and sorted before they are compared.
    for (const auto& request : lists) {
        EXPECT_EQ(queryValue(request, "skip"), "0");
        EXPECT_EQ(queryValue(request, "limit"), "100");
        trashedValues << queryValue(request, "trashed");
    }
    trashedValues.sort();
    EXPECT_EQ(trashedValues, QStringList({ "false", "true" }));

    ASSERT_EQ(library->recordings().size(), 2u);
    EXPECT_EQ(library->recordings()[0].id, "a");
    ASSERT_EQ(library->trashedRecordings().size(), 1u);
    ASSERT_EQ(library->folders().size(), 1u);
    EXPECT_FALSE(library->isLoading());
    EXPECT_FALSE(library->error());
    // A processing recording in the trash alone starts no follow-up refresh.
    EXPECT_FALSE(library->hasPendingProcessingRefresh());
    // No backup manifest exists in this test, so there is nothing to wake the sync for.
    EXPECT_EQ(syncWakes, 0);

    // The arguments are type, folder and whether to look in the trash; nullopt leaves that filter
    // off. Of a and b only a is in f1, and both are meetings, so asking for notes finds nothing.
    EXPECT_EQ(library->filteredRecordings(std::nullopt, std::nullopt, false).size(), 2u);
    const auto inFolder = library->filteredRecordings(std::nullopt, QStringLiteral("f1"), false);
    ASSERT_EQ(inFolder.size(), 1u);
    EXPECT_EQ(inFolder[0].id, "a");
    EXPECT_TRUE(library->filteredRecordings(RecordingType::note, std::nullopt, false).empty());
    EXPECT_EQ(library->filteredRecordings(std::nullopt, std::nullopt, true).size(), 1u);
}

// Two refreshes overlap and the one started first ends last. Its stale rows must not replace the
// newer ones, and its end must not disturb the flags.
TEST_F(LibraryViewModelTest, OlderRefreshFinishingLastIsDropped)
{
    auto firstGate = std::make_shared<FakeGate>();
    int calls = 0;
    // Calls 1 and 2 are the two lists of the first refresh and wait at the gate with old. Calls 3
    // and 4 belong to the second refresh and answer new at once.
    fake.on("GET", "/api/recordings").handle([&calls, firstGate](const RecordedRequest&) {
        ++calls;
        if (calls <= 2)
            return FakeResponse::json(200, "[" + recordingJson("old", "ready") + "]").after(firstGate);
        return FakeResponse::json(200, "[" + recordingJson("new", "ready") + "]");
    });
    fake.on("GET", "/api/folders").reply(200, "[]");

    auto first = library->refresh(client.get());
    // Two lists and the folders make three. Without this wait a list request of the second refresh
    // could arrive among the first two calls and be held in place of one from the first.
    ASSERT_TRUE(fake.waitForRequests(3));
    EXPECT_TRUE(library->isLoading());
    awaitTask(library->refresh(client.get()));
    ASSERT_EQ(library->recordings().size(), 1u);
    EXPECT_EQ(library->recordings()[0].id, "new");
    // The newer refresh clears the flags although the older one is still waiting at its gate.
    EXPECT_FALSE(library->isLoading());
    EXPECT_FALSE(library->isRefreshing());

    // Now the old rows arrive. The rows and both flags must stay as the newer refresh left them.
    firstGate->open();
    awaitTask(std::move(first));
    ASSERT_EQ(library->recordings().size(), 1u);
    EXPECT_EQ(library->recordings()[0].id, "new");
    EXPECT_FALSE(library->isLoading());
    EXPECT_FALSE(library->isRefreshing());
}

TEST_F(LibraryViewModelTest, FirstLoadWithFailedFolderRequestFillsNothing)
{
    // The row is processing on purpose: had this list been applied in spite of the failed folders,
    // a follow-up refresh would be pending and the check below would catch it.
    fake.on("GET", "/api/recordings").reply(200, "[" + recordingJson("a", "processing") + "]");
    fake.on("GET", "/api/folders").reply(500, R"({"detail":"boom"})");
    refresh();
    EXPECT_TRUE(library->recordings().empty());
    ASSERT_TRUE(library->error());
    EXPECT_FALSE(library->error()->isEmpty());
    EXPECT_FALSE(library->isLoading());
    EXPECT_FALSE(library->hasPendingProcessingRefresh());

    // A failed active list aborts the two requests still running: the
    // refresh ends without their replies.
    auto gate = std::make_shared<FakeGate>();
    // Scripting the same route again replaces its earlier reply. The active list now fails at once
    // while the trashed list and the folders wait at the gate.
    fake.on("GET", "/api/recordings").handle([gate](const RecordedRequest& request) {
        if (queryValue(request, "trashed") == "true")
            return FakeResponse::json(200, "[]").after(gate);
        return FakeResponse::json(500, R"({"detail":"boom"})");
    });
    fake.on("GET", "/api/folders").handle([gate](const RecordedRequest&) {
        return FakeResponse::json(200, "[]").after(gate);
    });
    // Nothing has been loaded yet, so this second attempt again counts as loading and not as a
    // background refresh.
    auto running = library->refresh(client.get());
    // The gate is still closed here, so isLoading can turn false only if the model stops waiting
    // for the two held replies.
    EXPECT_TRUE(FakeService::waitUntil([&] { return !library->isLoading(); }, 3000));
    EXPECT_TRUE(library->error());
    EXPECT_TRUE(library->folders().empty());
    // Opened after the checks, so that the held replies are released before the service goes away.
    gate->open();
    awaitTask(std::move(running));
}

// With rows already loaded, a failed refresh keeps them. For finished rows the failure is just
// logged; with an unfinished row it is also shown as an error and a retry is scheduled.
TEST_F(LibraryViewModelTest, FailedBackgroundRefreshRetriesOnlyWithUnfinishedRecordings)
{
    for (const char* status : { "ready", "processing" }) {
        SCOPED_TRACE(status);
        // Each round has its own service, client and model, so neither rows nor call counts carry
        // over from the ready round to the processing one. Only the clock is shared.
        FakeService local;
        APIClient localClient(local.baseUrl(), QStringLiteral("token"));
        LibraryViewModel model(
            clock, [] { return std::map<QString, RecordingBackupManifest>(); }, [](APIClient*) {});
        // Only the active list fails after the first load: a failure aborts the
        // other two requests, so whether those reach the service is a race, and
        // the retry is counted by the active list alone.
        int activeCalls = 0;
        local.on("GET", "/api/recordings").handle([&activeCalls, status](const RecordedRequest& request) {
            if (queryValue(request, "trashed") == "true")
                return FakeResponse::json(200, "[]");
            // The first active list succeeds and gives the model its content; from the second on
            // it answers 503.
            if (++activeCalls == 1)
                return FakeResponse::json(200, "[" + recordingJson("a", status) + "]");
            return FakeResponse::json(503, R"({"detail":"down"})");
        });
        local.on("GET", "/api/folders").reply(200, "[]");
        awaitTask(model.refresh(&localClient));
        const bool unfinished = QByteArray(status) == "processing";
        EXPECT_EQ(model.hasPendingProcessingRefresh(), unfinished);

        // Capturing starts after the first load, so the message found can come only from the
        // refresh that fails.
        LogCapture log;
        awaitTask(model.refresh(&localClient));
        EXPECT_TRUE(log.contains(u"[Library] Background refresh failed:"));
        // The row from the first load survives the failure.
        ASSERT_EQ(model.recordings().size(), 1u);
        EXPECT_FALSE(model.isRefreshing());
        // With ready the error stays empty, with processing it is set. The pending retry below
        // splits the same way.
        EXPECT_EQ(model.error().has_value(), unfinished);
        EXPECT_EQ(model.hasPendingProcessingRefresh(), unfinished);
        if (!unfinished)
            continue;
        // The retry comes 6 s later, not 4 s.
        EXPECT_EQ(activeCalls, 2);
        // Five seconds is past the usual 4 s delay, so a retry that used it would already have
        // raised the count to 3.
        clock.advance(5s);
        // Gives a retry fired too early the chance to run, so that the unchanged count means
        // something.
        VirtualClock::drainEvents();
        EXPECT_EQ(activeCalls, 2);
        clock.advance(1s);
        // The count rises when the service gets the request, which is before the model has dealt
        // with the reply. Hence the second wait below.
        ASSERT_TRUE(FakeService::waitUntil([&] { return activeCalls == 3; }));
        // The retry ends before the model and its client go.
        EXPECT_TRUE(FakeService::waitUntil([&] { return !model.isRefreshing(); }));
    }
}

// Follows the chain from one refresh to the next: the list says uploading on calls 1 and 2 and
// ready on call 3, which ends it.
TEST_F(LibraryViewModelTest, UnfinishedRecordingChainsRefreshesEveryFourSeconds)
{
    int listCalls = 0;
    fake.on("GET", "/api/recordings").handle([&listCalls](const RecordedRequest& request) {
        // The trashed list is answered before the counter, so listCalls equals the number of
        // refreshes and not twice that.
        if (queryValue(request, "trashed") == "true")
            return FakeResponse::json(200, "[]");
        ++listCalls;
        return FakeResponse::json(200, "[" + recordingJson("a", listCalls < 3 ? "uploading" : "ready") + "]");
    });
    fake.on("GET", "/api/folders").reply(200, "[]");
    refresh();
    EXPECT_TRUE(library->hasPendingProcessingRefresh());
    // 100 ms short of the 4 s delay: nothing may be sent yet. The next step completes the 4 s
    // exactly.
    clock.advance(3900ms);
    VirtualClock::drainEvents();
    EXPECT_EQ(listCalls, 1);
    clock.advance(100ms);
    // Both conditions are needed: the count alone would let the test go on while the reply is
    // still being applied.
    ASSERT_TRUE(FakeService::waitUntil([&] { return listCalls == 2 && !library->isRefreshing(); }));
    // The next delayed refresh must be set before the clock moves again, or the 4 s would pass
    // with nothing to fire.
    ASSERT_TRUE(FakeService::waitUntil([&] { return library->hasPendingProcessingRefresh(); }));
    clock.advance(4s);
    ASSERT_TRUE(FakeService::waitUntil([&] { return listCalls == 3 && !library->isRefreshing(); }));
    EXPECT_FALSE(library->hasPendingProcessingRefresh());
    EXPECT_EQ(library->recordings()[0].status, RecordingStatus::ready);
}

// A recording's page fetched it ready while the list still says it is
// processing: the row takes the page's word, in the trash too, and only a
// change is announced.
TEST_F(LibraryViewModelTest, ARowFollowsWhatTheRecordingsPageFetched)
{
    serve("[" + recordingJson("a", "processing") + "," + recordingJson("b", "processing") + "]",
        "[" + recordingJson("t", "uploading") + "]");
    refresh();
    int changes = 0;
    // Connected after the first refresh, so its own signals are not counted.
    QObject::connect(library.get(), &LibraryViewModel::stateChanged, [&] { ++changes; });
    // A copy of the listed row, changed in three fields. Status and failure message must reach the
    // row, the title must not.
    Recording fetched = library->recordings()[0];
    fetched.status = RecordingStatus::failed;
    fetched.failureMessage = "The audio could not be read.";
    fetched.title = "Renamed meanwhile";
    library->followRecording(fetched);
    EXPECT_EQ(library->recordings()[0].status, RecordingStatus::failed);
    EXPECT_EQ(library->recordings()[0].failureMessage, std::optional<std::string>("The audio could not be read."));
    EXPECT_NE(library->recordings()[0].title, fetched.title) << "a rename comes with the next refresh";
    EXPECT_EQ(library->recordings()[1].status, RecordingStatus::processing);
    EXPECT_EQ(changes, 1);
    // The same values a second time change nothing, so no signal is sent and the count stays at 1.
    library->followRecording(fetched);
    EXPECT_EQ(changes, 1);
    Recording trashed = library->trashedRecordings()[0];
    trashed.status = RecordingStatus::ready;
    library->followRecording(trashed);
    EXPECT_EQ(library->trashedRecordings()[0].status, RecordingStatus::ready);
    // An id in neither list is ignored. The total of 2 is one signal for a and one for t.
    Recording unknown;
    unknown.id = "nowhere";
    library->followRecording(unknown);
    EXPECT_EQ(changes, 2);
}

// The recording being made is listed unfinished (uploading) like any other:
// it keeps the delayed refreshes going, 4 s after each one, until a refresh
// finds every listed recording finished.
TEST_F(LibraryViewModelTest, TheRecordingBeingMadeChainsRefreshesUntilItIsFinished)
{
    int listCalls = 0;
    // Captured by reference, so the later change to ready shows in the next reply without
    // scripting the route again.
    std::string status = "uploading";
    fake.on("GET", "/api/recordings").handle([&](const RecordedRequest& request) {
        if (queryValue(request, "trashed") == "true")
            return FakeResponse::json(200, "[]");
        ++listCalls;
        return FakeResponse::json(200, "[" + recordingJson("live", status.c_str()) + "]");
    });
    fake.on("GET", "/api/folders").reply(200, "[]");
    refresh();
    EXPECT_TRUE(library->hasPendingProcessingRefresh());
    // refresh() above was list call 1, so the round number is also the call count expected after
    // that step.
    for (int round = 2; round <= 3; ++round) {
        clock.advance(4s);
        ASSERT_TRUE(FakeService::waitUntil([&] { return listCalls == round && !library->isRefreshing(); }));
        EXPECT_TRUE(library->hasPendingProcessingRefresh());
    }
    status = "ready";
    clock.advance(4s);
    ASSERT_TRUE(FakeService::waitUntil([&] { return listCalls == 4 && !library->isRefreshing(); }));
    EXPECT_FALSE(library->hasPendingProcessingRefresh());
    // Longer than both the 4 s delay and the 6 s retry, so a timer left running would show up as a
    // fifth call.
    clock.advance(10s);
    VirtualClock::drainEvents();
    EXPECT_EQ(listCalls, 4);
}

// Both recording lists are empty, yet the one folder is enough for the second refresh to count as
// a background one.
TEST_F(LibraryViewModelTest, FoldersAloneCountAsContent)
{
    serve("[]", "[]", "[" + folderJson("f", "Work") + "]");
    refresh();
    auto running = library->refresh(client.get());
    EXPECT_TRUE(library->isRefreshing());
    EXPECT_FALSE(library->isLoading());
    // The task is finished here so that it does not outlive the client it uses.
    awaitTask(std::move(running));
}

// Checks the two static functions that turn manifests into id sets. Only remoteReady stays out of
// the recovery set, and only permanentFailure is in both sets.
TEST(LibraryManifestIds, SyncStatesFillTheTwoSets)
{
    struct Case {
        RecordingBackupSyncState state;
        bool recovery;
        bool permanent;
    };
    const Case cases[] = {
        { RecordingBackupSyncState::localRecording, true, false },
        { RecordingBackupSyncState::localReady, true, false },
        { RecordingBackupSyncState::uploading, true, false },
        { RecordingBackupSyncState::serverProcessing, true, false },
        { RecordingBackupSyncState::remoteReady, false, false },
        { RecordingBackupSyncState::retryableFailure, true, false },
        { RecordingBackupSyncState::permanentFailure, true, true },
        { RecordingBackupSyncState::authenticationRequired, true, false },
    };
    for (const Case& c : cases) {
        RecordingBackupManifest manifest;
        manifest.syncState = c.state;
        // One manifest per map, so whether r is found depends on this state alone. The id is given
        // as the map key; the manifest's own id is not set.
        const std::map<QString, RecordingBackupManifest> manifests { { QStringLiteral("r"), manifest } };
        EXPECT_EQ(LibraryViewModel::localRecoveryIds(manifests).contains("r"), c.recovery);
        EXPECT_EQ(LibraryViewModel::permanentFailureIds(manifests).contains("r"), c.permanent);
    }
}

// The id sets come from the manifests on disk and not from the lists: auth is marked although the
// service does not list it.
TEST_F(LibraryViewModelTest, BackupFilesMarkRecordingsAndWakeTheSync)
{
    RecordingBackupStore::ensureManifest(QStringLiteral("p"));
    RecordingBackupStore::markPermanentFailure(QStringLiteral("p"));
    RecordingBackupStore::ensureManifest(QStringLiteral("auth"));
    RecordingBackupStore::markAuthenticationRequired(QStringLiteral("auth"));
    serve("[" + recordingJson("p", "ready") + "]", "[]");
    refresh();
    EXPECT_EQ(library->localRecoveryRecordingIDs(), QSet<QString>({ "p", "auth" }));
    EXPECT_EQ(library->permanentLocalFailureRecordingIDs(), QSet<QString>({ "p" }));
    // Two manifests, but one refresh and therefore one wake.
    EXPECT_EQ(syncWakes, 1);

    // One unreadable manifest: both sets empty and the sync left asleep.
    const QString broken = QDir(RecordingBackupStore::baseDirectory()).filePath(QStringLiteral("broken"));
    QDir().mkpath(broken);
    QFile file(QDir(broken).filePath(QStringLiteral("manifest.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Broken after the brace, so the manifest cannot be parsed. The file is closed before the
    // refresh so that the text is on disk when it is read.
    file.write("{not json");
    file.close();
    refresh();
    // The manifests of p and auth are still intact. One bad file voids the whole read, it does not
    // just drop out of it.
    EXPECT_TRUE(library->localRecoveryRecordingIDs().isEmpty());
    EXPECT_TRUE(library->permanentLocalFailureRecordingIDs().isEmpty());
    // The failed read concerns the id sets alone; the list from the service is applied as usual.
    EXPECT_EQ(library->recordings().size(), 1u);
    EXPECT_EQ(syncWakes, 1);
}

// A reset empties both recording lists and ends the refreshing state at once, but leaves the
// folders.
TEST_F(LibraryViewModelTest, ResetKeepsFoldersAndALaterRefreshStillApplies)
{
    serve("[" + recordingJson("a", "ready") + "]", "[" + recordingJson("t", "ready") + "]",
        "[" + folderJson("f", "Work") + "]");
    refresh();
    library->setError(QStringLiteral("old"));
    // Started before the reset and still running when it comes, so its replies arrive in an
    // emptied model.
    auto running = library->refresh(client.get());
    library->reset({});
    EXPECT_TRUE(library->recordings().empty());
    EXPECT_TRUE(library->trashedRecordings().empty());
    EXPECT_EQ(library->folders().size(), 1u);
    EXPECT_FALSE(library->isRefreshing());
    awaitTask(std::move(running));
    // The reset did not cancel the running refresh: its active list fills the model again.
    EXPECT_EQ(library->recordings().size(), 1u);
}

// The bulk request itself succeeds but reports 3 moved and 2 failed. That ends in an error text
// with the counts, and the lists are still reloaded.
TEST_F(LibraryViewModelTest, PartlyFailedBulkMoveReportsCounts)
{
    serve("[" + recordingJson("a", "ready") + "]", "[]");
    fake.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":3,"failed":2})");
    std::vector<int> completedSeen;
    // bulkOperation exists only while the move runs, so the count is read inside the signal; after
    // the await it is gone.
    QObject::connect(library.get(), &LibraryViewModel::stateChanged, [&] {
        if (library->bulkOperation())
            completedSeen.push_back(library->bulkOperation()->completedCount);
    });
    awaitTask(library->moveRecordings({ "1", "2", "3", "4", "5" }, QStringLiteral("f"), client.get()));
    EXPECT_EQ(library->error(), QStringLiteral("Processed 3 of 5 recordings. Failed: 2."));
    EXPECT_FALSE(library->bulkOperation());
    ASSERT_FALSE(completedSeen.empty());
    // The operation is announced with 0 before the reply and raised to 3 by it.
    EXPECT_EQ(completedSeen.front(), 0);
    EXPECT_EQ(completedSeen.back(), 3);
    // The test does no refresh of its own, so these two are the active and trashed lists of the
    // reload after the move.
    EXPECT_EQ(fake.requests("GET", "/api/recordings").size(), 2);
    const auto bulk = fake.requests("POST", "/api/recordings/bulk");
    // Five ids travel in one request, not in one each.
    ASSERT_EQ(bulk.size(), 1);
    EXPECT_TRUE(bulk[0].body.contains(R"("folder_id":"f")"));
    EXPECT_TRUE(bulk[0].body.contains(R"("move")"));
}

TEST_F(LibraryViewModelTest, BulkEdgeCases)
{
    serve("[" + recordingJson("a", "ready") + "]", "[]");
    // Empty id lists send nothing and keep the error.
    library->setError(QStringLiteral("kept"));
    awaitTask(library->moveRecordingsToTrash({}, client.get()));
    awaitTask(library->restoreRecordings({}, client.get()));
    awaitTask(library->deleteRecordingsPermanently({}, client.get()));
    EXPECT_EQ(library->error(), QStringLiteral("kept"));
    // The whole log is empty: neither a bulk request nor a reload went out for the three calls.
    EXPECT_TRUE(fake.requests().isEmpty());

    // No failures: no result text.
    fake.on("POST", "/api/recordings/bulk").reply(200, R"({"processed":2,"failed":0})");
    awaitTask(library->restoreRecordings({ "a", "b" }, client.get()));
    // The error kept from above is gone, so a bulk operation that succeeds clears an older error.
    EXPECT_FALSE(library->error());
    EXPECT_TRUE(fake.requests("POST", "/api/recordings/bulk")[0].body.contains(R"("restore")"));

    // A failed request: the sentence, no reload.
    fake.on("POST", "/api/recordings/bulk").reply(500, R"({"detail":"no"})");
    // The log also holds list requests made earlier in the test, so the check compares with this
    // number instead of zero.
    const auto listsBefore = fake.requests("GET", "/api/recordings").size();
    awaitTask(library->moveRecordingsToTrash({ "a" }, client.get()));
    EXPECT_TRUE(library->error());
    EXPECT_FALSE(library->bulkOperation());
    EXPECT_EQ(fake.requests("GET", "/api/recordings").size(), listsBefore);
}

// Permanent deletion sends one DELETE per recording. One of the four fails after another has
// succeeded, while two are still unanswered.
TEST_F(LibraryViewModelTest, ParallelPermanentDeletionsWithOneFailing)
{
    serve("[]", "[" + recordingJson("x", "ready") + "]");
    auto gate = std::make_shared<FakeGate>();
    // Catches the DELETE paths, which have no route of their own. r1 succeeds after 10 ms, r2
    // fails after 50 ms, r3 and r4 wait at the gate.
    fake.otherwise().handle([gate](const RecordedRequest& request) {
        if (request.path.endsWith("/r2"))
            return FakeResponse::json(500, R"({"detail":"refused"})").delay(50);
        if (request.path.endsWith("/r1"))
            return FakeResponse::json(204, "").delay(10);
        return FakeResponse::json(204, "").after(gate);
    });
    std::vector<int> completedSeen;
    QObject::connect(library.get(), &LibraryViewModel::stateChanged, [&] {
        if (library->bulkOperation())
            completedSeen.push_back(library->bulkOperation()->completedCount);
    });
    auto running = library->deleteRecordingsPermanently({ "r1", "r2", "r3", "r4" }, client.get());
    // All four go out at once.
    ASSERT_TRUE(fake.waitForRequests(4));
    for (const auto& request : fake.requests()) {
        EXPECT_EQ(request.method, "DELETE");
        EXPECT_EQ(queryValue(request, "permanent"), "true");
    }
    // Makes sure the success of r1 was counted before the failure of r2 is looked at.
    ASSERT_TRUE(FakeService::waitUntil([&] { return !completedSeen.empty() && completedSeen.back() == 1; }));
    // The failure aborts the two deletions still waiting: the operation
    // ends without their replies.
    EXPECT_TRUE(FakeService::waitUntil([&] { return !library->bulkOperation(); }, 3000));
    gate->open();
    awaitTask(std::move(running));
    // Opening the gate lets r3 and r4 answer 204, but the operation is over and the count stays at
    // 1.
    EXPECT_EQ(completedSeen.back(), 1);
    EXPECT_TRUE(library->error());
    EXPECT_FALSE(library->bulkOperation());
    // The test never refreshed, so the one trashed row shows that the lists were reloaded despite
    // the failure, since r1 is really gone.
    EXPECT_EQ(library->trashedRecordings().size(), 1u);
}

// A created folder is put into the sorted list from the reply itself, without fetching the folders
// again.
TEST_F(LibraryViewModelTest, FolderCreationSortsLocallyAndKeepsTheError)
{
    serve("[]", "[]",
        "[" + folderJson("b", "beta", "2025-01-01T00:00:00Z") + "," + folderJson("w", "Work", "2025-01-01T00:00:00Z")
            + "]");
    refresh();
    library->setError(QStringLiteral("older"));
    fake.on("POST", "/api/folders").reply(200, folderJson("w2", "work", "2025-06-01T00:00:00Z"));
    const auto created = awaitTask(library->createFolder(QStringLiteral("work"), client.get()));
    ASSERT_TRUE(created);
    ASSERT_EQ(library->folders().size(), 3u);
    // The order ignores case: by character code Work would stand before beta. Work and work then
    // tie, and the one with the earlier created_at comes first.
    EXPECT_EQ(library->folders()[0].id, "b");
    EXPECT_EQ(library->folders()[1].id, "w");
    EXPECT_EQ(library->folders()[2].id, "w2");
    EXPECT_EQ(library->error(), QStringLiteral("older"));
    // The single request is the one made by refresh() above.
    EXPECT_EQ(fake.requests("GET", "/api/folders").size(), 1);

    fake.on("POST", "/api/folders").reply(500, R"({"detail":"no"})");
    // A failed creation gives an empty result and leaves the three folders alone.
    EXPECT_FALSE(awaitTask(library->createFolder(QStringLiteral("x"), client.get())));
    EXPECT_EQ(library->folders().size(), 3u);

    // Answers the DELETE of the folder, which has no route of its own. The refused folder must
    // stay in the list.
    fake.otherwise().reply(403, R"({"detail":"not yours"})");
    EXPECT_FALSE(awaitTask(library->deleteFolder(QStringLiteral("w"), client.get())));
    EXPECT_EQ(library->folders().size(), 3u);
    EXPECT_TRUE(library->error());
}

} // namespace
