#pragma once

#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"
#include "Audio/PCMResampler.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace vell {

// What a capture's processor did with the buffers it was given.
struct CaptureAudioProcessingStats {
    std::int64_t buffersReceived = 0;
    std::int64_t buffersYielded = 0;
    std::int64_t emptyBuffers = 0;
    std::int64_t missingFloatData = 0;
    std::int64_t allocationFailures = 0;
    std::int64_t resamplerBuildFailures = 0;
    std::int64_t conversionFailures = 0;
    std::int64_t resamplerRebuilds = 0;
    std::int64_t passthroughCopies = 0;

    // Whether any buffer was rejected for a fault (not merely held back by
    // the converter's delay).
    bool hasFailures() const
    {
        return emptyBuffers > 0 || missingFloatData > 0 || allocationFailures > 0 || resamplerBuildFailures > 0
            || conversionFailures > 0;
    }

    friend bool operator==(const CaptureAudioProcessingStats&, const CaptureAudioProcessingStats&) = default;
};

// Brings every buffer of one capture to the capture's target format (32-bit
// float planar at a rate and channel count): buffers already in that format
// are copied, others go through a resampler that is rebuilt whenever the
// source format changes and otherwise keeps its state from buffer to buffer.
//
// Driven by one audio thread at a time; not locked.
class CaptureAudioProcessor final {
public:
    // None when the target format is not valid.
    static std::optional<CaptureAudioProcessor> create(double sampleRate, std::uint32_t channels);

    const AudioFormat& targetFormat() const { return m_targetFormat; }
    const CaptureAudioProcessingStats& stats() const { return m_stats; }

    // Drops the resampler (and its state) and zeroes the counters.
    void resetStats();

    // One captured buffer in; the buffer in the target format, or none when
    // it is dropped (rejected, or entirely held in the converter's delay).
    // When the source format changes, the previous resampler's tail leads
    // the next result, so no audio is lost at the switch.
    std::optional<PCMBuffer> process(const PCMBuffer& buffer);

    // At the end of a capture: what the resampler still holds, or none.
    std::optional<PCMBuffer> drain();

    // Same sample type, exactly the same rate (a rate that is not a number
    // never matches), channel count and layout.
    static bool formatsMatch(const AudioFormat& a, const AudioFormat& b) { return a == b; }

    // A copy of a buffer that already is in the target format.
    std::optional<PCMBuffer> passthroughCopy(const PCMBuffer& buffer) const;

    CaptureAudioProcessor(CaptureAudioProcessor&&) noexcept = default;
    CaptureAudioProcessor& operator=(CaptureAudioProcessor&&) noexcept = default;

private:
    explicit CaptureAudioProcessor(const AudioFormat& target);
    // The old resampler's tail (if it has one) followed by `next`.
    std::optional<PCMBuffer> withTail(std::optional<PCMBuffer> tail, std::optional<PCMBuffer> next) const;

    AudioFormat m_targetFormat;
    std::unique_ptr<PCMResampler> m_resampler;
    CaptureAudioProcessingStats m_stats;
};

// `first` followed by `second`: both planar float of one format. An empty or
// missing side gives the other unchanged; none when allocation fails.
std::optional<PCMBuffer> concatenatePCMBuffers(
    const std::optional<PCMBuffer>& first, const std::optional<PCMBuffer>& second);

} // namespace vell
