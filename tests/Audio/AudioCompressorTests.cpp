/*
 * Encodes generated sine recordings to AAC and checks the copies with the ffprobe and ffmpeg
 * programs, so that an independent reader judges the container. The usual path is that
 * writeSineWav fills the fixture's temporary folder, the compressor writes a copy beside it, and
 * ffprobe reports codec, rate, channels and length. Other tests cover what stays on disk after a
 * failure, leftover partial files and file permissions. A last table checks the rule for uploading
 * a recording.
 */
#include "Audio/AudioCompressor.h"
#include "Audio/AudioFileError.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/CompressionError.h"
#include "Audio/PCM16.h"
#include "Audio/RecordingAudioUploadPolicy.h"
#include "AudioTestSupport.h"
#include "support/AwaitTask.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vell;

namespace {

// A WAV file of a 440 Hz sine, written the way recordings are.
void writeSineWav(const QString& path, int rate, int channels, double seconds)
{
    AudioFileWriter writer(path, rate, channels);
    // Written in blocks of 2560 frames, the last cut to what is left: 10 s at 16000 Hz is 160000
    // frames, so 62 full blocks and one of 1280. The offset passed along tells where each block
    // starts in the whole signal.
    const auto total = std::uint64_t(rate * seconds);
    for (std::uint64_t offset = 0; offset < total; offset += 2560) {
        const auto frames = std::uint32_t(std::min<std::uint64_t>(2560, total - offset));
        writer.append(*pcm16Data(test::sineBuffer(rate, std::uint32_t(channels), frames, 440, offset)));
    }
    writer.finalize();
}

struct Probe {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
};

std::optional<Probe> ffprobe(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-select_streams", "a:0", "-show_entries",
            "stream=codec_name,sample_rate,channels:format=duration", "-of", "json", path });
    // waitForFinished also returns false when the program cannot be started, so a missing, slow or
    // failing ffprobe gives no value.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    const auto json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    // at(0) on an empty array gives an undefined value, so a file with no audio stream yields an
    // empty codec with rate and channels 0.
    const auto stream = json["streams"].toArray().at(0).toObject();
    // ffprobe prints sample_rate and duration as JSON strings but channels as a number, hence the
    // different conversions.
    return Probe { stream["codec_name"].toString(), stream["sample_rate"].toString().toInt(),
        stream["channels"].toInt(), json["format"].toObject()["duration"].toString().toDouble() };
}

// GoogleTest builds a new fixture for each test, so files of one test never meet those of another.
// A skip in SetUp keeps the test body from running.
class AudioCompressorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            GTEST_SKIP() << "ffprobe is not installed";
    }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(AudioCompressorTest, TenSecondsOfMonoBecomeAacAtTheSameRateAndLength)
{
    writeSineWav(path("recording.wav"), 16000, 1, 10.0);
    const auto result = AudioCompressor::compress(path("recording.wav"), path("recording.m4a"), 48000);
    EXPECT_EQ(result.filePath, path("recording.m4a"));
    EXPECT_DOUBLE_EQ(result.durationSeconds, 10.0);
    EXPECT_EQ(result.byteCount, QFileInfo(path("recording.m4a")).size());
    // 48000 bit/s for 10 s is 60000 bytes; the bounds leave room for the container and for the
    // encoder's rate control. The source holds 320000 bytes of samples.
    EXPECT_GT(result.byteCount, 40000);
    EXPECT_LT(result.byteCount, 100000) << "about 48 kbit/s";
    EXPECT_FALSE(QFileInfo::exists(path("recording.partial.m4a")));

    const auto probe = ffprobe(path("recording.m4a"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->codec, "aac");
    EXPECT_EQ(probe->sampleRate, 16000);
    EXPECT_EQ(probe->channels, 1);
    EXPECT_NEAR(probe->duration, 10.0, 1024.0 / 16000) << "within one AAC frame";
}

TEST_F(AudioCompressorTest, StereoInTheBackgroundReplacesAnExistingTarget)
{
    writeSineWav(path("stereo.wav"), 16000, 2, 1.5);
    QFile old(path("out.m4a"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("stale copy");
    // Closed before the compressor runs, so the old bytes are on disk and not in QFile's buffer.
    old.close();

    const auto result
        = test::awaitTask(AudioCompressor::compressInBackground(path("stereo.wav"), path("out.m4a"), 48000));
    EXPECT_EQ(result.byteCount, QFileInfo(path("out.m4a")).size());
    const auto probe = ffprobe(path("out.m4a"));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->channels, 2);
    EXPECT_NEAR(probe->duration, 1.5, 1024.0 / 16000);
}

TEST_F(AudioCompressorTest, EmptySourceFailsWithoutTouchingTheTarget)
{
    // Finalizing without a single append gives a source that exists but holds no frames.
    AudioFileWriter(path("empty.wav"), 16000, 1).finalize();
    QFile target(path("keep.m4a"));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("previous");
    target.close();
    try {
        AudioCompressor::compress(path("empty.wav"), path("keep.m4a"), 48000);
        FAIL() << "expected emptySource";
    } catch (const CompressionError& error) {
        EXPECT_EQ(error, CompressionError(CompressionError::Kind::emptySource));
    }
    // Eight bytes is the length of "previous": the old target must survive the failed run.
    EXPECT_EQ(QFileInfo(path("keep.m4a")).size(), 8);

    EXPECT_THROW(test::awaitTask(AudioCompressor::compressInBackground(path("missing.wav"), path("x.m4a"), 48000)),
        AudioFileError)
        << "errors cross the worker";
    EXPECT_FALSE(QFileInfo::exists(path("x.m4a")));
}

TEST_F(AudioCompressorTest, FailedWriteLeavesNoPartialFileBehind)
{
    writeSineWav(path("r.wav"), 16000, 1, 1.0);
    // The target's folder is a file: nothing can be created there.
    EXPECT_THROW(AudioCompressor::compress(path("r.wav"), path("r.wav/copy.m4a"), 48000), vell::Error);
    EXPECT_FALSE(QFileInfo::exists(path("r.wav/copy.partial.m4a")));
}

TEST_F(AudioCompressorTest, APartialLeftByAKilledEncoderIsReplacedAndEveryCopyIsOwnerOnly)
{
    writeSineWav(path("r.wav"), 16000, 1, 0.5);
    // What a killed encoder leaves: a readable half file under the partial name.
    QFile stale(path("r.partial.m4a"));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray(4096, 'x'));
    stale.close();
    // Readable by others on purpose: writing into the old file would carry this mode over to the
    // finished copy.
    ASSERT_TRUE(stale.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

    // With the umask at 0 nothing is masked off, so mode 0600 must come from the compressor
    // itself. The mask belongs to the whole process and is put back after the call.
    const mode_t previous = ::umask(0);
    const auto result = AudioCompressor::compress(path("r.wav"), path("r.m4a"), 48000);
    ::umask(previous);
    EXPECT_FALSE(QFileInfo::exists(path("r.partial.m4a")));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path("r.m4a")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    EXPECT_TRUE(ffprobe(result.filePath)) << "the copy is whole, not the stale bytes";

    // A symbolic link under the partial name is never followed.
    const QString outside = path("outside.txt");
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, path("s.partial.m4a")));
    AudioCompressor::compress(path("r.wav"), path("s.m4a"), 48000);
    // The linked file was created empty, so any byte in it would have been written through the
    // link.
    EXPECT_EQ(QFileInfo(outside).size(), 0);
}

// What ffprobe reads of every packet: timing, size and a hash of the bytes.
static QByteArray packetList(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-show_data_hash", "MD5", "-show_entries", "packet=pts,dts,duration,size,data_hash", "-of",
            "csv", path });
    // A failure gives an empty list, and two failures would compare equal; the packet count in the
    // test below rules that out.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

TEST_F(AudioCompressorTest, ALongCopyIsIndexedAsFFmpegsOwnMuxerIndexesTheSamePackets)
{
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    // 75.3 s of stereo: many chunks, the last one short, a short last packet.
    writeSineWav(path("long.wav"), 16000, 2, 75.3);
    const auto result = AudioCompressor::compress(path("long.wav"), path("long.m4a"), 48000);
    const auto probe = ffprobe(result.filePath);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->channels, 2);
    // Much tighter than one packet of 0.064 s: counting the priming and the padded end would give
    // 1178 * 1024 / 16000 = 75.392 s.
    EXPECT_NEAR(probe->duration, 75.3, 1e-3) << "the encoder's priming is edited out";

    // FFmpeg's mov muxer, copying the same packets, must index them alike:
    // the same times, sizes and bytes.
    QProcess remux;
    // "-c copy" passes the packets on without encoding them again, so the comparison is about the
    // container and not the codec.
    remux.start(QStringLiteral("ffmpeg"),
        { "-nostdin", "-v", "error", "-y", "-i", result.filePath, "-c", "copy", path("remuxed.m4a") });
    ASSERT_TRUE(remux.waitForFinished(60000));
    ASSERT_EQ(remux.exitCode(), 0) << remux.readAllStandardError().toStdString();
    const QByteArray ours = packetList(result.filePath);
    // 75.3 s is 1204800 frames, or 1176.56 packets of 1024, rounded up to 1177; one priming packet
    // makes 1178.
    EXPECT_EQ(ours.count("packet,"), 1178) << "75.3 s in 1024-frame packets, and the priming";
    EXPECT_EQ(ours, packetList(path("remuxed.m4a")));

    QProcess decode;
    // At "-v error" ffmpeg prints errors only. The empty output is tested besides the exit code
    // because ffmpeg can go on past a bad packet and still exit with 0.
    decode.start(QStringLiteral("ffmpeg"), { "-nostdin", "-v", "error", "-i", result.filePath, "-f", "null", "-" });
    ASSERT_TRUE(decode.waitForFinished(60000));
    EXPECT_EQ(decode.exitCode(), 0);
    EXPECT_TRUE(decode.readAllStandardError().isEmpty()) << "every packet decodes";
}

// The limit is inclusive: 0.1 s is enough and 0.099 s is not. An unknown duration refuses the
// upload even with bytes present, and a zero or negative byte count refuses it even for a long
// recording.
TEST(RecordingAudioUploadPolicy, NeedsBytesAndATenthOfASecond)
{
    const struct {
        std::optional<double> duration;
        std::int64_t bytes;
        bool upload;
    } table[] = {
        { 0.1, 3200, true },
        { 0.099, 3200, false },
        { 5.0, 0, false },
        { std::nullopt, 3200, false },
        { 12.0, -1, false },
    };
    for (const auto& row : table)
        EXPECT_EQ(RecordingAudioUploadPolicy::shouldUpload(row.duration, row.bytes), row.upload)
            << row.duration.value_or(-1) << " " << row.bytes;
}
