/*
 * Drives the sync coordinator through its passes and waits against a fake service, with a clock
 * the tests move by hand. A test puts manifests on disk, scripts the service's replies for each
 * backup, requests a sync and lets it settle, which means that the loop has ended or is waiting to
 * retry. It then advances the clock to the edge of a wait and over it. Results are read from the
 * sync log, the requests the service received and the manifests, so the wording of the log lines
 * is part of what these tests fix.
 */
#include "SyncTestSupport.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace std::chrono_literals;
using State = RecordingBackupSyncState;

namespace {

using CoordinatorTest = test::SyncTest;

// The messages keep their logged order: tests rely on it when they take the last line or compare
// positions.
QStringList syncLines(const test::LogCapture& logs)
{
    QStringList lines;
    for (const auto& entry : logs.entries(QStringLiteral("is.dumari.velldesk.sync")))
        lines << entry.message;
    return lines;
}

} // namespace

TEST_F(CoordinatorTest, WithNoBackupsTheLoopEndsAtOnce)
{
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    // True as soon as the request returns, before the event loop has had a turn.
    EXPECT_TRUE(m_coordinator->isSyncing());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_FALSE(m_coordinator->isSyncing());
    // The whole log is compared, so an additional pass or wait would fail here.
    EXPECT_EQ(syncLines(logs),
        (QStringList { QStringLiteral("Starting sync loop"), QStringLiteral("No pending backups, exiting sync loop"),
            QStringLiteral("Sync loop ended") }));
}

TEST_F(CoordinatorTest, BackupsThatMustWaitAreSkippedAndThePassSucceeds)
{
    RecordingBackupStore::ensureManifest(QStringLiteral("recording-now"));
    // Each backup is named after its state. Together with the one being recorded there are four.
    for (const char* state : { "permanentFailure", "authenticationRequired", "remoteReady" })
        putManifest(QString::fromLatin1(state),
            test::manifestJson(QString::fromLatin1(state), QByteArray("\"syncState\":\"") + state + "\""));
    // Without an access token the backup waiting for sign-in stays as it is; a signed-in client
    // would return it to the queue.
    APIClient signedOut(m_fake.baseUrl());
    test::LogCapture logs;
    m_coordinator->requestSync(&signedOut);
    ASSERT_TRUE(waitUntilSettled());
    m_coordinator->requestSync(&signedOut);
    ASSERT_TRUE(waitUntilSettled());
    const QStringList lines = syncLines(logs);
    // Skipped backups still count as pending. Two such lines show that each request started a new
    // loop at attempt 0.
    EXPECT_EQ(lines.count(QStringLiteral("Sync pass attempt 0, 4 pending backups")), 2);
    EXPECT_EQ(lines.count(QStringLiteral("Skipping in-progress recording backup recording-now")), 2);
    // A pass with nothing but skipped backups must count as a success, or the loop would keep
    // backing off over work it cannot do.
    EXPECT_EQ(lines.count(QStringLiteral("All backups synced successfully")), 2);
    EXPECT_TRUE(m_fake.requests().isEmpty());
    EXPECT_EQ(manifest(QStringLiteral("recording-now")).syncState, State::localRecording);
    RecordingBackupStore::save(QStringLiteral("recording-now"), {}, RecordingType::note, {}, 0, {});
}

TEST_F(CoordinatorTest, AFailingBackupBacksOffFiveTenTwentyUpToThreeHundredSeconds)
{
    const QString id = QStringLiteral("failing");
    putManifest(id, test::manifestJson(id, R"("syncState":"localReady")"));
    // Scripted once but served to all ten uploads: the last reply repeats until another is added.
    transcript(id).reply(500, R"({"detail":"down"})");
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    // Five seconds doubled per failed pass and capped: the sixth wait is 5 * 32 = 160, and the
    // seventh would be 320 but is held at 300.
    const std::int64_t expected[] = { 5, 10, 20, 40, 80, 160, 300, 300, 300 };
    std::int64_t attempt = 0;
    for (const std::int64_t delay : expected) {
        ++attempt;
        ASSERT_TRUE(waitUntilSettled());
        ASSERT_TRUE(m_coordinator->isWaitingForRetry());
        EXPECT_EQ(syncLines(logs).last(),
            QStringLiteral("Sync pass done, 1 remaining. Retrying in %1s (attempt %2)").arg(delay).arg(attempt));
        // Stopping one millisecond short and then adding it pins the delay exactly: the loop still
        // waits at the first point and wakes at the second.
        m_clock.advance(std::chrono::seconds(delay) - 1ms);
        VirtualClock::drainEvents();
        EXPECT_TRUE(m_coordinator->isWaitingForRetry());
        m_clock.advance(1ms);
        // The backups are listed on a worker.
        EXPECT_TRUE(test::FakeService::waitUntil([&] {
            // Waiting for this attempt's own line keeps the next round from taking the old
            // back-off for a settled new one.
            return syncLines(logs).contains(QStringLiteral("Sync pass attempt %1, 1 pending backups").arg(attempt));
        }));
    }
    ASSERT_TRUE(waitUntilSettled());
    // The first pass and one retry after each of the nine delays.
    EXPECT_EQ(transcripts(id).size(), 10);
    EXPECT_EQ(manifest(id).syncAttemptCount, 10);
    // Attempt 0 appears once, so nothing has reset the counter along the way.
    EXPECT_EQ(syncLines(logs).count(QStringLiteral("Sync pass attempt 0, 1 pending backups")), 1);
    const auto crumbs = m_crash->breadcrumbs(QStringLiteral("sync"));
    ASSERT_FALSE(crumbs.isEmpty());
    EXPECT_EQ(crumbs.first().data->value(QStringLiteral("delaySeconds")).toLongLong(), 5);

    // The backup reaches the service: the loop ends.
    transcript(id).reply(200, test::detailJson(id, "ready"));
    // The tenth failure left a wait at the cap, so 300 seconds are needed to reach the retry that
    // succeeds.
    m_clock.advance(300s);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_FALSE(m_coordinator->isSyncing());
    EXPECT_EQ(m_finished.size(), 1);
}

TEST_F(CoordinatorTest, WakesDuringABackOffAfterAFailureKeepItUntilNewWorkWaits)
{
    const QString id = QStringLiteral("failing");
    putManifest(id, test::manifestJson(id, R"("syncState":"localReady")"));
    transcript(id).reply(500, R"({"detail":"down"})");
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    // The library's refresh wakes the sync every few seconds: the failing
    // upload is not sent again before its five seconds are up.
    for (int i = 0; i < 4; ++i) {
        // Requests at 0, 1, 2 and 3 seconds; the clock stands at 4 when the loop ends, one second
        // before the retry is due.
        m_coordinator->requestSync(m_client.get());
        m_clock.advance(1s);
        VirtualClock::drainEvents();
        EXPECT_TRUE(m_coordinator->isWaitingForRetry());
    }
    EXPECT_EQ(transcripts(id).size(), 1);
    EXPECT_TRUE(
        syncLines(logs).contains(QStringLiteral("Keeping sync backoff delay after a failure (external trigger)")));
    // The fifth second completes the original wait, which the requests have neither shortened nor
    // restarted.
    m_clock.advance(1s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 2; }));
    ASSERT_TRUE(waitUntilSettled());
    // Ten seconds, the second step of the back-off: the wakes did not reset the attempt count.
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 10s (attempt 2)"));

    // A recording saved meanwhile does not wait for the failing one.
    const QString fresh = QStringLiteral("fresh");
    putManifest(fresh, test::manifestJson(fresh, R"("syncState":"localReady")"));
    transcript(fresh).reply(200, test::detailJson(fresh, "ready"));
    m_coordinator->requestSync(m_client.get());
    // Checked with no event loop turn in between: the request itself ends the wait when it finds
    // new work.
    EXPECT_FALSE(m_coordinator->isWaitingForRetry());
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(fresh).size() == 1; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_TRUE(syncLines(logs).contains(QStringLiteral("Waking sync backoff delay (external trigger)")));
}

TEST_F(CoordinatorTest, AnUnavailableServiceIsAskedAgainOnlyAfterItsRetryAfter)
{
    const QString id = QStringLiteral("busy");
    putManifest(id, test::manifestJson(id, R"("syncState":"localReady")"));
    test::FakeResponse busy;
    busy.status = 503;
    busy.headers = { { "Retry-After", "120" } };
    busy.body = R"({"detail":"overloaded"})";
    // Two refusals with Retry-After, then a success for the third request.
    transcript(id).reply(busy).reply(busy).reply(200, test::detailJson(id, "ready"));
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    // The service's 120 seconds replace the 5 that a first failure would otherwise get.
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 120s (attempt 1)"));
    // Not even new work cuts a wait the service asked for.
    const QString fresh = QStringLiteral("fresh");
    putManifest(fresh, test::manifestJson(fresh, R"("syncState":"localReady")"));
    // This backup fails without a Retry-After, so in the next pass a short back-off and a long
    // requested wait meet.
    transcript(fresh).reply(500, R"({"detail":"down"})");
    m_coordinator->requestSync(m_client.get());
    m_clock.advance(119s);
    VirtualClock::drainEvents();
    EXPECT_TRUE(m_coordinator->isWaitingForRetry());
    EXPECT_EQ(transcripts(id).size(), 1);
    // The new backup is held back as well: the wait covers the whole pass, not just the upload
    // that was refused.
    EXPECT_TRUE(transcripts(fresh).isEmpty());
    m_clock.advance(1s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 2; }));
    ASSERT_TRUE(waitUntilSettled());
    // The longest wait any step of the pass was asked for holds.
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 2 remaining. Retrying in 120s (attempt 2)"));
    // The second wait is over at 240 seconds in all, and the third request goes out.
    m_clock.advance(120s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 3; }));
}

// Retry-After as an HTTP date is counted on the service's clock, and a wait
// of an hour is cut to the ceiling.
TEST_F(CoordinatorTest, ARetryAfterDateIsObeyedAndAnHourIsCutToTenMinutes)
{
    const QString id = QStringLiteral("busy");
    putManifest(id, test::manifestJson(id, R"("syncState":"localReady")"));
    test::FakeResponse dated = test::FakeResponse::json(503, R"({"detail":"overloaded"})");
    // The two dates are 26 seconds apart. Taking the difference between the headers makes the
    // result independent of the date on the machine running the test.
    dated.headers = { { "Date", "Thu, 17 Dec 2026 23:55:00 GMT" }, { "Retry-After", "Thu, 17 Dec 2026 23:55:26 GMT" } };
    test::FakeResponse hour = test::FakeResponse::json(503, R"({"detail":"overloaded"})");
    // 3600 seconds, cut to the ceiling of 600 in the second wait below.
    hour.headers = { { "Retry-After", "3600" } };
    transcript(id).reply(dated).reply(hour);
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 26s (attempt 1)"));
    m_clock.advance(26s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 2; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 600s (attempt 2)"));
}

// The library's refresh lands while the first upload is still on its way and
// the service then refuses it: the refusal's back-off holds, and only new
// work gets an extra pass at once.
TEST_F(CoordinatorTest, ARequestDuringAFailingPassKeepsItsBackOff)
{
    const QString id = QStringLiteral("slow");
    putManifest(id, test::manifestJson(id, R"("syncState":"localReady")"));
    test::FakeResponse busy = test::FakeResponse::json(503, R"({"detail":"overloaded"})");
    busy.headers = { { "Retry-After", "30" } };
    // Holds the reply back, so the requests below surely arrive while the pass is still running.
    auto gate = std::make_shared<test::FakeGate>();
    transcript(id).reply(busy.after(gate)).reply(500, R"({"detail":"down"})");
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(m_fake.waitForRequests(1));
    // Asked twice, since repeated requests during one pass must not add up to an early retry
    // either.
    m_coordinator->requestSync(m_client.get());
    m_coordinator->requestSync(m_client.get());
    gate->open();
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_TRUE(m_coordinator->isWaitingForRetry());
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 30s (attempt 1)"));
    // This line would mean that the requests had been turned into an immediate extra pass.
    EXPECT_FALSE(syncLines(logs).contains(QStringLiteral("Resetting attempt counter (immediate retry requested)")));
    m_clock.advance(29s);
    VirtualClock::drainEvents();
    EXPECT_EQ(transcripts(id).size(), 1) << "sent again before the service's Retry-After";
    m_clock.advance(1s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 2; }));
    ASSERT_TRUE(waitUntilSettled());

    // Without a Retry-After the failure's own back-off holds the same way.
    auto second = std::make_shared<test::FakeGate>();
    // Scripted before the clock moves, or the retry would be answered by the repeated 500 with no
    // gate to hold it.
    transcript(id).reply(test::FakeResponse::json(500, R"({"detail":"down"})").after(second));
    // The second failure had no Retry-After and so waits the second step, 10 seconds.
    m_clock.advance(10s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 3; }));
    m_coordinator->requestSync(m_client.get());
    second->open();
    ASSERT_TRUE(waitUntilSettled());
    // Third failure: 5 doubled twice is 20. The request made during the pass has changed neither
    // the delay nor the count.
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 20s (attempt 3)"));
    EXPECT_EQ(transcripts(id).size(), 3);

    // A recording saved during a failing pass goes up at once.
    auto third = std::make_shared<test::FakeGate>();
    transcript(id).reply(test::FakeResponse::json(500, R"({"detail":"down"})").after(third));
    m_clock.advance(20s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 4; }));
    const QString fresh = QStringLiteral("fresh");
    // Saved while the pass is held at its reply, after that pass listed its backups, so it takes
    // an extra pass to send it.
    putManifest(fresh, test::manifestJson(fresh, R"("syncState":"localReady")"));
    transcript(fresh).reply(200, test::detailJson(fresh, "ready"));
    m_coordinator->requestSync(m_client.get());
    third->open();
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(fresh).size() == 1; }));
    ASSERT_TRUE(waitUntilSettled());
    // One reset in the whole test, caused by the new recording; the earlier requests during
    // failing passes caused none.
    EXPECT_EQ(syncLines(logs).count(QStringLiteral("Resetting attempt counter (immediate retry requested)")), 1);
    // After a successful pass the extra pass still runs. The request comes
    // while the pass woken by the clock is held at its reply, so it cannot
    // land on the back-off instead, however late the sleeper resumes.
    auto successGate = std::make_shared<test::FakeGate>();
    // Five uploads of this backup have been answered by now, the fifth in the extra pass, so this
    // reply meets the sixth.
    transcript(id).reply(test::FakeResponse::json(200, test::detailJson(id, "ready")).after(successGate));
    // The reset started the count again: the failure in the extra pass is attempt 1 with 5
    // seconds, where a fourth in a row would have waited 40.
    EXPECT_EQ(syncLines(logs).last(), QStringLiteral("Sync pass done, 1 remaining. Retrying in 5s (attempt 1)"));
    m_clock.advance(5s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return transcripts(id).size() == 6; }));
    m_coordinator->requestSync(m_client.get());
    successGate->open();
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_TRUE(syncLines(logs).contains(QStringLiteral("Retrying sync immediately after successful pass")));
    // The extra pass finds no backups left, which ends the loop.
    EXPECT_FALSE(m_coordinator->isSyncing());
}

TEST_F(CoordinatorTest, TheTooLargeRepairRunsOncePerInstallation)
{
    // The state a backup is left in after an upload refused for its size, with its audio still on
    // disk.
    const QByteArray tooLarge
        = R"("lastErrorMessage":"This recording is too large to upload.","hasAudioFile":true,"syncState":"permanentFailure")";
    putManifest(QStringLiteral("first"), test::manifestJson(QStringLiteral("first"), tooLarge));
    test::LogCapture logs;
    m_coordinator->healOversizedBackupsOnce();
    // The flag is kept in the stored settings, and its presence turns later calls into no-ops.
    EXPECT_TRUE(m_defaults->boolValue(QLatin1String(PendingRecordingSyncCoordinator::healedOversizedBackupsKey)));
    EXPECT_EQ(manifest(QStringLiteral("first")).syncState, State::localReady);
    EXPECT_TRUE(syncLines(logs).contains(QStringLiteral("Healed 1 oversized backup(s) for recompression")));

    // In the same condition as the first backup, but added after the flag was set, so it must stay
    // a permanent failure.
    putManifest(QStringLiteral("second"), test::manifestJson(QStringLiteral("second"), tooLarge));
    m_coordinator->healOversizedBackupsOnce();
    // A second coordinator on the same settings acts like the next start of the program: a flag
    // held in memory alone would fail here.
    PendingRecordingSyncCoordinator another(m_clock, *m_defaults, m_notifier);
    another.healOversizedBackupsOnce();
    EXPECT_EQ(manifest(QStringLiteral("second")).syncState, State::permanentFailure);
}

TEST_F(CoordinatorTest, BackupsWaitingForSignInReturnOnlyWithAnAccessToken)
{
    const QString id = QStringLiteral("waiting");
    putManifest(id,
        test::manifestJson(id, R"("syncState":"authenticationRequired","lastFailureCode":"authentication_required")"));
    transcript(id).reply(200, test::detailJson(id, "ready"));

    // It points at the same fake service, so an upload attempted without a token would appear
    // among the requests.
    APIClient signedOut(m_fake.baseUrl());
    m_coordinator->requestSync(&signedOut);
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(manifest(id).syncState, State::authenticationRequired);
    EXPECT_TRUE(m_fake.requests().isEmpty());

    // Returned to the queue before the loop's first pass, which sends it.
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    const QStringList lines = syncLines(logs);
    // The backup must be back in the queue before the pass lists its work, so that attempt 0 sends
    // it and no back-off comes first.
    EXPECT_LT(lines.indexOf(QStringLiteral("Re-enabled sync for waiting after session refresh")),
        lines.indexOf(QStringLiteral("Sync pass attempt 0, 1 pending backups")));
    EXPECT_EQ(transcripts(id).size(), 1);
    // Once the service reports the transcript ready, the local copy is removed.
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
    // One finished signal, with the recording's id as its first argument.
    ASSERT_EQ(m_finished.size(), 1);
    EXPECT_EQ(m_finished.first().first().toString(), id);
}
