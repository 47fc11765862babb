/*
 * Runs a separate recorder process on the backup folder and checks what is left on disk when it is
 * killed or cannot write any more. The helper class starts the child, splits its standard output
 * into lines and lets a test pump events until an awaited line or byte count appears. The first
 * test kills the child during capture, then has the coordinator in this process mend, upload and
 * finally remove the backup. The second lets the child run to its end and compares the messages it
 * printed with the folder it left.
 */
#include "Audio/AudioFileWriter.h"
#include "SyncTestSupport.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vell;
using namespace std::chrono_literals;
using State = RecordingBackupSyncState;

namespace {

// The recorder stand-in: captures or writes a backup and reports each append.
class RecorderChild final {
public:
    explicit RecorderChild(const QStringList& arguments)
    {
        // Standard error stays out of the stream that is parsed into lines, so a stray warning
        // cannot split a report.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The environment is read at this moment, so variables set in this process before the
        // construction reach the child.
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.start(QStringLiteral(VELLDESK_BACKUP_RECORDER_CHILD), arguments);
    }
    ~RecorderChild()
    {
        // A failed ASSERT leaves the test early with the child still running. It is killed and
        // reaped here so that it does not go on writing after the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    RecorderChild(const RecorderChild&) = delete;
    RecorderChild& operator=(const RecorderChild&) = delete;

    // Reads what has arrived; returns the lines so far.
    const QStringList& lines()
    {
        // Output arrives in chunks that may end inside a line. The unfinished tail stays in
        // m_buffer until its newline comes: "bytes 320" followed by "00\n" gives the one line
        // "bytes 32000".
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines << QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
        }
        return m_lines;
    }

    // The last byte count the child reported as written.
    qint64 reportedBytes()
    {
        // Later reports overwrite earlier ones, and 0 also stands for no report yet.
        qint64 bytes = 0;
        for (const QString& line : lines()) {
            if (line.startsWith(QLatin1String("bytes ")))
                bytes = line.mid(6).toLongLong();
        }
        return bytes;
    }

    // Waits in slices of about 20 ms, so both the child's output and this process's own events are
    // served. If the child ends early the condition is tried once more and the wait stops, without
    // using up the timeout. The result is the condition's, not the clock's.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs) {
            m_process.waitForReadyRead(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_process.state() == QProcess::NotRunning)
                return done();
        }
        return done();
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QStringList m_lines;
};

using KillRecoveryTest = test::SyncTest;

} // namespace

TEST_F(KillRecoveryTest, ARecordingKilledDuringCaptureReachesTheServiceWhole)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
        GTEST_SKIP() << "needs the test PulseAudio server (scripts/with-test-services)";
    QTemporaryDir scratch;
    const QString phrase = test::TonePlayer::writeSpeechWav(scratch.path(),
        QStringLiteral("The recorder keeps writing every second of this sentence to the disk, "
                       "so that nothing is lost when the process is killed."));
    ASSERT_FALSE(phrase.isEmpty());
    ASSERT_GT(test::TonePlayer::wavSeconds(phrase), 3.0);

    const QString id = QStringLiteral("killed-recording");
    RecorderChild child({ QStringLiteral("record"), id });
    // The player starts only after this line has come, so the phrase does not begin before the
    // capture.
    ASSERT_TRUE(child.waitUntil([&] { return child.lines().contains(QStringLiteral("started")); }, 15000))
        << child.lines().join(QLatin1Char('\n')).toStdString();
    QProcess player;
    player.start(QStringLiteral("paplay"),
        { QStringLiteral("--device=") + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), phrase });

    // Two seconds of 16 kHz mono, then the kill.
    ASSERT_TRUE(child.waitUntil([&] { return child.reportedBytes() >= 64000; }, 20000))
        << child.lines().join(QLatin1Char('\n')).toStdString();
    // A kill cannot be handled by the child, so it gets no chance to finish the WAV or to change
    // its manifest.
    child.process().kill();
    ASSERT_TRUE(child.process().waitForFinished(5000));
    player.kill();
    player.waitForFinished(5000);
    // Read again after the exit, to include reports that were still in the pipe at the kill.
    const qint64 reported = child.reportedBytes();
    EXPECT_EQ(manifest(id).syncState, State::localRecording);
    // 44 is the length of the WAV header. The file may hold more than was reported, as the kill
    // can fall between a write and its report.
    EXPECT_GE(QFileInfo(wavPath(id)).size() - 44, reported);

    // The next start.
    upload(id).reply(200, test::detailJson(id, "processing"));
    detail(id).reply(200, test::detailJson(id, "ready"));
    m_coordinator->requestSync(m_client.get());
    ASSERT_TRUE(waitUntilSettled(60000));
    ASSERT_TRUE(m_coordinator->isWaitingForRetry());

    const QByteArray wav = test::readBytes(wavPath(id));
    // An odd count would end in half a 16-bit sample, which is not counted: 64001 bytes after the
    // header give 64000.
    const qint64 dataBytes = wav.size() - 44 - (wav.size() - 44) % 2;
    EXPECT_GE(dataBytes, reported);
    EXPECT_EQ(wav.left(44), AudioFileWriter::makeWAVHeader(16000, 1, std::uint32_t(dataBytes)));
    // 16000 samples of two bytes make 32000 bytes a second, so 64000 bytes last 2.0 seconds.
    const double seconds = double(dataBytes) / 32000;
    EXPECT_DOUBLE_EQ(manifest(id).durationSeconds, seconds);

    ASSERT_EQ(uploads(id).size(), 1);
    const auto parts = test::multipartParts(uploads(id).first());
    EXPECT_EQ(parts.at("client_duration_seconds"),
        QByteArray::number(PendingRecordingSyncCoordinator::wholeSeconds(seconds)));
    const QString received = scratch.filePath(QStringLiteral("received.m4a"));
    test::writeBytes(received, parts.at("file"));
    const QJsonObject stream = test::probeAudio(received);
    EXPECT_EQ(stream.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(stream.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
    // The tolerance is one AAC frame of 1024 samples, 0.064 seconds at 16 kHz, because the encoder
    // works in whole frames.
    EXPECT_NEAR(stream.value(QStringLiteral("format_duration")).toString().toDouble(), seconds, 1024.0 / 16000);
    EXPECT_EQ(m_notices.size(), 1);

    // The service reports it ready at the next pass: the backup goes.
    m_clock.advance(5s);
    ASSERT_TRUE(waitUntilSettled(30000));
    EXPECT_FALSE(m_coordinator->isSyncing());
    EXPECT_FALSE(QFileInfo::exists(folder(id)));
    ASSERT_EQ(m_finished.size(), 1);
    EXPECT_EQ(m_finished.first().first().toString(), id);
}

// The failures are met inside the child, which must report them and still exit with 0. The
// manifest written when the recording started has to survive the later saves that fail.
TEST_F(KillRecoveryTest, AFullDiskIsAClearErrorAndLeavesTheManifestIntact)
{
    const QString id = QStringLiteral("full-disk");
    RecorderChild child({ QStringLiteral("fulldisk"), id, QStringLiteral("120") });
    ASSERT_TRUE(child.process().waitForFinished(20000));
    EXPECT_EQ(child.process().exitCode(), 0);
    const QStringList lines = child.lines();
    EXPECT_TRUE(lines.filter(QStringLiteral("append-failed")).size() == 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("save-failed The recording backup could not be saved (File too large).")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("mark-failed The recording backup could not be saved (File too large).")))
        << lines.join(u'\n').toStdString();

    // The manifest of the recording start, whole; no temporary file left.
    const RecordingBackupManifest kept = manifest(id);
    EXPECT_EQ(kept.syncState, State::localRecording);
    EXPECT_TRUE(kept.hasAudioFile);
    EXPECT_FALSE(kept.lastErrorMessage);
    // Hidden files are listed too, or a leftover temporary file with a leading dot would go
    // unseen. The list comes sorted by name, which fixes the order of the two expected entries.
    EXPECT_EQ(QDir(folder(id)).entryList(QDir::Files | QDir::Hidden),
        (QStringList { QStringLiteral("manifest.json"), QStringLiteral("recording.wav") }));
    EXPECT_LE(QFileInfo(wavPath(id)).size(), 120);
}
