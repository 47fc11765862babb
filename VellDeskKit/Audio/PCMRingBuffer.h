#pragma once

#include "Audio/PCMBuffer.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vell {

// The most recent stretch of audio as whole buffers, oldest first, bounded by
// a total frame count. Buffers are kept by reference: a snapshot hands out the
// very buffers appended, except the oldest piece, which it may cut to size.
// Thread-safe.
class PCMRingBuffer final {
public:
    struct Slot {
        PCMBuffer buffer;
        std::uint32_t frames = 0;
    };

    explicit PCMRingBuffer(std::uint32_t capacityFrames)
        : m_capacityFrames(capacityFrames)
    {
    }

    std::uint32_t capacityFrames() const { return m_capacityFrames; }

    // Adds a buffer (one of 0 frames is ignored) and drops the oldest whole
    // buffers until the total fits the capacity again; a buffer longer than
    // the capacity therefore leaves the ring empty.
    void append(const PCMBuffer& buffer);

    // The newest audio, at most `maxFrames`, oldest first.
    std::vector<PCMBuffer> snapshot(std::uint32_t maxFrames) const;

    void clear();
    std::uint32_t totalFrames() const;

    // A new buffer holding the last `frames` frames of `buffer` (all of it
    // when shorter); none when it cannot be allocated or the samples are
    // neither float nor 16-bit.
    static std::optional<PCMBuffer> suffix(const PCMBuffer& buffer, std::uint32_t frames);

private:
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::size_t m_head = 0; // index of the oldest live slot in m_slots
    std::uint32_t m_totalFrames = 0;
    std::uint32_t m_capacityFrames;
};

} // namespace vell
