/*
 * Runs the static operations of RecordingBackupStore against real folders on disk and checks the
 * files, modes and manifest fields they leave behind. A typical test plants a manifest or audio
 * file through the fixture's helpers, calls one operation, then reads the manifest back and looks
 * at the disk. The calls take an id and share no object, so what links them is the backup folder
 * itself and the answer of isRecordingInThisProcess, which is true after a recording starts and
 * false once it is saved. Much of the checking is about what must stay untouched: corrupt
 * manifests, the targets of symbolic links, and fields that a save has no say in.
 */
#include "Backup/RecordingBackupError.h"
#include "Backup/RecordingBackupStore.h"
#include "BackupTestSupport.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vell;
using State = RecordingBackupSyncState;

namespace {

class RecordingBackupStoreTest : public test::BackupFolderTest {
protected:
    // Only the first segment has a speaker, so the saved JSON can show that an unset speaker drops
    // its key. The confidences 0.5 and 0.25 are exact in binary and print without stray digits,
    // which the byte comparison of segments.json relies on.
    std::vector<LiveTranscriptSegment> twoSegments() const
    {
        LiveTranscriptSegment first;
        first.text = "Hello";
        first.speaker = "A";
        first.isFinal = true;
        first.startMs = 0;
        first.endMs = 900;
        first.confidence = 0.5;
        LiveTranscriptSegment second;
        second.text = "there";
        second.isFinal = true;
        second.startMs = 900;
        second.endMs = 1500;
        second.confidence = 0.25;
        return { first, second };
    }
};

// Keeps the order of the list, so the result can be compared to check sorting as well as content.
std::vector<QString> idsOf(const std::vector<RecordingBackup>& backups)
{
    std::vector<QString> ids;
    for (const RecordingBackup& backup : backups)
        ids.push_back(backup.recordingId);
    return ids;
}

} // namespace

TEST_F(RecordingBackupStoreTest, PathsFollowTheIdAndTheDataFolder)
{
    const RecordingBackup backup = RecordingBackupStore::backup(QStringLiteral("rec 1+ü"));
    EXPECT_EQ(backup.directoryURL, folder(QStringLiteral("rec 1+ü")));
    EXPECT_EQ(backup.manifestURL, manifestPath(QStringLiteral("rec 1+ü")));
    EXPECT_EQ(backup.segmentsFileURL, folder(QStringLiteral("rec 1+ü")) + QStringLiteral("/segments.json"));
    EXPECT_EQ(backup.audioFileURL, wavPath(QStringLiteral("rec 1+ü")));
    EXPECT_EQ(backup.compressedAudioFileURL(), m4aPath(QStringLiteral("rec 1+ü")));
    EXPECT_EQ(RecordingBackupStore::audioFileURL(QStringLiteral("rec 1+ü")), backup.audioFileURL);
    // Computing paths creates nothing.
    EXPECT_FALSE(QFileInfo::exists(base()));
}

TEST_F(RecordingBackupStoreTest, AnIdThatIsNotOnePathComponentFailsEveryOperationAndTouchesNothing)
{
    // Listing a missing folder also gives an empty result, so base is created first to make the
    // later check speak of a folder that the operations could really have written to.
    QDir().mkpath(base());
    const std::vector<std::function<void(const QString&)>> operations = {
        [](const QString& id) { RecordingBackupStore::backup(id); },
        [](const QString& id) { RecordingBackupStore::prepareBackupDirectory(id); },
        [](const QString& id) { RecordingBackupStore::ensureManifest(id); },
        [](const QString& id) { RecordingBackupStore::save(id, {}, RecordingType::note, {}, 1, {}); },
        [](const QString& id) { RecordingBackupStore::discardAudioFile(id); },
        [](const QString& id) { RecordingBackupStore::loadManifest(id); },
        [](const QString& id) { RecordingBackupStore::loadSegments(id); },
        [](const QString& id) { RecordingBackupStore::removeBackup(id); },
        [](const QString& id) { RecordingBackupStore::recordSaveFailure(id, QStringLiteral("x")); },
        [](const QString& id) { RecordingBackupStore::markPermanentFailure(id); },
    };
    // As path parts, an empty id or "." would name the base folder itself, ".." its parent, a
    // slash would reach into another folder, and a NUL would end the path early in a system call.
    // For removeBackup, a wrong folder would mean deleting other recordings.
    for (const QString& id : { QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
             QStringLiteral("../x"), QStringLiteral("a") + QChar(u'\0') }) {
        for (const auto& operation : operations) {
            try {
                operation(id);
                // Reached only if the operation returned normally. ADD_FAILURE does not stop the
                // test, so the remaining pairs of id and operation still run; an exception of
                // another type is not caught here and ends the test as failed.
                ADD_FAILURE() << "accepted " << id.toStdString();
            } catch (const RecordingBackupError& error) {
                EXPECT_EQ(error.kind(), RecordingBackupError::Kind::invalidRecordingId);
            }
        }
    }
    EXPECT_TRUE(QDir(base()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(m_data.path() + QStringLiteral("/VellDesk")).entryList(QDir::Files).isEmpty());
}

// Follows one recording through its start, its save and a second save. The start writes a manifest
// with type "note" and the audio flag set; the save changes title, type, state and segment count
// but carries the audio flag and creation time over.
TEST_F(RecordingBackupStoreTest, RecordingStartMakesPrivateFoldersAndALocalRecordingManifest)
{
    const QString id = QStringLiteral("rec-1");
    RecordingBackupStore::prepareBackupDirectory(id);
    RecordingBackupStore::ensureManifest(id);
    EXPECT_TRUE(RecordingBackupStore::isRecordingInThisProcess(id));
    // The parent folders are checked as well as the backup's own, because folders made with a
    // usual umask would be readable by other users at each level.
    for (const QString& path : { m_data.path() + QStringLiteral("/VellDesk"), base(), folder(id) })
        EXPECT_EQ(test::modeOf(path), 0700U) << path.toStdString();
    EXPECT_EQ(test::modeOf(manifestPath(id)), 0600U);

    const RecordingBackupManifest started = manifest(id);
    EXPECT_EQ(started.syncState, State::localRecording);
    EXPECT_TRUE(started.hasAudioFile);
    EXPECT_EQ(started.recordingType, "note");

    RecordingBackupStore::save(
        id, QStringLiteral("Title"), RecordingType::meeting, QStringLiteral("Hello there"), 2.5, twoSegments());
    EXPECT_FALSE(RecordingBackupStore::isRecordingInThisProcess(id));
    const RecordingBackupManifest saved = manifest(id);
    EXPECT_EQ(saved.syncState, State::localReady);
    EXPECT_TRUE(saved.hasAudioFile);
    // Compared with the manifest read before the save, since a save that built its manifest from
    // nothing would move the creation time.
    EXPECT_EQ(saved.createdAt, started.createdAt);
    EXPECT_EQ(saved.title, "Title");
    EXPECT_EQ(saved.recordingType, "meeting");
    EXPECT_EQ(saved.segmentCount, 2);
    EXPECT_EQ(test::modeOf(folder(id) + QStringLiteral("/segments.json")), 0600U);
    // The segments file: compact, keys sorted, in the order given.
    EXPECT_EQ(test::readBytes(folder(id) + QStringLiteral("/segments.json")),
        R"([{"confidence":0.5,"end_ms":900,"is_final":true,"speaker":"A","start_ms":0,"text":"Hello"},)"
        R"({"confidence":0.25,"end_ms":1500,"is_final":true,"start_ms":900,"text":"there"}])");
    EXPECT_EQ(RecordingBackupStore::loadSegments(id).size(), 2U);
    // Of the three calls made so far (prepare, ensure, save), exactly one leaves a breadcrumb in
    // this category.
    EXPECT_TRUE(m_crash->breadcrumbs(QStringLiteral("backup")).size() == 1);

    // A later save without segments removes the file.
    RecordingBackupStore::save(id, {}, RecordingType::note, {}, 2.5, {});
    EXPECT_FALSE(QFileInfo::exists(folder(id) + QStringLiteral("/segments.json")));
    EXPECT_EQ(manifest(id).segmentCount, 0);
    // A missing segments file reads as an empty list and not as an error, which matches the count
    // of 0 in the manifest.
    EXPECT_TRUE(RecordingBackupStore::loadSegments(id).empty());
    // No temporary file survives a write.
    EXPECT_EQ(QDir(folder(id)).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(RecordingBackupStoreTest, SaveKeepsTheSyncProgressAndOnlyServerProcessingSurvivesIt)
{
    // A piece of JSON without braces or state; each case appends its own syncState before
    // manifestJson builds the whole document.
    const QByteArray progress
        = R"("serverJobId":"job-1","lastSyncAttemptAt":"2025-01-31T09:40:00Z","syncAttemptCount":4,)"
          R"("lastFailureCode":"boom","lastErrorMessage":"It failed","hasAudioFile":true)";
    const struct {
        const char* state;
        State after;
    } cases[] = {
        { "serverProcessing", State::serverProcessing },
        { "retryableFailure", State::localReady },
        { "permanentFailure", State::localReady },
        { "authenticationRequired", State::localReady },
    };
    // For "retryableFailure", the save turns the state into localReady but keeps job-1, the last
    // attempt time and the count of 4. With "serverProcessing" the state stays too, so a recording
    // the service is already working on is not queued again as new.
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.state);
        putManifest(id, test::manifestJson(id, progress + ",\"syncState\":\"" + c.state + "\""));
        RecordingBackupStore::save(id, {}, RecordingType::reflection, {}, 3, {});
        const RecordingBackupManifest saved = manifest(id);
        EXPECT_EQ(saved.syncState, c.after) << c.state;
        EXPECT_EQ(saved.serverJobId, "job-1");
        EXPECT_EQ(saved.lastSyncAttemptAt, test::dateOf("2025-01-31T09:40:00Z"));
        EXPECT_EQ(saved.syncAttemptCount, 4);
        // The failure code outlives the save while the message next to it is cleared, so the two
        // fields must not be treated as a pair here.
        EXPECT_EQ(saved.lastFailureCode, "boom");
        EXPECT_FALSE(saved.lastErrorMessage);
        EXPECT_TRUE(saved.hasAudioFile);
        EXPECT_EQ(saved.createdAt, test::dateOf("2025-01-31T09:00:00Z"));
    }
}

// The WAV is on disk, but ensureManifest was never called and no manifest exists, so the save
// writes hasAudioFile as false. The flag comes from the start of the recording or from an earlier
// manifest, not from looking for the file.
TEST_F(RecordingBackupStoreTest, ASaveNeverDecidesAboutAudioItDidNotStart)
{
    const QString id = QStringLiteral("rec-2");
    putWav(id, 0.5);
    RecordingBackupStore::save(id, {}, RecordingType::note, {}, 0.5, {});
    EXPECT_FALSE(manifest(id).hasAudioFile);
}

TEST_F(RecordingBackupStoreTest, ACorruptManifestIsNeverReplacedByASaveOrAMark)
{
    const QString id = QStringLiteral("rec-3");
    // Well-formed JSON with an unknown syncState, so it is the decoding of the value that fails
    // and not the parsing.
    const QByteArray corrupt = R"({"recordingId":"rec-3","syncState":"nonsense"})";
    putManifest(id, corrupt);
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        { "ensureManifest", [&] { RecordingBackupStore::ensureManifest(id); } },
        { "save", [&] { RecordingBackupStore::save(id, {}, RecordingType::note, {}, 1, {}); } },
        { "discardAudioFile", [&] { RecordingBackupStore::discardAudioFile(id); } },
        { "recordSyncAttempt", [&] { RecordingBackupStore::recordSyncAttempt(id); } },
        { "recordSaveFailure", [&] { RecordingBackupStore::recordSaveFailure(id, QStringLiteral("m")); } },
        { "markRetryableFailure", [&] { RecordingBackupStore::markRetryableFailure(id, QStringLiteral("m"), {}); } },
        { "markServerProcessing", [&] { RecordingBackupStore::markServerProcessing(id, QStringLiteral("j")); } },
        { "markAuthenticationRequired", [&] { RecordingBackupStore::markAuthenticationRequired(id); } },
        { "markPermanentFailure", [&] { RecordingBackupStore::markPermanentFailure(id); } },
        { "clearAuthenticationRequired", [&] { RecordingBackupStore::clearAuthenticationRequired(id); } },
        { "resetOversizedFailure", [&] { RecordingBackupStore::resetOversizedFailure(id); } },
        { "loadManifest", [&] { RecordingBackupStore::loadManifest(id); } },
    };
    // Each operation has to read the manifest before it writes. If one fell back to a fresh
    // manifest on a decoding error, the bytes on disk would change and whatever could still be
    // recovered from them would be lost.
    for (const auto& [name, operation] : operations) {
        EXPECT_THROW(operation(), json::DecodeError) << name;
        EXPECT_EQ(test::readBytes(manifestPath(id)), corrupt) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(folder(id) + QStringLiteral("/segments.json")));
}

TEST_F(RecordingBackupStoreTest, DiscardingAudioClearsTheFlagAndLeavesOtherStatesAlone)
{
    // With no manifest to update, discarding deletes the WAV and does not create a manifest.
    const QString bare = QStringLiteral("bare");
    putWav(bare, 0.05);
    RecordingBackupStore::discardAudioFile(bare);
    EXPECT_FALSE(QFileInfo::exists(wavPath(bare)));
    EXPECT_FALSE(QFileInfo::exists(manifestPath(bare)));

    // The two states that depend on audio being recorded or processed fall back to localReady,
    // while retryableFailure stays as it was.
    const struct {
        const char* state;
        State after;
    } cases[] = {
        { "localRecording", State::localReady },
        { "serverProcessing", State::localReady },
        { "retryableFailure", State::retryableFailure },
    };
    for (const auto& c : cases) {
        const QString id = QString::fromLatin1(c.state);
        putWav(id, 0.05);
        putManifest(id,
            test::manifestJson(id,
                QByteArray(R"("hasAudioFile":true,"serverJobId":"j","lastFailureCode":"c","syncState":")") + c.state
                    + "\""));
        RecordingBackupStore::discardAudioFile(id);
        const RecordingBackupManifest after = manifest(id);
        EXPECT_EQ(after.syncState, c.after) << c.state;
        EXPECT_FALSE(after.hasAudioFile);
        // Either optional holding a value makes the condition true, so both must be cleared, even
        // in the case whose state is kept.
        EXPECT_FALSE(after.serverJobId || after.lastFailureCode);
        EXPECT_FALSE(QFileInfo::exists(wavPath(id)));
    }
}

TEST_F(RecordingBackupStoreTest, ListingIsNewestFirstAndSkipsFilesLinksAndHiddenEntries)
{
    // Base does not exist yet, and both calls answer with an empty result instead of failing.
    EXPECT_TRUE(RecordingBackupStore::listBackups().empty());
    EXPECT_TRUE(RecordingBackupStore::loadAll().empty());

    putManifest(QStringLiteral("old"), test::manifestJson(QStringLiteral("old"), {}, "2025-01-01T00:00:00Z"));
    putManifest(QStringLiteral("new"), test::manifestJson(QStringLiteral("new"), {}, "2025-03-01T00:00:00Z"));
    putManifest(QStringLiteral("mid"), test::manifestJson(QStringLiteral("mid"), {}, "2025-02-01T00:00:00Z"));
    QDir().mkpath(folder(QStringLiteral("empty")));
    putManifest(QStringLiteral("broken"), "{");
    test::writeBytes(base() + QStringLiteral("/plain-file"), "x");
    QDir().mkpath(base() + QStringLiteral("/.hidden"));
    QTemporaryDir outside;
    // Dated April, later than the other manifests, and reachable only through the link made below.
    // A listing that followed links would therefore put it first.
    putManifest(QStringLiteral("x"), test::manifestJson(QStringLiteral("x"), {}, "2025-04-01T00:00:00Z"));
    // If the move failed, a real folder "x" would stay in base and add a sixth entry, so the test
    // stops here.
    ASSERT_TRUE(QFile::rename(folder(QStringLiteral("x")), outside.filePath(QStringLiteral("x"))));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.filePath(QStringLiteral("x"))).constData(),
                  QFile::encodeName(folder(QStringLiteral("linked"))).constData()),
        0);

    const std::vector<QString> listed = idsOf(RecordingBackupStore::listBackups());
    // The five are new, mid, old, broken and empty; the plain file, the hidden folder and the link
    // do not count. An ASSERT is needed because the slices below step three entries into the list.
    ASSERT_EQ(listed.size(), 5U);
    EXPECT_EQ(std::vector<QString>(listed.begin(), listed.begin() + 3),
        (std::vector<QString> { QStringLiteral("new"), QStringLiteral("mid"), QStringLiteral("old") }));
    // Without a readable manifest: last, in the folder order.
    EXPECT_EQ(std::vector<QString>(listed.begin() + 3, listed.end()),
        (std::vector<QString> { QStringLiteral("broken"), QStringLiteral("empty") }));

    // One undecodable manifest fails the whole map.
    EXPECT_THROW(RecordingBackupStore::loadAll(), json::DecodeError);
    // Removal works on a backup whose manifest cannot be decoded, which is how the map becomes
    // loadable again.
    RecordingBackupStore::removeBackup(QStringLiteral("broken"));
    const auto all = RecordingBackupStore::loadAll();
    // The folder "empty" has no manifest and is left out without an error, so the map has three
    // entries where the listing would still have four.
    EXPECT_EQ(all.size(), 3U);
    EXPECT_EQ(all.at(QStringLiteral("mid")).recordingId, "mid");
}

TEST_F(RecordingBackupStoreTest, RemovalNeverFollowsALinkAndMissingFoldersAreNoError)
{
    test::LogCapture logs;
    // Nothing exists at this point: both removals must pass quietly, create no base folder and log
    // no removal.
    RecordingBackupStore::removeAll();
    RecordingBackupStore::removeBackup(QStringLiteral("nothing"));
    EXPECT_FALSE(QFileInfo::exists(base()));
    EXPECT_FALSE(logs.contains(u"Removed"));

    QTemporaryDir outside;
    test::writeBytes(outside.filePath(QStringLiteral("keep.txt")), "precious");
    const QString id = QStringLiteral("rec-4");
    putManifest(id, test::manifestJson(id));
    putWav(id, 0.2);
    test::writeBytes(m4aPath(id), "aac");
    // The link sits inside the backup and points to a folder with a file in it. A recursive delete
    // that went through it would take keep.txt along, while deleting the link itself leaves the
    // target whole.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(folder(id) + QStringLiteral("/link")).constData()),
        0);
    RecordingBackupStore::removeBackup(id);
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
    EXPECT_EQ(test::readBytes(outside.filePath(QStringLiteral("keep.txt"))), "precious");
    EXPECT_TRUE(logs.contains(u"Removed backup for rec-4"));

    putManifest(QStringLiteral("rec-5"), test::manifestJson(QStringLiteral("rec-5")));
    // The same trap one level higher: here the link stands in base beside the real backups, where
    // removeAll meets it as an entry of its own.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                  QFile::encodeName(folder(QStringLiteral("linked"))).constData()),
        0);
    RecordingBackupStore::removeAll();
    EXPECT_FALSE(QFileInfo::exists(base()));
    EXPECT_EQ(test::readBytes(outside.filePath(QStringLiteral("keep.txt"))), "precious");
    EXPECT_TRUE(logs.contains(u"Removed all pending recording backups"));
}
