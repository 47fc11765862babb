/*
 * Runs one dual recording from start to upload on a real sound server, with a fake transcription
 * provider and a fake web service at the far ends. It then compares three forms of the same audio:
 * the backup's WAV file, the bytes the provider received, and the AAC copy that the sync uploads.
 * The order matters: the recorder must be idle before the file is read, and the finished backup is
 * the input of the sync step.
 */
#include "Backup/PendingRecordingNotifier.h"
#include "Backup/PendingRecordingSyncCoordinator.h"
#include "Backup/SyncTestSupport.h"
#include "Platform/PulseDeviceBackend.h"
#include "Recording/RecorderFixture.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QtEndian>
#include <cmath>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;

namespace {

class RecorderEndToEndTest : public test::RecorderFixture { };

// Largest magnitude among 16-bit little-endian samples, or 0 for empty input. The loop condition
// leaves out an odd last byte, and converting to double before abs lets -32768 become 32768
// without overflow.
double peak(const QByteArray& pcm)
{
    double most = 0;
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        most = std::max(most, std::abs(double(qFromLittleEndian<qint16>(pcm.constData() + i))));
    return most;
}

} // namespace

// Speech into the microphone, a tone into the speakers: a dual recording on
// the real sound server streams what it writes, and its backup holds exactly that.
TEST_F(RecorderEndToEndTest, ADualRecordingOnTheSoundServerWritesWhatItStreams)
{
    if (test::SoundServer::name().isEmpty())
        GTEST_SKIP() << "no test sound server";
    const QString speech = test::TonePlayer::writeSpeechWav(dir.path(), QStringLiteral("the quick brown fox"));
    const QString tone = test::TonePlayer::writeToneWav(dir.path(), 440, 0.5, 1.5);
    ASSERT_FALSE(speech.isEmpty());
    realAudio = std::make_shared<PulseDeviceBackend>();
    // A sound server delivers audio in real time, so the recorder cannot run on a clock that the
    // test advances by hand.
    realClock = true;
    make();
    test::awaitTask(recorder->startRecording(client, RecordingType::meeting, RecordingInputSource::dual, {}));
    ASSERT_EQ(state.phase(), RecordingPhase::recording) << state.error().value_or(QString()).toStdString();
    EXPECT_EQ(state.recordingInputSource(), RecordingInputSource::dual);
    EXPECT_TRUE(state.hasSystemAudio());
    // Both sources end up in one channel. At 16000 samples a second and 2 bytes each, that makes
    // 32000 bytes a second, the figure behind the size checks below.
    EXPECT_EQ(state.transcriptionChannelCount(), 1);
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));

    EXPECT_TRUE(test::TonePlayer::play(QStringLiteral("vell_mic_feed"), speech));
    EXPECT_TRUE(test::TonePlayer::play(QStringLiteral("vell_speakers"), tone));
    // The transcript is scripted here and does not depend on what the played speech sounds like.
    provider.sendResult(QStringLiteral("the quick brown fox"), true, false, 0, 1.2);
    ASSERT_TRUE(test::FakeService::waitUntil(
        [&] { return state.currentTranscript().contains(QStringLiteral("the quick brown fox")); }));
    test::awaitTask(recorder->stopRecording(), 20000);
    ASSERT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_FALSE(state.error());

    const QString folder = backupFolder(QStringLiteral("rec-1"));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/manifest.json")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/segments.json")));
    QFile wav(RecordingBackupStore::audioFileURL(QStringLiteral("rec-1")));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_GT(bytes.size(), 44 + 32000 * 2); // more than two seconds
    // In the 44-byte WAV header, offset 40 holds the data size, 24 the sample rate and 22 the
    // channel count. The size is only right if the header was updated after the last samples were
    // written.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 40), quint32(bytes.size() - 44));
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 24), 16000U);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 22), 1U);
    const QByteArray samples = bytes.mid(44);
    // A file of the right length could still be silent; this shows that sound reached it.
    EXPECT_GT(peak(samples), 3000.0);

    // What the provider received is the file's audio, then at most the final padding.
    const QByteArray streamed = provider.allAudio();
    ASSERT_GE(streamed.size(), samples.size());
    EXPECT_TRUE(streamed.startsWith(samples));
    const QByteArray padding = streamed.mid(samples.size());
    // 640 bytes are 320 samples, or 20 ms. The next check wants them all zero, and an empty
    // padding passes too.
    EXPECT_LE(padding.size(), 640);
    EXPECT_EQ(padding, QByteArray(padding.size(), '\0'));

    const auto manifest = RecordingBackupStore::loadManifest(QStringLiteral("rec-1"));
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->hasAudioFile);
    EXPECT_GE(manifest->durationSeconds, 2);
    EXPECT_EQ(recorderBackups.syncs, 1);

    // The sync step uploads the AAC copy it made of that file; the service
    // answers that it is processing, so the backup and its copy stay.
    service.on("POST", QStringLiteral("/api/recordings/rec-1/upload"))
        .reply(200, test::detailJson(QStringLiteral("rec-1"), "processing"));
    PendingRecordingNotifier notifier;
    PendingRecordingSyncCoordinator coordinator(Clock::system(), *defaults, notifier);
    EXPECT_FALSE(
        test::awaitTask(coordinator.syncBackup(RecordingBackupStore::backup(QStringLiteral("rec-1")), &client), 30000));
    const QList<test::RecordedRequest> uploads
        = service.requests("POST", QStringLiteral("/api/recordings/rec-1/upload"));
    ASSERT_EQ(uploads.size(), 1);
    const QString m4a = RecordingBackupStore::backup(QStringLiteral("rec-1")).compressedAudioFileURL();
    QFile compressed(m4a);
    ASSERT_TRUE(compressed.open(QIODevice::ReadOnly));
    const QByteArray uploaded = test::multipartParts(uploads.first()).at("file");
    // Checked before the comparison, because two empty arrays would also be equal.
    EXPECT_GT(uploaded.size(), 1000);
    EXPECT_EQ(uploaded, compressed.readAll());
    const QJsonObject probe = test::probeAudio(m4a);
    EXPECT_EQ(probe.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(probe.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
    EXPECT_EQ(probe.value(QStringLiteral("channels")).toInt(), 1);
    // Bytes divided by 32000 give seconds: 96000 bytes would be 3.0 s. The tolerance is there
    // because AAC codes whole frames of typically 1024 samples, 64 ms at this rate, and can add
    // padding.
    EXPECT_NEAR(
        probe.value(QStringLiteral("format_duration")).toString().toDouble(), double(samples.size()) / 32000.0, 0.2);
}
