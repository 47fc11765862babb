/*
 * Checks that audio converted in small pieces comes out as one continuous signal of the right
 * length, with little delay. A PCMResampler keeps filter state between resample() calls, so the
 * full output is what those calls return plus the tail from flush(). CaptureAudioProcessor builds
 * on it: it copies buffers already in the target format, resamples others, changes converters when
 * the input format changes, and counts what happened. Its last audio likewise comes from drain().
 */
#include "Audio/CaptureAudioProcessor.h"
#include "Audio/PCMResampler.h"
#include "AudioTestSupport.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace vell;

namespace {

// Feeds `total` frames of a 440 Hz sine through `resampler` in buffers of the
// given sizes (cycled), flushes, and returns every output sample of channel 0.
std::vector<float> convertInPieces(PCMResampler& resampler, double rate, std::uint32_t channels, std::uint64_t total,
    const std::vector<std::uint32_t>& sizes)
{
    std::vector<float> out;
    std::uint64_t offset = 0;
    for (std::size_t i = 0; offset < total; ++i) {
        // The last piece is cut to what is left. The minimum is taken in 64 bits, so a long total
        // is not truncated before the comparison.
        const auto frames = std::uint32_t(std::min<std::uint64_t>(sizes[i % sizes.size()], total - offset));
        // Passing the offset makes the sine continue where the previous buffer stopped; restarting
        // it would put jumps into the input itself.
        const auto result = resampler.resample(test::sineBuffer(rate, channels, frames, 440, offset));
        EXPECT_TRUE(result);
        // EXPECT_TRUE records a failure but does not leave the function, so the result is checked
        // again before it is used.
        if (result) {
            const auto samples = test::channelSamples(*result);
            out.insert(out.end(), samples.begin(), samples.end());
        }
        offset += frames;
    }
    // The filter still holds the end of the signal, and without the flush the total would come out
    // short.
    const auto tail = resampler.flush();
    EXPECT_TRUE(tail);
    const auto samples = test::channelSamples(*tail);
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

} // namespace

TEST(PCMResampler, SmallBuffersJoinExactlyLikeOneConversionWithExactLength)
{
    const auto source = *AudioFormat::planarFloat(48000, 2);
    const std::uint64_t frames = 48000 * 2; // 2 s
    // Two resamplers are needed because each carries the state of its own stream.
    auto whole = PCMResampler::create(source, 1, 16000);
    auto pieces = PCMResampler::create(source, 1, 16000);
    ASSERT_TRUE(whole && pieces);

    const auto reference = convertInPieces(*whole, 48000, 2, frames, { std::uint32_t(frames) });
    // Several sizes are not multiples of the 3:1 ratio. The 7-frame piece is worth only 2⅓ output
    // frames, so the fraction has to be carried into the next call.
    const auto streamed = convertInPieces(*pieces, 48000, 2, frames, { 441, 128, 2048, 7, 960 });

    EXPECT_NEAR(double(reference.size()), 32000.0, 1.0);
    ASSERT_EQ(streamed.size(), reference.size());
    float worst = 0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, std::abs(reference[i] - streamed[i]));
    EXPECT_LT(worst, 1e-5f) << "the buffer edges leave no trace";

    // No clicks: a 440 Hz sine at 0.5 moves at most 0.087 per sample at
    // 16 kHz; skip the filter's fade-in at the very start.
    float steepest = 0;
    // The last 200 samples are skipped too, as the signal breaks off there.
    for (std::size_t i = 200; i + 200 < streamed.size(); ++i)
        steepest = std::max(steepest, std::abs(streamed[i] - streamed[i - 1]));
    EXPECT_LT(steepest, 0.09f);
    // Silence would also pass the steepness check, so this makes sure that the tone is really
    // present.
    EXPECT_GT(test::goertzelPower(streamed, 16000, 440), 0.05);
}

TEST(PCMResampler, TotalLengthStaysWithinOneFrameForCommonRates)
{
    struct Case {
        double from;
        double to;
        std::uint32_t channels;
    };
    for (const Case c :
        { Case { 44100, 16000, 1 }, Case { 48000, 16000, 1 }, Case { 16000, 48000, 2 }, Case { 22050, 16000, 2 } }) {
        auto resampler = PCMResampler::create(*AudioFormat::planarFloat(c.from, c.channels), c.channels, c.to);
        ASSERT_TRUE(resampler);
        // About 3.3 s of audio: at 44100 Hz some 145530 frames, which should give about 52800 at
        // 16000 Hz. That takes over 200 calls, so rounding the length in each call would soon
        // exceed the one-frame tolerance.
        const std::uint64_t frames = std::uint64_t(c.from * 3.3);
        const auto out = convertInPieces(*resampler, c.from, c.channels, frames, { 1024, 333 });
        EXPECT_NEAR(double(out.size()), double(frames) * c.to / c.from, 1.0) << c.from << " → " << c.to;
    }
}

// What comes out follows what went in closely: a live consumer (dictation)
// gets each buffer's audio with the next buffers, not a large block later.
TEST(PCMResampler, OutputFollowsTheInputWithinAFewMilliseconds)
{
    for (const double from : { 48000.0, 44100.0 }) {
        SCOPED_TRACE(from);
        auto resampler = PCMResampler::create(*AudioFormat::planarFloat(from, 2), 1, 16000);
        ASSERT_TRUE(resampler);
        std::uint64_t in = 0;
        std::uint64_t out = 0;
        double longest = 0;
        for (int block = 0; block < 100; ++block) {
            const auto result = resampler->resample(test::sineBuffer(from, 2, 2048, 440, in));
            ASSERT_TRUE(result);
            in += 2048;
            out += result->frameLength();
            // The lag is the input time minus the output time, in seconds, with the first four
            // blocks left out as start-up. After five blocks at 48000 Hz, 213.3 ms have gone in,
            // so a lag under 40 ms means at least 2774 frames have come out. Nothing is flushed,
            // as that would hide the delay being measured.
            if (block >= 4)
                longest = std::max(longest, double(in) / from - double(out) / 16000);
        }
        // The filter needs about 12 ms of what follows; blocks of the
        // default transform size held back up to 77 ms.
        EXPECT_LT(longest, 0.040);
    }
}

TEST(PCMResampler, MixesChannelsAndRefusesWhatItCannotConvert)
{
    // Same rate: only the channel count changes, without delay.
    auto down = PCMResampler::create(*AudioFormat::planarFloat(16000, 2), 1, 16000);
    ASSERT_TRUE(down);
    const auto stereo
        = test::makeBuffer(16000, 2, 4, [](std::uint32_t c, std::uint32_t) { return c == 0 ? 0.5 : -0.1; });
    const auto mono = down->resample(stereo);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->frameLength(), 4u);
    // Mixing down averages the channels: (0.5 - 0.1) / 2 = 0.2. A plain sum would give 0.4.
    EXPECT_FLOAT_EQ(mono->floatChannelData(0)[3], 0.2f);

    auto up = PCMResampler::create(*AudioFormat::planarFloat(16000, 1), 2, 16000);
    const auto duplicated = up->resample(test::makeBuffer(16000, 1, 2, [](auto, auto) { return 0.25; }));
    ASSERT_TRUE(duplicated);
    // Mixing up copies the mono sample to both channels at full level.
    EXPECT_FLOAT_EQ(duplicated->floatChannelData(1)[1], 0.25f);

    EXPECT_FALSE(down->resample(test::sineBuffer(16000, 2, 0, 440))) << "an empty buffer";
    EXPECT_FALSE(down->resample(test::sineBuffer(16000, 1, 10, 440))) << "another channel count";
    // The source must be float; 16-bit audio is refused when the resampler is created, not at the
    // first buffer.
    EXPECT_FALSE(PCMResampler::create(*AudioFormat::make(SampleFormat::int16, 48000, 1, false), 1, 16000));
    EXPECT_FALSE(PCMResampler::create(*AudioFormat::planarFloat(48000, 1), 0, 16000));
    EXPECT_FALSE(PCMResampler::create(*AudioFormat::planarFloat(48000, 1), 1, -1));
}

TEST(PCMResampler, ReadsInterleavedSources)
{
    const auto format = *AudioFormat::make(SampleFormat::float32, 16000, 2, true);
    auto buffer = *PCMBuffer::allocate(format, 3);
    buffer.setFrameLength(3);
    const float samples[] = { 0.2f, 0.4f, 0.6f, 0.8f, -1.0f, 0.0f };
    // The pointer for channel 0 covers all 6 interleaved samples, as frames (0.2, 0.4), (0.6, 0.8)
    // and (-1.0, 0.0).
    std::copy(std::begin(samples), std::end(samples), buffer.floatChannelData(0));
    auto resampler = PCMResampler::create(format, 2, 16000);
    const auto out = resampler->resample(buffer);
    ASSERT_TRUE(out);
    // Exact comparison works because the rates are equal: samples are only separated by channel,
    // not filtered.
    EXPECT_EQ(test::channelSamples(*out, 0), (std::vector<float> { 0.2f, 0.6f, -1.0f }));
    EXPECT_EQ(test::channelSamples(*out, 1), (std::vector<float> { 0.4f, 0.8f, 0.0f }));
}

TEST(CaptureAudioProcessor, CountsAndDropsBuffersItCannotUse)
{
    auto processor = *CaptureAudioProcessor::create(16000, 1);
    processor.resetStats();
    EXPECT_FALSE(processor.process(test::sineBuffer(16000, 1, 0, 440)));
    auto ints = *PCMBuffer::allocate(*AudioFormat::make(SampleFormat::int16, 16000, 1, false), 10);
    ints.setFrameLength(10);
    EXPECT_FALSE(processor.process(ints));

    // Both buffers count as received, and each falls under just one failure: the empty one is not
    // also counted as lacking float data.
    CaptureAudioProcessingStats expected;
    expected.buffersReceived = 2;
    expected.emptyBuffers = 1;
    expected.missingFloatData = 1;
    EXPECT_EQ(processor.stats(), expected);
    EXPECT_TRUE(processor.stats().hasFailures());
    EXPECT_FALSE(CaptureAudioProcessor::create(0, 1));
}

TEST(CaptureAudioProcessor, TargetFormatBuffersAreCopiedWithoutAResampler)
{
    auto processor = *CaptureAudioProcessor::create(16000, 1);
    const auto input = test::sineBuffer(16000, 1, 256, 440);
    const auto out = processor.process(input);
    ASSERT_TRUE(out);
    // The output needs its own storage even when nothing is converted, so that later writes to the
    // input cannot change audio already handed on.
    EXPECT_FALSE(out->sharesStorageWith(input));
    EXPECT_EQ(test::channelSamples(*out), test::channelSamples(input));
    EXPECT_EQ(processor.stats().passthroughCopies, 1);
    EXPECT_EQ(processor.stats().buffersYielded, 1);
    EXPECT_EQ(processor.stats().resamplerRebuilds, 0);
    // No resampler was built, so no tail is held back.
    EXPECT_FALSE(processor.drain());
}

TEST(CaptureAudioProcessor, RebuildsOnEveryFormatChangeAndLosesNoAudioAtTheSwitch)
{
    auto processor = *CaptureAudioProcessor::create(16000, 1);
    std::uint64_t delivered = 0;
    // Each buffer restarts the sine, which is fine here because only frame counts are compared.
    // Both sizes used below are 100 ms at their rate.
    auto feed = [&](double rate, std::uint32_t channels, std::uint32_t frames) {
        if (const auto out = processor.process(test::sineBuffer(rate, channels, frames, 440)))
            delivered += out->frameLength();
    };
    for (int i = 0; i < 10; ++i)
        feed(48000, 1, 4800); // 1 s
    for (int i = 0; i < 10; ++i)
        feed(44100, 2, 4410); // 1 s
    for (int i = 0; i < 10; ++i)
        feed(48000, 1, 4800); // 1 s
    // Tails from the two format switches arrive with process() results, but the last converter's
    // tail comes only from draining.
    if (const auto tail = processor.drain())
        delivered += tail->frameLength();
    EXPECT_EQ(processor.stats().resamplerRebuilds, 3) << "returning to an earlier format builds yet another resampler";
    // 3 s at 16000 Hz make 48000 frames, with one frame of rounding allowed for each of the three
    // conversions. A lost tail would miss by far more.
    EXPECT_NEAR(double(delivered), 48000.0, 3.0) << "each switch hands over the previous converter's tail";
    EXPECT_FALSE(processor.stats().hasFailures());

    processor.resetStats();
    EXPECT_EQ(processor.stats(), CaptureAudioProcessingStats {});
    // This is the same format as the last one used, so a resampler kept across the drain and the
    // reset would leave the count at 0.
    feed(48000, 1, 4800);
    EXPECT_EQ(processor.stats().resamplerRebuilds, 1) << "after a reset the next conversion builds a new resampler";
}
