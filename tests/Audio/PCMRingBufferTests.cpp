/*
 * Checks a ring that keeps the newest audio as a list of whole buffers, bounded by a total frame
 * count. Appending drops old buffers from the front, and a snapshot collects buffers up to a frame
 * limit, cutting the oldest one when it fits only in part. Sample values equal frame numbers, so a
 * wrong cut or eviction shows up as a wrong value.
 */
#include "Audio/PCMRingBuffer.h"
#include "AudioTestSupport.h"

#include <gtest/gtest.h>

using namespace vell;

namespace {

// A buffer whose every sample is its running frame number, so a snapshot's
// contents show exactly which audio it holds.
PCMBuffer numbered(std::uint32_t frames, std::uint32_t first)
{
    return test::makeBuffer(16000, 1, frames, [first](auto, std::uint32_t f) { return double(first + f); });
}

} // namespace

TEST(PCMRingBuffer, EvictsWholeOldestBuffersToStayWithinCapacity)
{
    PCMRingBuffer ring(8000);
    ring.append(numbered(0, 0));
    EXPECT_EQ(ring.totalFrames(), 0u) << "an empty buffer changes nothing";

    for (std::uint32_t i = 0; i < 11; ++i)
        ring.append(numbered(683, i * 683));
    // 11 × 683 = 7513 frames fit in 8000, but a twelfth buffer would make 8196. From here on each
    // append therefore evicts one buffer and the total stays put.
    EXPECT_EQ(ring.totalFrames(), 7513u);
    for (std::uint32_t i = 11; i < 40; ++i) {
        ring.append(numbered(683, i * 683));
        EXPECT_EQ(ring.totalFrames(), 7513u);
    }
    const auto held = ring.snapshot(8000);
    ASSERT_EQ(held.size(), 11u);
    // Buffers 29 to 39 remain, so the first sample is 29 × 683 = 19807 and the last is 27319. Both
    // are small enough for a float to hold exactly.
    EXPECT_EQ(held.front().floatChannelData(0)[0], float(29 * 683)) << "the oldest 29 were dropped";
    EXPECT_EQ(held.back().floatChannelData(0)[682], float(40 * 683 - 1));

    PCMRingBuffer small(8000);
    small.append(numbered(100, 0));
    // One frame too many: the buffer is not trimmed to fit, and the 100 frames already held go as
    // well.
    small.append(numbered(8001, 100));
    EXPECT_EQ(small.totalFrames(), 0u) << "a buffer longer than the ring empties it";
    EXPECT_TRUE(small.snapshot(8000).empty());
}

TEST(PCMRingBuffer, SnapshotCutsOnlyTheOldestPieceAndSharesTheRest)
{
    PCMRingBuffer ring(8000);
    const auto a = numbered(1000, 0);
    const auto b = numbered(1000, 1000);
    const auto c = numbered(1000, 2000);
    for (const auto& buffer : { a, b, c })
        ring.append(buffer);

    // The newest buffers count first: 1000 from c, 1000 from b, then the remaining 500 from the
    // end of a. Only that cut piece needs storage of its own.
    const auto partial = ring.snapshot(2500);
    ASSERT_EQ(partial.size(), 3u);
    EXPECT_EQ(partial[0].frameLength(), 500u);
    EXPECT_FALSE(partial[0].sharesStorageWith(a));
    EXPECT_EQ(partial[0].floatChannelData(0)[0], 500.0f) << "the last 500 frames of the oldest buffer";
    EXPECT_TRUE(partial[1].sharesStorageWith(b));
    EXPECT_TRUE(partial[2].sharesStorageWith(c));

    const auto exact = ring.snapshot(3000);
    ASSERT_EQ(exact.size(), 3u);
    EXPECT_TRUE(exact[0].sharesStorageWith(a));

    EXPECT_EQ(ring.snapshot(2000).size(), 2u) << "no zero-length piece when the newest fill the limit";
    EXPECT_TRUE(ring.snapshot(0).empty());

    ring.clear();
    EXPECT_EQ(ring.totalFrames(), 0u);
    EXPECT_TRUE(ring.snapshot(8000).empty());
}

TEST(PCMRingBuffer, SuffixCutsSixteenBitAudioToo)
{
    auto ints = *PCMBuffer::allocate(*AudioFormat::make(SampleFormat::int16, 16000, 2, false), 4);
    ints.setFrameLength(4);
    for (int i = 0; i < 4; ++i) {
        ints.int16ChannelData(0)[i] = std::int16_t(i);
        ints.int16ChannelData(1)[i] = std::int16_t(-i);
    }
    // In planar audio each channel must be cut at the same offset: frames 2 and 3 remain, giving
    // 2, 3 in channel 0 and -2, -3 in channel 1.
    const auto piece = PCMRingBuffer::suffix(ints, 2);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->int16ChannelData(0)[0], 2);
    EXPECT_EQ(piece->int16ChannelData(1)[1], -3);
}
