#pragma once

#include "Audio/AudioFormat.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vell {

// A block of PCM audio: a format, a capacity in frames and a frame length.
//
// PCMBuffer is a handle: copies refer to the same samples, as a buffer object
// handed from one component to another would. `copyPCMBuffer` makes an
// independent copy. A buffer is written by its producer before it is handed
// on; nobody writes to it afterwards, so handles may travel between threads.
//
// Layout: plane p of a buffer holds `frameCapacity * format().samplesPerFrameInPlane()`
// samples. A planar buffer (the capture path's layout) has one plane per
// channel; an interleaved buffer has one plane, frame after frame.
class PCMBuffer final {
public:
    // A null buffer: no format, no samples.
    PCMBuffer() = default;

    // A zero-filled buffer with frame length 0; none when the format is not
    // valid or the memory cannot be had.
    static std::optional<PCMBuffer> allocate(const AudioFormat& format, std::uint32_t frameCapacity);

    bool isNull() const { return !m_storage; }
    explicit operator bool() const { return !isNull(); }

    const AudioFormat& format() const;
    std::uint32_t frameCapacity() const;
    std::uint32_t frameLength() const;
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames) const;

    // When the first frame was captured, on the monotonic clock, as the
    // audio server timed it; none when nobody timed it. Set by the producer.
    using CaptureTime = std::chrono::steady_clock::time_point;
    std::optional<CaptureTime> captureTime() const;
    void setCaptureTime(std::optional<CaptureTime> time) const;
    // Which run of captured frames the block belongs to: the blocks of one
    // run follow on from each other frame for frame, and a block of another
    // run (another stream took over) starts wherever its capture time puts
    // it. 0 unless the producer says.
    std::uint64_t captureRun() const;
    void setCaptureRun(std::uint64_t run) const;

    std::uint32_t planeCount() const { return isNull() ? 0 : format().planeCount(); }

    // Sample data of one plane; null when the plane does not exist or the
    // buffer's samples are not of that type.
    float* floatChannelData(std::uint32_t plane) const;
    std::int16_t* int16ChannelData(std::uint32_t plane) const;
    std::byte* planeData(std::uint32_t plane) const;

    // Whether both handles refer to the same samples.
    bool sharesStorageWith(const PCMBuffer& other) const { return m_storage && m_storage == other.m_storage; }

private:
    struct Storage;
    explicit PCMBuffer(std::shared_ptr<Storage> storage);
    std::shared_ptr<Storage> m_storage;
};

// An independent copy of a buffer (same format, capacity = frame length, same
// samples, capture time and run); none when the copy cannot be allocated, so a caller never keeps a
// buffer that its producer will reuse.
std::optional<PCMBuffer> copyPCMBuffer(const PCMBuffer& source);

} // namespace vell
