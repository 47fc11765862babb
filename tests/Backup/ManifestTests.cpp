/*
 * Checks how a backup manifest is read from JSON and written to it, and which flags follow from
 * its sync state. The reading tests start from one fixed run of required members and add or spoil
 * what they are about. They cover defaults, older boolean flags and input that must be refused,
 * while the writing test compares the output byte for byte. Encoded text is also decoded again, so
 * a change on one side that the other does not follow shows up.
 */
#include "Backup/RecordingBackupManifest.h"
#include "Backup/RecordingBackupStore.h"
#include "BackupTestSupport.h"
#include "Foundation/Json/JsonDecodeError.h"

#include <gtest/gtest.h>
#include <optional>

using namespace vell;
using vell::test::dateOf;
using State = RecordingBackupSyncState;

namespace {

// The object is left open on purpose: members can be added after it, and whoever uses it has to
// supply the closing brace.
const QByteArray kRequired = R"({"recordingId":"r1","recordingType":"note","createdAt":"2025-01-31T09:30:00Z",)"
                             R"("durationSeconds":1.5,"segmentCount":0,"updatedAt":"2025-01-31T09:31:00Z")";

// The comma goes in only when there are members to add. With none, the text is the required run
// and a brace, since a trailing comma would not be valid JSON.
RecordingBackupManifest decodeWith(const QByteArray& members)
{
    const QByteArray json = kRequired + (members.isEmpty() ? QByteArray() : "," + members) + "}";
    return RecordingBackupManifest::decode(json.toStdString());
}

} // namespace

// Absent optional members are no error. Without a state or any older flag the backup counts as
// localReady, and the attempt count starts at 0.
TEST(RecordingBackupManifest, RequiredKeysAloneReadWithTheDefaults)
{
    const RecordingBackupManifest manifest = decodeWith({});
    EXPECT_EQ(manifest.recordingId, "r1");
    EXPECT_EQ(manifest.recordingType, "note");
    EXPECT_EQ(manifest.createdAt, dateOf("2025-01-31T09:30:00Z"));
    EXPECT_EQ(manifest.durationSeconds, 1.5);
    EXPECT_FALSE(manifest.hasAudioFile);
    EXPECT_EQ(manifest.syncAttemptCount, 0);
    EXPECT_EQ(manifest.syncState, State::localReady);
    EXPECT_FALSE(manifest.title || manifest.transcript || manifest.lastErrorMessage || manifest.serverJobId
        || manifest.lastSyncAttemptAt || manifest.lastFailureCode);
}

// The pairs of flags pin the order of the rules: permanent failure comes before authentication,
// authentication before server processing, and server processing before not being ready. A
// syncState that is present wins over the flags, and null counts as absent for both.
TEST(RecordingBackupManifest, LegacyFlagsGiveTheStateOfTheirFirstRuleThatHolds)
{
    const struct {
        QByteArray members;
        State expected;
    } cases[] = {
        { R"("isPermanentFailure":true,"requiresAuthentication":true)", State::permanentFailure },
        { R"("requiresAuthentication":true,"isServerProcessing":true)", State::authenticationRequired },
        { R"("isReadyForSync":false)", State::localRecording },
        { R"("isReadyForSync":false,"isServerProcessing":true)", State::serverProcessing },
        { R"("isReadyForSync":true)", State::localReady },
        { R"("isPermanentFailure":null,"isReadyForSync":null)", State::localReady },
        { "", State::localReady },
        { R"("syncState":"uploading","isPermanentFailure":true)", State::uploading },
        { R"("syncState":null,"requiresAuthentication":true)", State::authenticationRequired },
    };
    for (const auto& c : cases) {
        const RecordingBackupManifest manifest = decodeWith(c.members);
        EXPECT_EQ(manifest.syncState, c.expected) << c.members.constData();
        // Written back with its state and without the flags.
        const QByteArray written = RecordingBackupManifest::encode(manifest);
        EXPECT_TRUE(written.contains("\"syncState\":")) << written.constData();
        for (const char* legacy :
            { "isPermanentFailure", "requiresAuthentication", "isReadyForSync", "isServerProcessing" })
            EXPECT_FALSE(written.contains(legacy)) << written.constData();
        // The second reading has only the written state to go by. For example,
        // "isReadyForSync":false is read as localRecording, written as a syncState, and must come
        // back as localRecording without the flag.
        EXPECT_EQ(RecordingBackupManifest::decode(written.toStdString()), manifest);
    }
}

// A single bad member refuses the whole manifest and does not fall back to a default. The entries
// cover an unknown state, wrong letter case, a fraction in a date, a missing zone, 1.0 for a whole
// number, null for a required member and a number for a boolean.
TEST(RecordingBackupManifest, ABadStateDateOrRequiredKeyFailsTheWholeManifest)
{
    const QByteArray bad[] = {
        kRequired + R"(,"syncState":"uploaded"})",
        kRequired + R"(,"syncState":"LocalReady"})",
        kRequired + R"(,"syncState":3})",
        kRequired + R"(,"lastSyncAttemptAt":"2025-01-31T09:30:00.5Z"})",
        kRequired + R"(,"lastSyncAttemptAt":"2025-01-31T09:30:00"})",
        R"({"recordingId":"r1","recordingType":"note","createdAt":"2025-01-31T09:30:00.250Z",)"
        R"("durationSeconds":1,"segmentCount":0,"updatedAt":"2025-01-31T09:31:00Z"})",
        R"({"recordingId":"r1","recordingType":"note","createdAt":"2025-01-31T09:30:00Z",)"
        R"("durationSeconds":1,"segmentCount":1.0,"updatedAt":"2025-01-31T09:31:00Z"})",
        R"({"recordingId":"r1","recordingType":"note","createdAt":"2025-01-31T09:30:00Z",)"
        R"("durationSeconds":1,"segmentCount":0,"updatedAt":null})",
        kRequired + R"(,"hasAudioFile":1})",
        "not json",
    };
    for (const QByteArray& json : bad)
        EXPECT_THROW(RecordingBackupManifest::decode(json.toStdString()), json::DecodeError) << json.constData();

    // An offset is a zone; the date is kept in UTC.
    const RecordingBackupManifest offset = decodeWith(R"("lastSyncAttemptAt":"2025-01-31T11:30:00+02:00")");
    // 11:30 at two hours ahead of UTC is 09:30 UTC.
    EXPECT_EQ(offset.lastSyncAttemptAt, dateOf("2025-01-31T09:30:00Z"));
}

TEST(RecordingBackupManifest, OutputIsCompactSortedWithoutNullsAndDatesInWholeSeconds)
{
    RecordingBackupManifest manifest;
    manifest.recordingId = "rec-1";
    manifest.title = "Standup";
    manifest.recordingType = "meeting";
    // This date and lastSyncAttemptAt carry fractions on purpose. The decoder refuses fractional
    // seconds, so the encoder has to drop them or its own output could not be read back.
    manifest.createdAt = dateOf("2025-01-31T09:30:00.750Z");
    manifest.durationSeconds = 12.5;
    manifest.segmentCount = 2;
    manifest.transcript = "Hello";
    manifest.updatedAt = dateOf("2025-01-31T09:31:00Z");
    manifest.hasAudioFile = true;
    manifest.syncState = State::serverProcessing;
    manifest.serverJobId = "job-9";
    manifest.lastSyncAttemptAt = dateOf("2025-01-31T09:32:00.999Z");
    manifest.syncAttemptCount = 3;

    const QByteArray written = RecordingBackupManifest::encode(manifest);
    // Fractions are cut, not rounded: 09:32:00.999Z becomes 09:32:00Z. The error message and
    // failure code were never set, so their keys are missing from the text altogether.
    EXPECT_EQ(written,
        R"({"createdAt":"2025-01-31T09:30:00Z","durationSeconds":12.5,"hasAudioFile":true,)"
        R"("lastSyncAttemptAt":"2025-01-31T09:32:00Z","recordingId":"rec-1","recordingType":"meeting",)"
        R"("segmentCount":2,"serverJobId":"job-9","syncAttemptCount":3,"syncState":"serverProcessing",)"
        R"("title":"Standup","transcript":"Hello","updatedAt":"2025-01-31T09:31:00Z"})");

    // Read back, the dates have lost their fractions and nothing else.
    RecordingBackupManifest expected = manifest;
    expected.createdAt = dateOf("2025-01-31T09:30:00Z");
    expected.lastSyncAttemptAt = dateOf("2025-01-31T09:32:00Z");
    EXPECT_EQ(RecordingBackupManifest::decode(written.toStdString()), expected);
}

// The flags are not opposites of one another. A backup in serverProcessing is both ready for sync
// and processing, while one in localRecording or remoteReady has none of the four flags set.
TEST(RecordingBackupManifest, ComputedFlagsFollowTheState)
{
    RecordingBackupManifest manifest;
    const struct {
        State state;
        bool ready;
    } cases[] = {
        { State::localRecording, false },
        { State::localReady, true },
        { State::uploading, true },
        { State::serverProcessing, true },
        { State::remoteReady, false },
        { State::retryableFailure, true },
        { State::permanentFailure, false },
        { State::authenticationRequired, false },
    };
    for (const auto& c : cases) {
        // Only the state changes from row to row on the same manifest, so a flag kept from an
        // earlier row would fail here.
        manifest.syncState = c.state;
        EXPECT_EQ(manifest.isReadyForSync(), c.ready) << json::enumToString(c.state);
        EXPECT_EQ(manifest.isPermanentFailure(), c.state == State::permanentFailure);
        EXPECT_EQ(manifest.requiresAuthentication(), c.state == State::authenticationRequired);
        EXPECT_EQ(manifest.isServerProcessing(), c.state == State::serverProcessing);
    }
}
