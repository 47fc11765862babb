/*
 * Implements a handle over one shared, zero-filled block of samples plus its metadata. Copies of a
 * handle point to the same block, so a frame length, capture time or run set through one shows in
 * the others. A producer allocates, writes samples through the plane pointers and sets the frame
 * length, which starts at 0. There is no locking here, so those writes must be finished before the
 * handle goes to another thread.
 */
#include "Audio/PCMBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace vell {

namespace {

// A single buffer never exceeds 1 GiB of samples.
constexpr std::size_t kMaxBufferBytes = std::size_t(1) << 30;

} // namespace

// Planes lie back to back in `bytes`, each `planeBytes` long. The setters can be const because
// they change this shared record and not the handle itself.
struct PCMBuffer::Storage {
    AudioFormat format;
    std::uint32_t capacity = 0;
    std::uint32_t frameLength = 0;
    std::optional<PCMBuffer::CaptureTime> captureTime;
    std::uint64_t captureRun = 0;
    std::size_t planeBytes = 0;
    std::unique_ptr<std::byte[]> bytes;
};

PCMBuffer::PCMBuffer(std::shared_ptr<Storage> storage)
    : m_storage(std::move(storage))
{
}

std::optional<PCMBuffer> PCMBuffer::allocate(const AudioFormat& format, std::uint32_t frameCapacity)
{
    if (!format.isValid())
        return std::nullopt;
    const std::size_t planeBytes
        = std::size_t(frameCapacity) * format.samplesPerFrameInPlane() * format.bytesPerSample();
    // For 480 frames of planar stereo float, a plane takes 480 × 1 × 4 = 1920 bytes and the two
    // planes 3840.
    const std::size_t total = planeBytes * format.planeCount();
    if (total > kMaxBufferBytes)
        return std::nullopt;
    auto storage = std::make_shared<Storage>();
    storage->format = format;
    storage->capacity = frameCapacity;
    storage->planeBytes = planeBytes;
    // Zero-filled, so a sample that is never written reads as silence.
    storage->bytes.reset(new (std::nothrow) std::byte[std::max<std::size_t>(total, 1)]());
    // The nothrow form of new reports failure as null, which becomes an empty result here.
    if (!storage->bytes)
        return std::nullopt;
    return PCMBuffer(std::move(storage));
}

const AudioFormat& PCMBuffer::format() const
{
    // The accessor returns a reference, so a null handle needs a format that outlives the call.
    static const AudioFormat none {};
    return m_storage ? m_storage->format : none;
}

std::uint32_t PCMBuffer::frameCapacity() const
{
    return m_storage ? m_storage->capacity : 0;
}

std::uint32_t PCMBuffer::frameLength() const
{
    return m_storage ? m_storage->frameLength : 0;
}

std::optional<PCMBuffer::CaptureTime> PCMBuffer::captureTime() const
{
    return m_storage ? m_storage->captureTime : std::nullopt;
}

void PCMBuffer::setCaptureTime(std::optional<CaptureTime> time) const
{
    if (m_storage)
        m_storage->captureTime = time;
}

std::uint64_t PCMBuffer::captureRun() const
{
    return m_storage ? m_storage->captureRun : 0;
}

void PCMBuffer::setCaptureRun(std::uint64_t run) const
{
    if (m_storage)
        m_storage->captureRun = run;
}

void PCMBuffer::setFrameLength(std::uint32_t frames) const
{
    if (m_storage)
        m_storage->frameLength = std::min(frames, m_storage->capacity);
}

std::byte* PCMBuffer::planeData(std::uint32_t plane) const
{
    if (!m_storage || plane >= m_storage->format.planeCount())
        return nullptr;
    // The offset follows from the capacity, not the frame length, so changing the frame length
    // never moves a plane.
    return m_storage->bytes.get() + std::size_t(plane) * m_storage->planeBytes;
}

float* PCMBuffer::floatChannelData(std::uint32_t plane) const
{
    if (!m_storage || m_storage->format.sampleFormat != SampleFormat::float32)
        return nullptr;
    return reinterpret_cast<float*>(planeData(plane));
}

std::int16_t* PCMBuffer::int16ChannelData(std::uint32_t plane) const
{
    if (!m_storage || m_storage->format.sampleFormat != SampleFormat::int16)
        return nullptr;
    return reinterpret_cast<std::int16_t*>(planeData(plane));
}

std::optional<PCMBuffer> copyPCMBuffer(const PCMBuffer& source)
{
    if (source.isNull())
        return std::nullopt;
    // The copy's capacity is the source's frame length, so unused room is dropped and later planes
    // may start at other offsets. With 1024 frames of room and 480 used, plane 1 of planar float
    // starts at byte 4096 in the source but 1920 in the copy, which is why planes are copied one
    // by one.
    auto copy = PCMBuffer::allocate(source.format(), source.frameLength());
    if (!copy)
        return std::nullopt;
    copy->setFrameLength(source.frameLength());
    copy->setCaptureTime(source.captureTime());
    copy->setCaptureRun(source.captureRun());
    const auto& format = source.format();
    const std::size_t bytes
        = std::size_t(source.frameLength()) * format.samplesPerFrameInPlane() * format.bytesPerSample();
    for (std::uint32_t plane = 0; plane < format.planeCount(); ++plane)
        std::memcpy(copy->planeData(plane), source.planeData(plane), bytes);
    return copy;
}

} // namespace vell
