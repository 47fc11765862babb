/*
 * Checks the WAV writer and reader against real files in a temporary folder, looking at the raw
 * header bytes as well as at what the two classes report. A test appends 16-bit PCM through the
 * writer, then either loads the file whole and picks header fields by offset, or opens it with the
 * reader. The header starts with a data size of zero and gets its real sizes at finalize, so what
 * a test sees depends on whether finalize has run. A file size limit stands in for a full disk,
 * and a recording crash backend shows what finalize reports.
 */
#include "Audio/AudioFileError.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/WavFileReader.h"
#include "AudioTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/RecordingCrashBackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vell;

namespace {

// A file that cannot be opened gives an empty array, so it shows up in a test as a wrong size.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WAV fields are little-endian whatever the host is. The offset is not checked: the caller must
// have at least offset + 4 bytes.
std::uint32_t u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + offset);
}

std::uint16_t u16At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + offset);
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override { m_crash = test::RecordingCrashBackend::install(); }
    void TearDown() override { test::RecordingCrashBackend::install(false); }
    QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

    // Deleted with its contents when the fixture is destroyed, after the writers and readers local
    // to the test body are gone.
    QTemporaryDir m_dir;
    std::shared_ptr<test::RecordingCrashBackend> m_crash;
};

} // namespace

TEST_F(WavFileTest, HeaderSaysNoDataUntilFinalizeAndCarriesTheFormat)
{
    AudioFileWriter writer(path("a.wav"), 16000, 1);
    auto header = readAll(path("a.wav"));
    // 44 bytes: 12 for the RIFF header, 24 for the fmt chunk (8 + 16) and 8 for the head of the
    // data chunk.
    ASSERT_EQ(header.size(), 44);
    EXPECT_EQ(header.left(4), "RIFF");
    EXPECT_EQ(header.mid(8, 8), "WAVEfmt ");
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 while there are no samples.
    EXPECT_EQ(u32At(header, 4), 36u);
    EXPECT_EQ(u32At(header, 16), 16u);
    // Format tag 1 is uncompressed PCM.
    EXPECT_EQ(u16At(header, 20), 1u);
    EXPECT_EQ(header.mid(36, 4), "data");
    EXPECT_EQ(u32At(header, 40), 0u);

    // One second: 16000 frames of one 2-byte sample.
    ASSERT_TRUE(writer.append(QByteArray(32000, '\x01')));
    header = readAll(path("a.wav"));
    EXPECT_EQ(u32At(header, 40), 0u) << "sizes are patched only by finalize";
    EXPECT_EQ(header.size(), 44 + 32000);

    writer.finalize();
    header = readAll(path("a.wav"));
    // 36 bytes of header after the size field plus 32000 of samples.
    EXPECT_EQ(u32At(header, 4), 32036u);
    EXPECT_EQ(u32At(header, 40), 32000u);
    // Byte rate, 16000 frames of 2 bytes; the field at 32 is the size of one frame.
    EXPECT_EQ(u32At(header, 28), 32000u);
    EXPECT_EQ(u16At(header, 32), 2u);
    EXPECT_DOUBLE_EQ(writer.durationSeconds(), 1.0);
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(path("a.wav")).constData(), &info), 0);
    // The mask drops the file type bits. The recording may be read and written by its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(WavFileTest, StereoByteRateAndDuration)
{
    AudioFileWriter writer(path("s.wav"), 16000, 2);
    // Again one second, since a stereo frame takes 4 bytes: 16000 * 4 = 64000.
    ASSERT_TRUE(writer.append(QByteArray(64000, '\0')));
    writer.finalize();
    const auto header = readAll(path("s.wav"));
    EXPECT_EQ(u16At(header, 22), 2u);
    EXPECT_EQ(u32At(header, 28), 64000u);
    EXPECT_EQ(u16At(header, 32), 4u);
    EXPECT_DOUBLE_EQ(writer.durationSeconds(), 1.0);
}

TEST_F(WavFileTest, FinalizeIsIdempotentAndLeavesOneBreadcrumb)
{
    AudioFileWriter writer(path("e.wav"), 16000, 1);
    writer.finalize();
    writer.finalize();
    EXPECT_EQ(readAll(path("e.wav")).size(), 44);
    const auto crumbs = m_crash->breadcrumbs(QStringLiteral("audio"));
    // The second finalize must add neither bytes to the file nor a breadcrumb of its own.
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0].message, "audio file finalized");
    EXPECT_EQ(crumbs[0].data->value("duration").toDouble(), 0.0);
    EXPECT_EQ(crumbs[0].data->value("bytes").toLongLong(), 0);
    EXPECT_EQ(crumbs[0].data->value("hadWriteFailure").toBool(), false);

    EXPECT_FALSE(writer.append(QByteArray(10, 'x'))) << "nothing lands after finalize";
    EXPECT_EQ(readAll(path("e.wav")).size(), 44);
}

TEST_F(WavFileTest, FullDiskKeepsWhatLandedAndRefusesTheRest)
{
    AudioFileWriter writer(path("full.wav"), 16000, 1);
    {
        // Room for the header and 1000 bytes of samples. The first append takes 800, so the second
        // can place just 200 of its 800 bytes before the write fails.
        test::FileSizeLimit limit(44 + 1000);
        EXPECT_TRUE(writer.append(QByteArray(800, '\x02')));
        EXPECT_FALSE(writer.append(QByteArray(800, '\x03')));
        EXPECT_TRUE(writer.hasWriteFailure());
        EXPECT_EQ(writer.totalBytesWritten(), 1000) << "the 200 bytes that did land are counted";
    }
    // The limit went with the block above and there is room again, yet the append is refused: a
    // failure sticks to the writer.
    EXPECT_FALSE(writer.append(QByteArray(2, '\x04'))) << "after a failure nothing more is written";
    writer.finalize();

    const auto file = readAll(path("full.wav"));
    ASSERT_EQ(file.size(), 1044);
    // Finalize writes the size that really landed, so the header agrees with the file even after a
    // failed append.
    EXPECT_EQ(u32At(file, 40), 1000u);
    EXPECT_EQ(file.at(44), '\x02');
    // The bytes of the second append begin at 44 + 800 = 844 and run to the last byte of the file,
    // 1043.
    EXPECT_EQ(file.at(1043), '\x03');
    EXPECT_TRUE(m_crash->breadcrumbs(QStringLiteral("audio")).at(0).data->value("hadWriteFailure").toBool());

    WavFileReader reader(path("full.wav"));
    // 1000 bytes at 2 bytes per mono frame.
    EXPECT_EQ(reader.lengthInFrames(), 500);
}

TEST_F(WavFileTest, UncreatableFileThrowsAClearError)
{
    // A plain file where a folder is expected fails with ENOTDIR whatever the user's permissions,
    // so the expected error holds for root too.
    QFile blocker(path("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        AudioFileWriter writer(path("not-a-folder/recording.wav"), 16000, 1);
        FAIL() << "expected an error";
    } catch (const AudioFileError& error) {
        EXPECT_EQ(error.operation(), AudioFileError::Operation::create);
        EXPECT_EQ(error.systemError(), ENOTDIR);
        EXPECT_TRUE(error.localizedDescription().contains("recording.wav"));
    }
    // A sample rate of zero is refused with the same exception type as a failed open.
    EXPECT_THROW(AudioFileWriter(path("full-at-once.wav"), 0, 1), AudioFileError);
    {
        test::FileSizeLimit limit(10);
        EXPECT_THROW(AudioFileWriter(path("header.wav"), 16000, 1), AudioFileError)
            << "even the header cannot be written";
    }
}

TEST_F(WavFileTest, ReaderGivesBackTheSamplesAndRecoversUnfinishedFiles)
{
    // Channel 1 is channel 0 negated, so swapped channels would show. The ramp repeats every 100
    // frames and peaks at 99 / 200 = 0.495.
    const auto samples = test::makeBuffer(
        16000, 2, 1000, [](std::uint32_t c, std::uint32_t f) { return (c ? -1.0 : 1.0) * (f % 100) / 200.0; });
    // Frames interleaved as the file stores them: left then right, each a little-endian 16-bit
    // sample.
    QByteArray pcm;
    for (std::uint32_t f = 0; f < 1000; ++f) {
        for (std::uint32_t c = 0; c < 2; ++c) {
            char raw[2];
            qToLittleEndian<std::int16_t>(std::int16_t(samples.floatChannelData(c)[f] * 32767), raw);
            pcm.append(raw, 2);
        }
    }
    {
        AudioFileWriter writer(path("unfinished.wav"), 16000, 2);
        ASSERT_TRUE(writer.append(pcm));
        // Gone without finalize, as when the process ends mid-recording.
    }
    WavFileReader reader(path("unfinished.wav"));
    EXPECT_EQ(reader.sampleRate(), 16000.0);
    EXPECT_EQ(reader.channelCount(), 2u);
    EXPECT_EQ(reader.lengthInFrames(), 1000) << "the placeholder size is read as what is on disk";

    // Smaller than the file on purpose: 1000 frames come back as 600, then a short read of 400,
    // then 0 at the end.
    auto buffer = *PCMBuffer::allocate(reader.processingFormat(), 600);
    EXPECT_EQ(reader.read(buffer), 600u);
    EXPECT_EQ(reader.read(buffer), 400u);
    // The second read began at source frame 600, so index 99 is frame 699. The tolerance covers
    // the rounding to 16 bits.
    EXPECT_NEAR(buffer.floatChannelData(1)[99], -samples.floatChannelData(0)[699], 1e-3);
    EXPECT_EQ(reader.read(buffer), 0u);

    QFile bogus(path("bogus.wav"));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The file has a RIFF/WAVE start but no fmt chunk.
    bogus.write("RIFF\0\0\0\0WAVEjunk", 16);
    bogus.close();
    EXPECT_THROW(WavFileReader(path("bogus.wav")), AudioFileError);
    EXPECT_THROW(WavFileReader(path("missing.wav")), AudioFileError);
}
