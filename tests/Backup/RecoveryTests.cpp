/*
 * Checks that audio left by a recording that never ended properly is made playable and sent to the
 * service. The first test runs the WAV header repair by itself. The others lay out folders as an
 * interruption leaves them and let the coordinator pass over them against a fake service, then
 * look at the header, the manifest, the requests and the notices. A recording still going on in
 * this process must be left alone, while one that nobody is writing any more is mended.
 */
#include "Audio/AudioFileError.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/WavFileReader.h"
#include "Backup/RecordingBackupError.h"
#include "Backup/WavHeaderRepair.h"
#include "SyncTestSupport.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace vell;
using State = RecordingBackupSyncState;
using namespace std::chrono_literals;

namespace {

using RecoveryTest = test::SyncTest;

// Reads a little-endian number by starting at its highest byte: 80 BB 00 00 gives 48000. The
// caller must make sure that four bytes follow the offset.
std::uint32_t u32At(const QByteArray& bytes, int offset)
{
    std::uint32_t value = 0;
    // The cast matters where char is signed: a byte such as 0xBB would otherwise turn negative and
    // overwrite the higher bits with ones.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[offset + i]);
    return value;
}

const QByteArray kInCapture = R"("hasAudioFile":true,"syncState":"localRecording")";

} // namespace

TEST(WavHeaderRepair, SizesComeFromTheFileLengthInWholeFrames)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("stereo.wav"));
    {
        // The writer is destroyed without finalize(), which leaves the file as a dead recorder
        // would, with a data size of 0 in the header.
        AudioFileWriter writer(path, 16000, 2);
        writer.append(QByteArray(64002, '\x01')); // 16000 frames and half of one more
    }
    EXPECT_EQ(u32At(test::readBytes(path), 40), 0U);
    const WavHeaderRepair::Result repaired = WavHeaderRepair::repair(path);
    // A stereo frame of 16-bit samples takes 4 bytes. 64002 bytes hold 16000 whole frames and 2
    // spare bytes, so 64000 are counted, one second at 16000 frames a second.
    EXPECT_EQ(repaired.dataBytes, 64000);
    EXPECT_EQ(repaired.channels, 2);
    EXPECT_DOUBLE_EQ(repaired.durationSeconds, 1.0);
    const QByteArray header = test::readBytes(path).left(44);
    EXPECT_EQ(header, AudioFileWriter::makeWAVHeader(16000, 2, 64000));
    EXPECT_EQ(WavFileReader(path).lengthInFrames(), 16000);

    const QString stub = folder.filePath(QStringLiteral("stub.wav"));
    test::writeBytes(stub, QByteArray("RIFF", 4));
    // A file too short for a header counts as a recording with no audio, not as an error. A longer
    // file that is no WAV throws instead and must keep its bytes.
    EXPECT_EQ(WavHeaderRepair::repair(stub).dataBytes, 0);
    const QString foreign = folder.filePath(QStringLiteral("foreign.wav"));
    test::writeBytes(foreign, QByteArray(100, 'x'));
    EXPECT_THROW(WavHeaderRepair::repair(foreign), AudioFileError);
    EXPECT_EQ(test::readBytes(foreign), QByteArray(100, 'x'));
}

TEST_F(RecoveryTest, ARecordingCutOffByAKillIsMendedNoticedAndUploaded)
{
    const QString id = QStringLiteral("killed");
    putWav(id, 1.5, false);
    putManifest(id, test::manifestJson(id, kInCapture, "2025-01-31T09:30:00Z", 0));
    upload(id).reply(200, test::detailJson(id, "processing"));

    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    const QByteArray wav = test::readBytes(wavPath(id));
    // 1.5 seconds at 32000 bytes each are 48000 bytes. The size at offset 4 also covers the 36
    // header bytes that follow it, which gives 48036.
    EXPECT_EQ(u32At(wav, 40), 48000U);
    EXPECT_EQ(u32At(wav, 4), 48036U);
    const RecordingBackupManifest after = manifest(id);
    EXPECT_DOUBLE_EQ(after.durationSeconds, 1.5);
    EXPECT_EQ(after.syncState, State::serverProcessing);
    ASSERT_EQ(uploads(id).size(), 1);
    // The service is told whole seconds, so 1.5 goes up as 2 while the manifest keeps the exact
    // value.
    EXPECT_EQ(test::multipartParts(uploads(id).first()).at("client_duration_seconds"), "2");
    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_TRUE(m_notices.first().first().toString().contains(QStringLiteral("recovered")));
}

// 0.05 seconds are only 1600 bytes of audio. The backup then goes up as a transcript without a
// file, and as the service answers ready the folder is removed in the same pass, with no notice of
// a recovery.
TEST_F(RecoveryTest, UnderATenthOfASecondTheAudioIsDiscardedAsTheRecorderWould)
{
    const QString id = QStringLiteral("blip");
    putWav(id, 0.05, false);
    putManifest(id, test::manifestJson(id, kInCapture, "2025-01-31T09:30:00Z", 0));
    transcript(id).reply(200, test::detailJson(id, "ready"));
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_TRUE(uploads(id).isEmpty());
    ASSERT_EQ(transcripts(id).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
    EXPECT_TRUE(m_notices.isEmpty());
}

// A backup in localRecording may be a live capture or a leftover, and the state alone does not
// tell which. The one called ours is set up through the store, as a recorder in this process does
// it, while the others are only written to disk.
TEST_F(RecoveryTest, EveryPassRecoversWhatThisProcessDoesNotRecordAndNeverWhatItRecords)
{
    const QString ours = QStringLiteral("ours");
    RecordingBackupStore::prepareBackupDirectory(ours);
    putWav(ours, 0.5, false);
    RecordingBackupStore::ensureManifest(ours);
    const QString unreadable = QStringLiteral("unreadable");
    // 200 bytes without a WAV header, so the repair throws and the pass has to carry on without
    // it.
    test::writeBytes(wavPath(unreadable), QByteArray(200, 'z'));
    putManifest(unreadable, test::manifestJson(unreadable, kInCapture));

    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(manifest(ours).syncState, State::localRecording);
    EXPECT_EQ(u32At(test::readBytes(wavPath(ours)), 40), 0U);
    // A WAV that cannot be mended leaves its backup as it was.
    EXPECT_EQ(manifest(unreadable).syncState, State::localRecording);
    EXPECT_EQ(test::readBytes(wavPath(unreadable)), QByteArray(200, 'z'));
    EXPECT_TRUE(logs.contains(u"Could not recover interrupted recording unreadable"));
    EXPECT_TRUE(m_fake.requests().isEmpty());

    // Left in capture by no recording of this process: a later pass mends it too.
    RecordingBackupStore::removeBackup(unreadable);
    RecordingBackupStore::save(ours, {}, RecordingType::note, {}, 0.5, {});
    RecordingBackupStore::ensureManifest(ours);
    RecordingBackupStore::removeBackup(ours);
    // With the other two removed, this is the only backup the next pass can find.
    const QString later = QStringLiteral("later");
    putWav(later, 0.5, false);
    putManifest(later, test::manifestJson(later, kInCapture));
    upload(later).reply(200, test::detailJson(later, "processing"));
    // The unmendable one counted as a failure: its back-off runs out first.
    m_coordinator->requestSync(m_client.get());
    m_clock.advance(5s);
    // The upload is awaited first, so the settled check cannot pass on the quiet time before the
    // retry begins.
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return uploads(later).size() == 1; }));
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(manifest(later).syncState, State::serverProcessing);
    EXPECT_EQ(u32At(test::readBytes(wavPath(later)), 40), 16000U);
    // The notice belongs to the recording that was mended. The failed repair of the earlier one
    // told the user nothing.
    EXPECT_EQ(m_notices.size(), 1);
}

// The recorder and the sync share this process. When the final save fails, what it was to write is
// not on disk, so a later pass has to finish it from what this process still holds.
TEST_F(RecoveryTest, ARecordingStoppedByAFullDiskGoesUpWithItsTranscriptOnceThereIsRoom)
{
    const QString id = QStringLiteral("full-disk");
    RecordingBackupStore::prepareBackupDirectory(id);
    // The writer stays open while the first pass runs, so that pass meets a live recording and
    // must skip it.
    AudioFileWriter writer(wavPath(id), 16000, 1);
    RecordingBackupStore::ensureManifest(id);
    ASSERT_TRUE(writer.append(QByteArray(32000, '\x10')));
    test::LogCapture logs;
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_TRUE(logs.contains(u"Skipping in-progress recording backup full-disk"));

    LiveTranscriptSegment segment;
    segment.text = "Said before the disk filled up";
    segment.isFinal = true;
    segment.startMs = 0;
    segment.endMs = 900;
    {
        // The disk is full: the audio stops growing and the save fails.
        test::FileSizeLimit full(120);
        // The file already has 32044 bytes, the header and one second of audio. The limit of 120
        // lies far below that, so it cannot grow.
        EXPECT_FALSE(writer.append(QByteArray(3200, '\x10')));
        writer.finalize();
        EXPECT_THROW(RecordingBackupStore::save(id, QStringLiteral("Full disk"), RecordingType::note,
                         QStringLiteral("Said before the disk filled up"), 1.0, { segment }),
            RecordingBackupError);
    }
    EXPECT_EQ(manifest(id).syncState, State::localRecording);

    // Room again: the running sync saves what the recorder meant to and
    // uploads it, without a restart.
    upload(id).reply(200, test::detailJson(id, "processing"));
    // The test does not call save() again. The title, transcript and segment checked below can
    // only come from the call that threw.
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    ASSERT_EQ(uploads(id).size(), 1);
    const RecordingBackupManifest saved = manifest(id);
    EXPECT_EQ(saved.syncState, State::serverProcessing);
    EXPECT_EQ(saved.transcript, "Said before the disk filled up");
    EXPECT_EQ(saved.title, "Full disk");
    ASSERT_EQ(RecordingBackupStore::loadSegments(id).size(), 1U);
    EXPECT_TRUE(m_notices.isEmpty()) << "the recorder already said why it stopped";
}

// The audio is worth more than the manifest, so a manifest that cannot be read must not hold it
// back. A new one is built, with its duration taken from the WAV, and the old one is kept under
// another name.
TEST_F(RecoveryTest, AnUnreadableManifestIsSetAsideAndItsAudioGoesUpWithOneNotice)
{
    struct Case {
        const char* id;
        std::function<void(const QString& manifestPath)> spoil;
    };
    const Case cases[] = {
        { "corrupt", [](const QString& path) { test::writeBytes(path, "{\"recordingId\": tru"); } },
        { "folder-in-the-way", [](const QString& path) { QDir().mkpath(path); } },
        // Well-formed, but past the size a manifest may have: refused unread.
        { "oversized",
            [](const QString& path) {
                // The transcript alone is as long as the limit allows, so the members around it
                // push the file past it.
                test::writeBytes(path,
                    test::manifestJson(QStringLiteral("oversized"),
                        "\"transcript\":\"" + QByteArray(RecordingBackupStore::kMaxManifestBytes, 'x') + "\""));
            } },
    };
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        putWav(id, 1.5, false);
        c.spoil(manifestPath(id));
        // The first upload fails on purpose. It forces a second pass over each backup, which would
        // show a notice being repeated.
        upload(id).reply(500, R"({"detail":"busy"})").reply(200, test::detailJson(id, "processing"));
    }
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    m_clock.advance(5s);
    ASSERT_TRUE(test::FakeService::waitUntil([&] { return uploads(QStringLiteral("corrupt")).size() == 2; }));
    ASSERT_TRUE(waitUntilSettled());
    for (const Case& c : cases) {
        const QString id = QString::fromLatin1(c.id);
        SCOPED_TRACE(c.id);
        ASSERT_EQ(uploads(id).size(), 2);
        EXPECT_EQ(manifest(id).syncState, State::serverProcessing);
        EXPECT_DOUBLE_EQ(manifest(id).durationSeconds, 1.5);
        // The old entry is moved and not deleted, even where it is a folder and not a file.
        EXPECT_TRUE(QFileInfo::exists(folder(id) + QStringLiteral("/manifest.json.corrupt")));
    }
    // Told once for each, not at every pass.
    ASSERT_EQ(m_notices.size(), int(std::size(cases)));
    EXPECT_TRUE(m_notices.first().first().toString().contains(QStringLiteral("could not be read")));
}
