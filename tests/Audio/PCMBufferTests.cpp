/*
 * Pins down the basic types that carry captured audio: the default settings, error equality and
 * hashing, format validation, buffer allocation and copying, and the slot that hands a stream to
 * one consumer. Formats and buffers are created through optional results, so tests dereference
 * what they expect to succeed and check refusals for false. Copying a PCMBuffer object shares its
 * samples, while copyPCMBuffer gives separate storage; sharesStorageWith tells the two apart.
 */
#include "Audio/AudioBufferStream.h"
#include "Audio/AudioCaptureConfig.h"
#include "Audio/AudioCaptureError.h"
#include "Audio/PCMBuffer.h"
#include "AudioTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <unordered_set>

using namespace vell;

TEST(AudioCaptureConfig, DefaultIsSixteenKilohertzMonoWith2560FrameRequests)
{
    // Being constexpr, this also fails to compile if the default can't be built at compile time.
    // At 16000 Hz, 2560 frames are 160 ms of audio.
    constexpr auto config = AudioCaptureConfig::defaultConfig();
    EXPECT_EQ(config.sampleRate, 16000.0);
    EXPECT_EQ(config.channelCount, 1u);
    EXPECT_EQ(config.bufferSize, 2560u);
}

TEST(AudioCaptureError, EqualExactlyWhenCasesAreEqualAndHashesByCase)
{
    using Kind = AudioCaptureError::Kind;
    EXPECT_EQ(AudioCaptureError(Kind::leaseInUse), AudioCaptureError(Kind::leaseInUse));
    EXPECT_FALSE(AudioCaptureError(Kind::leaseInUse) == AudioCaptureError(Kind::notStarted));
    // Three insertions leave two entries only if equal errors also hash alike.
    std::unordered_set<AudioCaptureError> set { AudioCaptureError(Kind::invalidFormat),
        AudioCaptureError(Kind::invalidFormat), AudioCaptureError(Kind::notStarted) };
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(AudioCaptureError(Kind::notStarted).code(), 4);
}

TEST(AudioFormat, RejectsRatesAndChannelCountsThatCannotDescribeAudio)
{
    EXPECT_TRUE(AudioFormat::planarFloat(16000, 1));
    EXPECT_FALSE(AudioFormat::planarFloat(0, 1));
    // NaN compares false with everything, so a check for rate <= 0 alone would let it through;
    // infinity would pass that check too.
    EXPECT_FALSE(AudioFormat::planarFloat(std::numeric_limits<double>::quiet_NaN(), 1));
    EXPECT_FALSE(AudioFormat::planarFloat(std::numeric_limits<double>::infinity(), 1));
    EXPECT_FALSE(AudioFormat::planarFloat(16000, 0));
    EXPECT_FALSE(AudioFormat::planarFloat(16000, AudioFormat::maxChannels + 1));
}

TEST(PCMBuffer, CopyIsIndependentAndKeepsFormatAndSamples)
{
    const auto source = test::sineBuffer(48000, 2, 480, 440);
    const PCMBuffer alias = source; // NOLINT(performance-unnecessary-copy-initialization): the copy is tested
    EXPECT_TRUE(alias.sharesStorageWith(source));

    const auto copy = copyPCMBuffer(source);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->sharesStorageWith(source));
    EXPECT_EQ(copy->format(), source.format());
    EXPECT_EQ(copy->frameLength(), 480u);
    EXPECT_EQ(test::channelSamples(*copy, 1), test::channelSamples(source, 1));
    // The const covers the buffer object, not its samples, so this write compiles and also reaches
    // alias.
    source.floatChannelData(0)[0] = 0.9f;
    EXPECT_NE(copy->floatChannelData(0)[0], 0.9f) << "writing the source leaves the copy alone";
}

TEST(PCMBuffer, CopiesSixteenBitAndInterleavedBuffers)
{
    // Interleaved stereo keeps both channels behind the channel 0 pointer: 3 frames of 2 samples
    // give the 6 values from -200 to 300.
    auto ints = *PCMBuffer::allocate(*AudioFormat::make(SampleFormat::int16, 16000, 2, true), 3);
    ints.setFrameLength(3);
    for (int i = 0; i < 6; ++i)
        ints.int16ChannelData(0)[i] = std::int16_t(100 * i - 200);
    const auto copy = copyPCMBuffer(ints);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->floatChannelData(0), nullptr);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(copy->int16ChannelData(0)[i], 100 * i - 200);
    EXPECT_FALSE(copyPCMBuffer(PCMBuffer()));
}

TEST(PCMBuffer, RefusesFormatsAndSizesItCannotHold)
{
    EXPECT_FALSE(PCMBuffer::allocate(AudioFormat {}, 16));
    // 64 channels of 4-byte samples at this length come to almost 1 TiB, a byte count that does
    // not fit in 32 bits.
    EXPECT_FALSE(PCMBuffer::allocate(*AudioFormat::planarFloat(48000, 64), std::numeric_limits<std::uint32_t>::max()));
    auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), 10);
    buffer.setFrameLength(11);
    EXPECT_EQ(buffer.frameLength(), 10u) << "frame length is clamped to the capacity";
}

TEST(CaptureOutputStream, RenewEndsTheTakenStreamAndInstallsAnOpenOne)
{
    CaptureOutputStream slot;
    auto first = slot.take();
    EXPECT_TRUE(first.isValid());
    EXPECT_FALSE(slot.take().isValid()) << "one consumer per stream";
    EXPECT_EQ(slot.yield(test::sineBuffer(16000, 1, 10, 100)), YieldResult::enqueued);

    slot.renew();
    // The old stream is drained before it is checked for its end, as renewing must not discard the
    // buffer queued above.
    EXPECT_TRUE(first.tryNext()) << "what was buffered is still delivered";
    EXPECT_TRUE(first.isFinished());

    auto second = slot.take();
    EXPECT_TRUE(second.isValid());
    EXPECT_FALSE(second.isFinished());
    EXPECT_EQ(slot.yield(test::sineBuffer(16000, 1, 10, 100)), YieldResult::enqueued);
    EXPECT_TRUE(second.tryNext());
}
