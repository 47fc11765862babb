#pragma once

#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct soxr;

namespace vell {

// Converts a stream of float buffers of one fixed source format to 32-bit
// float planar audio at a target rate and channel count (libsoxr, very high
// quality).
//
// The filter state runs on from one buffer to the next, so consecutive
// buffers of one capture join without clicks and the output length tracks
// the input exactly: after `flush()` the total is the input length times the
// rate ratio, within one frame. A new capture or a new source format takes a
// new resampler (or `reset()`).
//
// Channels: mono from several channels is their average; more channels than
// the source repeat its last channel; fewer (but more than one) keep the first
// ones.
class PCMResampler final {
public:
    // None when the source is not a valid 32-bit float format (planar or
    // interleaved), or the target is not a valid format, or the converter
    // cannot be made.
    static std::unique_ptr<PCMResampler> create(
        const AudioFormat& sourceFormat, std::uint32_t channels, double sampleRate);
    ~PCMResampler();
    PCMResampler(const PCMResampler&) = delete;
    PCMResampler& operator=(const PCMResampler&) = delete;

    const AudioFormat& sourceFormat() const { return m_source; }
    const AudioFormat& targetFormat() const { return m_target; }

    // Converts the next buffer of the stream, taken as being at the source
    // rate. None for an empty buffer, a buffer of another sample type,
    // channel count or layout, or a failed conversion. The result may hold
    // fewer frames than the rate ratio suggests (even 0 at the very start):
    // the filter's delay is released by later buffers and by flush().
    std::optional<PCMBuffer> resample(const PCMBuffer& input);

    // Ends the stream: returns what the filter still holds (possibly 0
    // frames) and leaves the resampler ready for a fresh stream. None when
    // the conversion fails.
    std::optional<PCMBuffer> flush();

    // Forgets the stream without releasing its tail.
    void reset();

    // Thread-safe: one conversion at a time.

private:
    PCMResampler(const AudioFormat& source, const AudioFormat& target);
    void mixInput(const PCMBuffer& input);
    std::optional<PCMBuffer> runLocked(const float* input, std::size_t frames);
    std::optional<PCMBuffer> makeOutput(std::size_t frames) const;

    AudioFormat m_source;
    AudioFormat m_target;
    ::soxr* m_soxr = nullptr; // null when the rates are equal
    std::mutex m_mutex;
    std::vector<float> m_mixed; // input at the target channel count, interleaved
    std::vector<const float*> m_planes; // where each source channel starts in the buffer being mixed
    std::vector<float> m_output; // output, interleaved
};

// When the first frame of a converted block was captured, from when its
// source block's first frame was: a conversion that started with the source
// run has put out `outBefore` frames for the `inBefore` it took before this
// block, so the block's first frame lies that much after or before the
// source block's. None when the source was not timed or a rate is not set.
std::optional<PCMBuffer::CaptureTime> convertedCaptureTime(std::optional<PCMBuffer::CaptureTime> source,
    std::uint64_t inBefore, double inRate, std::uint64_t outBefore, double outRate);

} // namespace vell
