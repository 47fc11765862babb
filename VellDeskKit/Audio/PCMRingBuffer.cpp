/*
 * Keeps the most recent audio as a queue of buffer handles, bounded by a total frame count.
 * Appending drops whole blocks from the old end, and a snapshot walks back from the new end,
 * copying samples only for a block that fits in part. The mutex guards the queue, not the samples,
 * which stay shared with whoever else holds the buffers.
 */
#include "Audio/PCMRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace vell {

void PCMRingBuffer::append(const PCMBuffer& buffer)
{
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0)
        return;
    std::lock_guard lock(m_mutex);
    m_slots.push_back({ buffer, frames });
    m_totalFrames += frames;
    // With a capacity of 1000, a third block of 480 makes 1440, so the oldest goes and 960 remain.
    // A single block above the capacity is dropped too, leaving the queue empty.
    while (m_totalFrames > m_capacityFrames && m_head < m_slots.size()) {
        m_totalFrames -= m_slots[m_head].frames;
        // Lets go of the samples now, since the slot itself may stay until compaction.
        m_slots[m_head].buffer = PCMBuffer();
        ++m_head;
    }
    // Compact once the dropped slots outnumber the live ones, so appends stay
    // amortised constant without unbounded growth.
    if (m_head > 0 && m_head >= m_slots.size() - m_head) {
        m_slots.erase(m_slots.begin(), m_slots.begin() + std::ptrdiff_t(m_head));
        m_head = 0;
    }
}

std::vector<PCMBuffer> PCMRingBuffer::snapshot(std::uint32_t maxFrames) const
{
    std::lock_guard lock(m_mutex);
    std::vector<PCMBuffer> newestFirst;
    std::uint32_t count = 0;
    for (std::size_t i = m_slots.size(); i > m_head; --i) {
        const Slot& slot = m_slots[i - 1];
        if (count + std::uint64_t(slot.frames) <= maxFrames) {
            newestFirst.push_back(slot.buffer);
            count += slot.frames;
            continue;
        }
        // Cannot wrap, as `count` never exceeds `maxFrames`. For 1000 frames from blocks of 480,
        // two go in whole and the last 40 frames of the third follow.
        const std::uint32_t remainder = maxFrames - count;
        if (remainder > 0) {
            if (auto piece = suffix(slot.buffer, remainder))
                newestFirst.push_back(std::move(*piece));
        }
        break;
    }
    return { newestFirst.rbegin(), newestFirst.rend() };
}

void PCMRingBuffer::clear()
{
    std::lock_guard lock(m_mutex);
    m_slots.clear();
    m_head = 0;
    m_totalFrames = 0;
}

std::uint32_t PCMRingBuffer::totalFrames() const
{
    std::lock_guard lock(m_mutex);
    return m_totalFrames;
}

std::optional<PCMBuffer> PCMRingBuffer::suffix(const PCMBuffer& buffer, std::uint32_t frames)
{
    const AudioFormat& format = buffer.format();
    if (!buffer.floatChannelData(0) && !buffer.int16ChannelData(0))
        return std::nullopt;
    auto piece = PCMBuffer::allocate(format, frames);
    if (!piece)
        return std::nullopt;
    piece->setFrameLength(frames);
    const std::uint32_t length = buffer.frameLength();
    // Keeps the end of the block: 40 frames out of 480 start at frame 440.
    const std::uint32_t start = length > frames ? length - frames : 0;
    const std::uint32_t copied = std::min(frames, length);
    const std::size_t frameBytes = std::size_t(format.samplesPerFrameInPlane()) * format.bytesPerSample();
    for (std::uint32_t plane = 0; plane < format.planeCount(); ++plane)
        std::memcpy(piece->planeData(plane), buffer.planeData(plane) + start * frameBytes, copied * frameBytes);
    return piece;
}

} // namespace vell
