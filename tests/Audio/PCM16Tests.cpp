#include "Audio/AudioDecoder.h"
#include "Audio/AudioEncoder.h"
#include "Audio/PCM16.h"
#include "Audio/RealtimePCMEncoder.h"
#include "AudioTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vell;

TEST(PCM16, SampleConversionTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in;
        int out;
    } table[] = {
        { 1.0f, 32767 },
        { 1.5f, 32767 },
        { nan, 32767 },
        { std::numeric_limits<float>::infinity(), 32767 },
        { -1.0f, -32767 },
        { -3.0f, -32767 },
        { -std::numeric_limits<float>::infinity(), -32767 },
        { 0.5f, 16383 },
        { -0.5f, -16383 },
        { 0.99999f, 32766 },
        { 0.0f, 0 },
        { -0.00001f, 0 },
    };
    for (const auto& row : table)
        EXPECT_EQ(pcm16Sample(row.in), row.out) << row.in;
}

TEST(PCM16, BytesAreLittleEndianWithChannelsInterleavedFrameByFrame)
{
    const auto stereo = test::makeBuffer(
        16000, 2, 3, [](std::uint32_t c, std::uint32_t f) { return (c == 0 ? 1 : -1) * 0.001 * (f + 1); });
    const auto bytes = pcm16Data(stereo);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 12);
    // L0 R0 L1 R1 L2 R2: 32, -32, 65, -65, 98, -98 (truncated toward zero).
    const int expected[] = { 32, -32, 65, -65, 98, -98 };
    for (int i = 0; i < 6; ++i) {
        const auto value = std::int16_t(std::uint8_t(bytes->at(2 * i)) | (std::uint8_t(bytes->at(2 * i + 1)) << 8));
        EXPECT_EQ(value, expected[i]) << i;
    }
    const auto extremes = pcm16Data(test::makeBuffer(16000, 1, 3, [](auto, std::uint32_t f) {
        return f == 0 ? 1.0 : f == 1 ? std::numeric_limits<double>::quiet_NaN() : -1.0;
    }));
    EXPECT_EQ(*extremes, QByteArray::fromHex("ff7fff7f0180"));
}

TEST(PCM16, NothingForEmptyOrIntegerBuffers)
{
    EXPECT_FALSE(pcm16Data(test::sineBuffer(16000, 1, 0, 440)));
    auto ints = *PCMBuffer::allocate(*AudioFormat::make(SampleFormat::int16, 16000, 1, false), 4);
    ints.setFrameLength(4);
    EXPECT_FALSE(pcm16Data(ints));
    EXPECT_FALSE(AudioEncoder(16000, 1, 24000).encode(ints));
    EXPECT_EQ(AudioEncoder(16000, 1, 24000).encode(test::sineBuffer(16000, 1, 5, 440))->size(), 10);
}

TEST(AudioDecoder, ReadsWholeSamplesBackIntoChannelZero)
{
    const auto buffer = AudioDecoder(16000, 1).decode(QByteArray::fromHex("ff7f0180aa"));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 2u) << "a trailing odd byte is ignored";
    EXPECT_FLOAT_EQ(buffer->floatChannelData(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(buffer->floatChannelData(0)[1], -1.0f);
    const auto stereo = AudioDecoder(16000, 2).decode(QByteArray::fromHex("ff7f0180"));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frameLength(), 1u);
    EXPECT_FLOAT_EQ(stereo->floatChannelData(1)[0], -1.0f);
    EXPECT_FALSE(AudioDecoder(0, 1).decode(QByteArray(4, 0)));
}

TEST(RealtimePCMEncoder, PassthroughRules)
{
    RealtimePCMEncoder mono(16000, 1);
    // Within 0.5 Hz and mono: encoded as it is.
    const auto near = test::sineBuffer(16000.4, 1, 1600, 440);
    EXPECT_EQ(*mono.encode(near), *pcm16Data(near));
    const auto edge = test::sineBuffer(16000.5, 1, 1600, 440);
    EXPECT_EQ(*mono.encode(edge), *pcm16Data(edge)) << "exactly 0.5 Hz off still passes";

    // 48 kHz mono is converted: a third of the frames come out over a run,
    // less what the converter still holds (under 64 ms).
    qsizetype bytes = 0;
    for (int i = 0; i < 30; ++i) {
        const auto encoded = mono.encode(test::sineBuffer(48000, 1, 4800, 440, std::uint64_t(i) * 4800));
        ASSERT_TRUE(encoded);
        bytes += encoded->size();
    }
    EXPECT_LE(bytes / 2, 48000);
    EXPECT_GT(bytes / 2, 48000 - 1024);

    // A two-channel session takes buffers unchanged, whatever their format.
    RealtimePCMEncoder stereo(16000, 2);
    const auto input = test::sineBuffer(48000, 2, 480, 440);
    EXPECT_EQ(*stereo.encode(input), *pcm16Data(input));
}

TEST(RealtimePCMEncoder, FormatMatchingNeedsARememberedFormatAndLessThanHalfAHertz)
{
    const auto format = *AudioFormat::planarFloat(48000, 1);
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(std::nullopt, format));
    EXPECT_TRUE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::planarFloat(48000.4, 1)));
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::planarFloat(48000.5, 1)));
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::planarFloat(48000, 2)));
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::make(SampleFormat::float32, 48000, 1, true)));
}
