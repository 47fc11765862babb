/*
 * Checks the store calls that change the manifest of a backup on disk. The tests lay out folders,
 * call a mark by backup id and read the files back, so they judge what was really written. The
 * marks differ in what they need: some build a manifest when the folder has none, others leave
 * such a folder alone, and two act only from one particular state. The last test runs the batch
 * reset over several folders at once and checks which of them it picks.
 */
#include "Backup/RecordingBackupStore.h"
#include "BackupTestSupport.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace vell;
using State = RecordingBackupSyncState;

namespace {

using MarksTest = test::BackupFolderTest;

// These are the values a mark may keep, clear or replace. Each has a recognisable content, so a
// leftover "job-1", "old-code" or "Earlier" shows that the mark did not touch it. The state is
// missing here because withState() adds it.
const QByteArray kProgress = R"("hasAudioFile":true,"serverJobId":"job-1","lastFailureCode":"old-code",)"
                             R"("lastErrorMessage":"Earlier","syncAttemptCount":2)";

// Returns a run of members without braces, which test::manifestJson() places in a full manifest.
QByteArray withState(const char* state)
{
    return kProgress + ",\"syncState\":\"" + state + "\"";
}

} // namespace

// Each row starts from the same members in a given state and lists what must be on disk
// afterwards. An empty optional means that the value has to be gone, not merely that it is
// unchecked.
TEST_F(MarksTest, EachMarkSetsItsStateCodeAndJobAndLogsItsLine)
{
    // A server job is kept when markServerProcessing is given none and replaced when it is given
    // one: job-1 stays in the first case and becomes job-2 in the second. Both calls that lead
    // back to localReady keep the job and clear the code, but only resetOversizedFailure clears
    // the message as well.
    const struct {
        const char* name;
        const char* from;
        // The id is made in the loop, so a row holds a call that takes it.
        std::function<void(const QString&)> mark;
        State state;
        std::optional<std::string> jobId;
        std::optional<std::string> failureCode;
        std::optional<std::string> message;
        const char* logLine; // followed by the id
    } cases[] = {
        { "recordSaveFailure", "localReady",
            [](const QString& id) { RecordingBackupStore::recordSaveFailure(id, QStringLiteral("Failed")); },
            State::retryableFailure, "job-1", "old-code", "Failed", "Recorded save failure for " },
        { "recordSaveFailure in processing", "serverProcessing",
            [](const QString& id) { RecordingBackupStore::recordSaveFailure(id, QStringLiteral("Failed")); },
            State::serverProcessing, "job-1", "old-code", "Failed", "Recorded save failure for " },
        { "markRetryableFailure in processing", "serverProcessing",
            [](const QString& id) {
                // From the same state recordSaveFailure stays in serverProcessing and keeps the
                // job. This mark leaves that state and drops the job, so the two cannot be
                // swapped.
                RecordingBackupStore::markRetryableFailure(id, QStringLiteral("Failed"), QStringLiteral("new-code"));
            },
            State::retryableFailure, std::nullopt, "new-code", "Failed", "Recorded save failure for " },
        { "markRetryableFailure without code", "localReady",
            [](const QString& id) { RecordingBackupStore::markRetryableFailure(id, QStringLiteral("Failed"), {}); },
            State::retryableFailure, std::nullopt, std::nullopt, "Failed", "Recorded save failure for " },
        { "markServerProcessing without job", "retryableFailure",
            [](const QString& id) { RecordingBackupStore::markServerProcessing(id, std::nullopt); },
            State::serverProcessing, "job-1", std::nullopt, "Earlier", "Marked server processing for " },
        { "markServerProcessing with job", "localReady",
            [](const QString& id) { RecordingBackupStore::markServerProcessing(id, QStringLiteral("job-2")); },
            State::serverProcessing, "job-2", std::nullopt, "Earlier", "Marked server processing for " },
        { "markAuthenticationRequired", "localReady",
            [](const QString& id) { RecordingBackupStore::markAuthenticationRequired(id); },
            State::authenticationRequired, std::nullopt, "authentication_required", "Earlier",
            "Marked authentication required for " },
        { "markPermanentFailure", "serverProcessing",
            [](const QString& id) { RecordingBackupStore::markPermanentFailure(id); }, State::permanentFailure,
            std::nullopt, "permanent_failure", "Earlier", "Marked permanent failure for " },
        { "clearAuthenticationRequired", "authenticationRequired",
            [](const QString& id) { RecordingBackupStore::clearAuthenticationRequired(id); }, State::localReady,
            "job-1", std::nullopt, "Earlier", "Cleared authentication required for " },
        { "resetOversizedFailure", "permanentFailure",
            [](const QString& id) { RecordingBackupStore::resetOversizedFailure(id); }, State::localReady, "job-1",
            std::nullopt, std::nullopt, "Reset oversized permanent failure for recompression: " },
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each row gets a folder of its own, rec-1, rec-2 and so on, so no row sees what an
        // earlier one wrote.
        const QString id = QStringLiteral("rec-%1").arg(++n);
        putManifest(id, test::manifestJson(id, withState(c.from)));
        // The capture starts after the setup and anew for each row, so the one line expected below
        // belongs to this mark.
        test::LogCapture logs;
        c.mark(id);
        const RecordingBackupManifest after = manifest(id);
        EXPECT_EQ(after.syncState, c.state) << c.name;
        EXPECT_EQ(after.serverJobId, c.jobId) << c.name;
        EXPECT_EQ(after.lastFailureCode, c.failureCode) << c.name;
        EXPECT_EQ(after.lastErrorMessage, c.message) << c.name;
        // None of the marks in the table counts as an attempt, so the 2 from kProgress stays.
        EXPECT_EQ(after.syncAttemptCount, 2) << c.name;
        EXPECT_GT(after.updatedAt, test::dateOf("2025-01-31T09:30:00Z")) << c.name;
        const auto lines = logs.entries(QStringLiteral("is.dumari.velldesk.backup"));
        // This has to stop the test on a mismatch, because the next check reads the first entry.
        ASSERT_EQ(lines.size(), 1U) << c.name;
        EXPECT_EQ(lines[0].message, QString::fromLatin1(c.logLine) + id) << c.name;
    }
}

// Two calls take the count from the 2 in kProgress to 4. Unlike the marks in the table above, an
// attempt leaves the log empty.
TEST_F(MarksTest, AnAttemptStampsAndCountsWithoutALogLine)
{
    const QString id = QStringLiteral("rec-a");
    putManifest(id, test::manifestJson(id, withState("localReady")));
    test::LogCapture logs;
    RecordingBackupStore::recordSyncAttempt(id);
    RecordingBackupStore::recordSyncAttempt(id);
    const RecordingBackupManifest after = manifest(id);
    EXPECT_EQ(after.syncAttemptCount, 4);
    ASSERT_TRUE(after.lastSyncAttemptAt);
    // One moment serves for both dates, so an attempt also counts as the last change of the
    // manifest.
    EXPECT_EQ(after.lastSyncAttemptAt, after.updatedAt);
    EXPECT_TRUE(logs.entries(QStringLiteral("is.dumari.velldesk.backup")).empty());
}

// A failure must not get lost because the folder has no manifest yet. The mark makes one of type
// note with a duration of 0 and records the failure in it, and hasAudioFile depends on whether a
// recording is found in the folder.
TEST_F(MarksTest, FailureMarksStartFromAPlaceholderThatOwnsUpToAudioInTheFolder)
{
    const QString empty = QStringLiteral("no-audio");
    QDir().mkpath(folder(empty));
    const std::optional<RecordingBackup> backup = RecordingBackupStore::recordSaveFailure(empty, QStringLiteral("Why"));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->recordingId, empty);
    const RecordingBackupManifest made = manifest(empty);
    EXPECT_EQ(made.recordingType, "note");
    EXPECT_EQ(made.syncState, State::retryableFailure);
    EXPECT_EQ(made.lastErrorMessage, "Why");
    EXPECT_EQ(made.durationSeconds, 0);
    EXPECT_FALSE(made.hasAudioFile);

    // With a recording in the folder the new manifest says so, or the next
    // pass would send a transcript and drop the audio with the folder.
    const QString withAudio = QStringLiteral("with-audio");
    putWav(withAudio, 0.5);
    RecordingBackupStore::markPermanentFailure(withAudio);
    EXPECT_TRUE(manifest(withAudio).hasAudioFile);
    EXPECT_EQ(manifest(withAudio).syncState, State::permanentFailure);
}

// There are two levels of absence. Without a folder no mark may create one, and with a bare folder
// the marks that need an earlier manifest must not invent it.
TEST_F(MarksTest, MarksWithoutAFolderOrWithoutAManifestWriteNothing)
{
    // Saving a failure also has to return nothing when there is no folder, which is checked inside
    // its own entry.
    const std::vector<std::function<void(const QString&)>> everyMark = {
        [](const QString& id) { RecordingBackupStore::recordSyncAttempt(id); },
        [](const QString& id) { EXPECT_FALSE(RecordingBackupStore::recordSaveFailure(id, QStringLiteral("m"))); },
        [](const QString& id) { RecordingBackupStore::markRetryableFailure(id, QStringLiteral("m"), {}); },
        [](const QString& id) { RecordingBackupStore::markServerProcessing(id, {}); },
        [](const QString& id) { RecordingBackupStore::markAuthenticationRequired(id); },
        [](const QString& id) { RecordingBackupStore::markPermanentFailure(id); },
        [](const QString& id) { RecordingBackupStore::clearAuthenticationRequired(id); },
        [](const QString& id) { RecordingBackupStore::resetOversizedFailure(id); },
    };
    // The marks share one id, so a single look at the folder after the loop covers them together.
    for (const auto& mark : everyMark)
        mark(QStringLiteral("missing"));
    EXPECT_FALSE(QFileInfo::exists(folder(QStringLiteral("missing"))));

    const QString id = QStringLiteral("bare");
    QDir().mkpath(folder(id));
    // Only these three are tried on the bare folder: the failure marks would rightly build a
    // manifest there, as the test before this one shows.
    RecordingBackupStore::recordSyncAttempt(id);
    RecordingBackupStore::clearAuthenticationRequired(id);
    RecordingBackupStore::resetOversizedFailure(id);
    EXPECT_FALSE(QFileInfo::exists(manifestPath(id)));

    // Clearing a state the backup is not in writes nothing, not even a date.
    const QString other = QStringLiteral("retrying");
    // The exact text is kept for a comparison by bytes, since even a rewrite with equal values but
    // a new date would count as a change.
    const QByteArray json = test::manifestJson(other, withState("retryableFailure"));
    putManifest(other, json);
    RecordingBackupStore::clearAuthenticationRequired(other);
    RecordingBackupStore::resetOversizedFailure(other);
    EXPECT_EQ(test::readBytes(manifestPath(other)), json);
}

// A backup is reset only if it is a permanent failure, its message speaks of being too large and
// it has audio. The folders no-audio, deleted and retrying each miss one of these conditions and
// must keep their state.
TEST_F(MarksTest, TheBatchRepairResetsOnlyTooLargeFailuresWithAudio)
{
    // The capitals make sure that the match does not depend on a lower-case spelling.
    const QByteArray tooLarge = R"("lastErrorMessage":"This recording is TOO LARGE to upload.",)";
    putManifest(QStringLiteral("repair"),
        test::manifestJson(QStringLiteral("repair"),
            tooLarge
                + R"("hasAudioFile":true,"syncState":"permanentFailure","lastFailureCode":"permanent_failure",)"
                  R"("syncAttemptCount":3,"serverJobId":"job-7")",
            "2025-02-01T00:00:00Z"));
    putManifest(QStringLiteral("repair-2"),
        test::manifestJson(
            QStringLiteral("repair-2"), tooLarge + R"("hasAudioFile":true,"syncState":"permanentFailure")"));
    putManifest(QStringLiteral("no-audio"),
        test::manifestJson(QStringLiteral("no-audio"), tooLarge + R"("syncState":"permanentFailure")"));
    putManifest(QStringLiteral("deleted"),
        test::manifestJson(QStringLiteral("deleted"),
            R"("lastErrorMessage":"This recording was deleted from the server.","hasAudioFile":true,)"
            R"("syncState":"permanentFailure")"));
    putManifest(QStringLiteral("retrying"),
        test::manifestJson(
            QStringLiteral("retrying"), tooLarge + R"("hasAudioFile":true,"syncState":"retryableFailure")"));
    // Valid JSON, but an array and not a manifest. It must neither stop the batch nor be
    // overwritten.
    putManifest(QStringLiteral("broken"), "[]");

    const std::vector<QString> reset = RecordingBackupStore::resetOversizedPermanentFailures();
    // The order is part of the check, and the backups that were passed over must not be reported.
    EXPECT_EQ(reset, (std::vector<QString> { QStringLiteral("repair"), QStringLiteral("repair-2") }));
    const RecordingBackupManifest repaired = manifest(QStringLiteral("repair"));
    EXPECT_EQ(repaired.syncState, State::localReady);
    EXPECT_FALSE(repaired.lastErrorMessage || repaired.lastFailureCode);
    // The reset clears the failure but not the history: the number of attempts and the server job
    // outlive it.
    EXPECT_EQ(repaired.syncAttemptCount, 3);
    EXPECT_EQ(repaired.serverJobId, "job-7");
    for (const char* kept : { "no-audio", "deleted" })
        EXPECT_EQ(manifest(QString::fromLatin1(kept)).syncState, State::permanentFailure) << kept;
    EXPECT_EQ(manifest(QStringLiteral("retrying")).syncState, State::retryableFailure);
    EXPECT_EQ(test::readBytes(manifestPath(QStringLiteral("broken"))), "[]");
}
