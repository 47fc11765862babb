#include "Audio/AudioFileError.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/WavFileReader.h"
#include "Backup/WavHeaderRepair.h"
#include "SyncTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using State = RecordingBackupSyncState;

namespace {

using RecoveryTest = test::SyncTest;

std::uint32_t u32At(const QByteArray& bytes, int offset)
{
    std::uint32_t value = 0;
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
        AudioFileWriter writer(path, 16000, 2);
        writer.append(QByteArray(64002, '\x01')); // 16000 frames and half of one more
    }
    EXPECT_EQ(u32At(test::readBytes(path), 40), 0U);
    const WavHeaderRepair::Result repaired = WavHeaderRepair::repair(path);
    EXPECT_EQ(repaired.dataBytes, 64000);
    EXPECT_EQ(repaired.channels, 2);
    EXPECT_DOUBLE_EQ(repaired.durationSeconds, 1.0);
    const QByteArray header = test::readBytes(path).left(44);
    EXPECT_EQ(header, AudioFileWriter::makeWAVHeader(16000, 2, 64000));
    EXPECT_EQ(WavFileReader(path).lengthInFrames(), 16000);

    const QString stub = folder.filePath(QStringLiteral("stub.wav"));
    test::writeBytes(stub, QByteArray("RIFF", 4));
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
    EXPECT_EQ(u32At(wav, 40), 48000U);
    EXPECT_EQ(u32At(wav, 4), 48036U);
    const RecordingBackupManifest after = manifest(id);
    EXPECT_DOUBLE_EQ(after.durationSeconds, 1.5);
    EXPECT_EQ(after.syncState, State::serverProcessing);
    ASSERT_EQ(uploads(id).size(), 1);
    EXPECT_EQ(test::multipartParts(uploads(id).first()).at("client_duration_seconds"), "2");
    ASSERT_EQ(m_notices.size(), 1);
    EXPECT_TRUE(m_notices.first().first().toString().contains(QStringLiteral("recovered")));
}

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

TEST_F(RecoveryTest, OnlyTheFirstPassRecoversAndNeverWhatThisProcessRecords)
{
    const QString ours = QStringLiteral("ours");
    RecordingBackupStore::prepareBackupDirectory(ours);
    putWav(ours, 0.5, false);
    RecordingBackupStore::ensureManifest(ours);
    const QString unreadable = QStringLiteral("unreadable");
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

    // Ended without its save by this process: later passes leave it alone.
    RecordingBackupStore::removeBackup(unreadable);
    RecordingBackupStore::save(ours, {}, RecordingType::note, {}, 0.5, {});
    RecordingBackupStore::ensureManifest(ours);
    RecordingBackupStore::removeBackup(ours);
    const QString later = QStringLiteral("later");
    putWav(later, 0.5, false);
    putManifest(later, test::manifestJson(later, kInCapture));
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled());
    EXPECT_EQ(manifest(later).syncState, State::localRecording);
    EXPECT_TRUE(m_notices.isEmpty());
}
