/*
 * Checks the path from float samples to 16-bit PCM bytes and back. The scalar pcm16Sample is
 * pinned by a table of values first, and then acts as the reference for the vector kernels, which
 * must match it bit for bit at any tested length or alignment. Above the kernels, pcm16Data and
 * AudioEncoder are tested for byte layout and refused input, and AudioDecoder for the way back.
 * RealtimePCMEncoder comes last: it either passes a buffer through unchanged or converts its rate,
 * holding back a tail that flush() hands out.
 */
#include "Audio/AudioDecoder.h"
#include "Audio/AudioEncoder.h"
#include "Audio/PCM16.h"
#include "Audio/PCM16Kernels.h"
#include "Audio/RealtimePCMEncoder.h"
#include "AudioTestSupport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

using namespace vell;

namespace {

// The conversion's code paths this processor runs.
std::vector<pcm16kernels::Path> everyPath()
{
    using pcm16kernels::Path;
    // Best and baseline can be requested on any processor; the AVX paths are added only where the
    // processor reports them, since running an unsupported instruction would kill the test
    // process.
    std::vector<Path> paths = { Path::best, Path::baseline };
    if (pcm16kernels::avx2Available())
        paths.push_back(Path::avx2);
    if (pcm16kernels::avx512Available())
        paths.push_back(Path::avx512);
    return paths;
}

} // namespace

TEST(PCM16, SampleConversionTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rule is clamp to ±1, multiply by 32767 and truncate toward zero: 0.5 gives 16383.5 and
    // so 16383, 0.99999 gives 32766.67 and so 32766. The lowest result is -32767, not -32768, and
    // NaN counts as full positive scale.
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

// Every code path of the conversion gives, for every input, the value of the
// sample rule: the edge values, then random bit patterns (NaNs with payloads,
// infinities and denormals among them) over a length that leaves a remainder
// after every vector width.
TEST(PCM16, EveryCodePathGivesTheSampleRulesValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Values just inside and just outside ±1 catch a path that clamps with the wrong comparison,
    // and ±1/32767 sits where the result leaves zero.
    std::vector<float> input = { 0.0f, -0.0f, 1.0f, -1.0f, 1.0f - 1e-7f, -1.0f + 1e-7f, 1.0000001f, -1.0000001f, 0.5f,
        -0.5f, 1.0f / 32767, -1.0f / 32767, 0.99999f, -0.99999f, inf, -inf, std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::signaling_NaN(),
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
        std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 3.0f, -3.0f };
    // A fixed seed gives the same bit patterns on each run, so a failure can be repeated.
    std::mt19937 random(7);
    while (input.size() < 4099)
        input.push_back(std::bit_cast<float>(std::uint32_t(random())));
    // Random bits spread over all exponents, so few of them land between silence and full scale.
    // These draws fill that range and go slightly past it, bringing the total to 6099 samples,
    // which leaves 3 over after vectors of 8 or 16.
    for (int i = 0; i < 2000; ++i)
        input.push_back(std::uniform_real_distribution<float>(-1.2f, 1.2f)(random));

    std::vector<std::int16_t> expected;
    for (const float s : input)
        expected.push_back(pcm16Sample(s));

    using pcm16kernels::Path;
    const std::vector<Path> paths = everyPath();
    for (const Path path : paths) {
        std::vector<std::int16_t> out(input.size());
        pcm16kernels::convertRun(input.data(), out.data(), input.size(), path);
        EXPECT_EQ(out, expected) << "path " << int(path);

        // The first half of the input plays the left channel and the second half the right, so the
        // right sample of frame f is expected[frames + f]. With 3049 frames, one input sample
        // stays unused.
        const std::size_t frames = input.size() / 2;
        std::vector<std::int16_t> interleaved(2 * frames);
        pcm16kernels::interleaveStereo(input.data(), input.data() + frames, interleaved.data(), frames, path);
        for (std::size_t f = 0; f < frames; ++f) {
            ASSERT_EQ(interleaved[2 * f], expected[f]) << "path " << int(path) << " frame " << f;
            ASSERT_EQ(interleaved[2 * f + 1], expected[frames + f]) << "path " << int(path) << " frame " << f;
        }
    }
}

// The vector loops start at an aligned sample and finish with a partial
// vector: every start offset within a cache line and every short length give
// the rule's values, and nothing past the run is written.
TEST(PCM16, EveryStartOffsetAndLengthGivesTheSampleRulesValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Six special values repeat over the first 48 samples. Six is not a multiple of 8 or 16, so
    // the same value meets different vector lanes.
    std::vector<float> pattern = { 1.0f, std::numeric_limits<float>::quiet_NaN(), -inf, -1.0000001f, inf, -0.0f };
    std::mt19937 random(11);
    // Sixteen floats fill a 64-byte line, so offset k starts 4k bytes into it. The farthest read
    // ends at 15 + 240 = 255, inside the array.
    alignas(64) float input[256];
    for (std::size_t i = 0; i < std::size(input); ++i)
        input[i] = i < pattern.size() * 8 ? pattern[i % pattern.size()]
                                          : std::uniform_real_distribution<float>(-1.5f, 1.5f)(random);

    using pcm16kernels::Path;
    const std::vector<Path> paths = everyPath();
    constexpr std::int16_t untouched = 0x5a5a;
    for (const Path path : paths) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (std::size_t length : { 0, 1, 2, 7, 8, 15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 200, 240 }) {
                // The extra element is a sentinel behind the run; at length 0 it is the only
                // element, and must stay as it was.
                std::vector<std::int16_t> out(length + 1, untouched);
                pcm16kernels::convertRun(input + offset, out.data(), length, path);
                for (std::size_t i = 0; i < length; ++i)
                    ASSERT_EQ(out[i], pcm16Sample(input[offset + i]))
                        << "path " << int(path) << " offset " << offset << " length " << length << " sample " << i;
                ASSERT_EQ(out[length], untouched)
                    << "path " << int(path) << " offset " << offset << " length " << length;
            }
        }
    }
}
// Where the output starts matters as much as where the input does: every
// start of each within a 64-byte line, runs long enough for several vectors.
TEST(PCM16, EveryOutputOffsetGivesTheSampleRulesValuesAndWritesOnlyTheRun)
{
    std::mt19937 random(7);
    // The farthest input read ends at 15 + 383 = 398 of 400 samples, and the farthest output write
    // at 31 + 383 = 414 of 448, so widening the offsets or lengths below means enlarging these
    // arrays.
    alignas(64) float input[400];
    for (float& sample : input)
        sample = std::uniform_real_distribution<float>(-1.25f, 1.25f)(random);
    // Index 37 lies within every run below, even the one from offset 15 with length 63; index 101
    // is reached only by the longer ones.
    input[37] = std::numeric_limits<float>::quiet_NaN();
    input[101] = -std::numeric_limits<float>::infinity();
    constexpr std::int16_t untouched = 0x5a5a;
    for (const auto path : everyPath()) {
        for (std::size_t inOffset : { 0, 1, 4, 8, 12, 15 }) {
            for (std::size_t outOffset = 0; outOffset < 32; ++outOffset) {
                for (std::size_t length : { 63, 64, 65, 96, 127, 161, 320, 383 }) {
                    alignas(64) std::int16_t out[448];
                    std::fill(std::begin(out), std::end(out), untouched);
                    pcm16kernels::convertRun(input + inOffset, out + outOffset, length, path);
                    // Scanning the whole array also catches writes before the run's start, which a
                    // single sentinel at the end would miss.
                    for (std::size_t i = 0; i < std::size(out); ++i) {
                        const bool inRun = i >= outOffset && i < outOffset + length;
                        ASSERT_EQ(out[i], inRun ? pcm16Sample(input[inOffset + i - outOffset]) : untouched)
                            << "path " << int(path) << " input at " << inOffset << " output at " << outOffset
                            << " length " << length << " word " << i;
                    }
                }
            }
        }
    }
}

TEST(PCM16, BytesAreLittleEndianWithChannelsInterleavedFrameByFrame)
{
    // The right channel mirrors the left, so swapped channels show up as swapped signs.
    const auto stereo = test::makeBuffer(
        16000, 2, 3, [](std::uint32_t c, std::uint32_t f) { return (c == 0 ? 1 : -1) * 0.001 * (f + 1); });
    const auto bytes = pcm16Data(stereo);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), 12);
    // L0 R0 L1 R1 L2 R2: 32, -32, 65, -65, 98, -98 (truncated toward zero).
    const int expected[] = { 32, -32, 65, -65, 98, -98 };
    for (int i = 0; i < 6; ++i) {
        // The casts to std::uint8_t matter: where char is signed, a low byte of 0x80 or more would
        // sign-extend and overwrite the high byte in the OR.
        const auto value = std::int16_t(std::uint8_t(bytes->at(2 * i)) | (std::uint8_t(bytes->at(2 * i + 1)) << 8));
        EXPECT_EQ(value, expected[i]) << i;
    }
    const auto extremes = pcm16Data(test::makeBuffer(16000, 1, 3, [](auto, std::uint32_t f) {
        return f == 0 ? 1.0 : f == 1 ? std::numeric_limits<double>::quiet_NaN() : -1.0;
    }));
    // Low byte first, ff7f is 32767, for both 1.0 and NaN, and 0180 is 0x8001, which is -32767.
    EXPECT_EQ(*extremes, QByteArray::fromHex("ff7fff7f0180"));

    const auto three
        = test::makeBuffer(16000, 3, 5, [](std::uint32_t c, std::uint32_t f) { return 0.3 * c - 0.1 * f; });
    const auto threeBytes = pcm16Data(three);
    ASSERT_TRUE(threeBytes);
    ASSERT_EQ(threeBytes->size(), 30);
    for (std::uint32_t f = 0; f < 5; ++f) {
        for (std::uint32_t c = 0; c < 3; ++c) {
            // Frame 2, channel 1 is sample 7, stored in bytes 14 and 15.
            const int i = int(f * 3 + c);
            const auto value
                = std::int16_t(std::uint8_t(threeBytes->at(2 * i)) | (std::uint8_t(threeBytes->at(2 * i + 1)) << 8));
            EXPECT_EQ(value, pcm16Sample(three.floatChannelData(c)[f])) << f << "/" << c;
        }
    }
}

TEST(PCM16, NothingForEmptyOrIntegerBuffers)
{
    EXPECT_FALSE(pcm16Data(test::sineBuffer(16000, 1, 0, 440)));
    auto ints = *PCMBuffer::allocate(*AudioFormat::make(SampleFormat::int16, 16000, 1, false), 4);
    // With four frames set, the buffer is refused for its integer format and not for being empty.
    ints.setFrameLength(4);
    EXPECT_FALSE(pcm16Data(ints));
    EXPECT_FALSE(AudioEncoder(16000, 1, 24000).encode(ints));
    EXPECT_EQ(AudioEncoder(16000, 1, 24000).encode(test::sineBuffer(16000, 1, 5, 440))->size(), 10);
}

TEST(AudioDecoder, ReadsWholeSamplesBackIntoChannelZero)
{
    // The scale is 32767 in this direction too, so 32767 and -32767 come back as exactly 1.0 and
    // -1.0.
    const auto buffer = AudioDecoder(16000, 1).decode(QByteArray::fromHex("ff7f0180aa"));
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->frameLength(), 2u) << "a trailing odd byte is ignored";
    EXPECT_FLOAT_EQ(buffer->floatChannelData(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(buffer->floatChannelData(0)[1], -1.0f);
    // The same four bytes read as stereo make one frame, with the second sample in channel 1.
    const auto stereo = AudioDecoder(16000, 2).decode(QByteArray::fromHex("ff7f0180"));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->frameLength(), 1u);
    EXPECT_FLOAT_EQ(stereo->floatChannelData(1)[0], -1.0f);
    // A sample rate of zero yields no buffer, even though the bytes hold whole samples.
    EXPECT_FALSE(AudioDecoder(0, 1).decode(QByteArray(4, 0)));
}

TEST(RealtimePCMEncoder, PassthroughRules)
{
    RealtimePCMEncoder mono(16000, 1);
    // Within 0.5 Hz and mono: encoded as it is.
    const auto near = test::sineBuffer(16000.4, 1, 1600, 440);
    // Equality with a direct pcm16Data call shows that no resampling took place.
    EXPECT_EQ(*mono.encode(near), *pcm16Data(near));
    const auto edge = test::sineBuffer(16000.5, 1, 1600, 440);
    EXPECT_EQ(*mono.encode(edge), *pcm16Data(edge)) << "exactly 0.5 Hz off still passes";

    // 48 kHz mono is converted: a third of the frames come out over a run,
    // less what the converter still holds (under 64 ms).
    qsizetype bytes = 0;
    // The last argument continues the sine where the previous buffer ended. In total 30 × 4800 =
    // 144000 frames go in, three seconds, which is 48000 frames at 16 kHz; bytes / 2 counts them,
    // as mono samples take two bytes.
    for (int i = 0; i < 30; ++i) {
        const auto encoded = mono.encode(test::sineBuffer(48000, 1, 4800, 440, std::uint64_t(i) * 4800));
        ASSERT_TRUE(encoded);
        bytes += encoded->size();
    }
    EXPECT_LE(bytes / 2, 48000);
    EXPECT_GT(bytes / 2, 48000 - 1024);
    // At stop the held-back tail goes out too: the whole three seconds.
    const auto tail = mono.flush();
    ASSERT_TRUE(tail);
    EXPECT_NEAR(double(bytes + tail->size()) / 2, 48000, 1);
    EXPECT_FALSE(mono.flush()) << "nothing is left the second time";

    // A two-channel session takes buffers unchanged, whatever their format.
    RealtimePCMEncoder stereo(16000, 2);
    // The 48 kHz input keeps its 480 frames: a two-channel session does no rate conversion, even
    // to its own 16 kHz.
    const auto input = test::sineBuffer(48000, 2, 480, 440);
    EXPECT_EQ(*stereo.encode(input), *pcm16Data(input));
}

TEST(RealtimePCMEncoder, AConverterStillFillingGivesNoneNeverEmptyBytes)
{
    RealtimePCMEncoder mono(16000, 1);
    // 2 ms buffers: the first ones only fill the converter's delay.
    const auto first = mono.encode(test::sineBuffer(48000, 1, 96, 440));
    EXPECT_FALSE(first) << "got " << first.value_or(QByteArray()).size() << " bytes";
    qsizetype bytes = 0;
    for (std::uint64_t i = 1; i < 500; ++i) {
        // No value means the converter kept the audio for a later call, so such calls are skipped
        // and not counted as a failure.
        if (const auto encoded = mono.encode(test::sineBuffer(48000, 1, 96, 440, i * 96))) {
            EXPECT_FALSE(encoded->isEmpty());
            bytes += encoded->size();
        }
    }
    const auto tail = mono.flush();
    ASSERT_TRUE(tail);
    // Each 96-frame buffer is worth 32 frames at 16 kHz, and the first one, sent before the loop,
    // counts among the 500.
    EXPECT_NEAR(double(bytes + tail->size()) / 2, 500 * 32, 1) << "one second, none of it lost";

    // Nothing was converted: nothing to hand on.
    RealtimePCMEncoder passthrough(16000, 1);
    // A passed-through buffer leaves nothing behind, so flush() has no tail to give.
    ASSERT_TRUE(passthrough.encode(test::sineBuffer(16000, 1, 160, 440)));
    EXPECT_FALSE(passthrough.flush());
}

TEST(RealtimePCMEncoder, FormatMatchingNeedsARememberedFormatAndLessThanHalfAHertz)
{
    const auto format = *AudioFormat::planarFloat(48000, 1);
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(std::nullopt, format));
    EXPECT_TRUE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::planarFloat(48000.4, 1)));
    // The limit is strict here: exactly 0.5 Hz apart is a mismatch, whereas the passthrough check
    // above accepts that distance.
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::planarFloat(48000.5, 1)));
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::planarFloat(48000, 2)));
    // Interleaving alone breaks the match, even in mono, where both layouts order the samples
    // alike.
    EXPECT_FALSE(RealtimePCMEncoder::formatMatches(format, *AudioFormat::make(SampleFormat::float32, 48000, 1, true)));
}
