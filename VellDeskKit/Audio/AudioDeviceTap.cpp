/*
 * Converts recorded blocks on the audio thread and yields them to the output stream, while start
 * and stop swap the processor under a lock. Each call to process() works on its own shared
 * references, so a swap cannot destroy a processor in use. A run goes from begin() through
 * process() to end(), which must wait until the audio thread has stopped, because it drains the
 * same processor outside the lock.
 */
#include "Audio/AudioDeviceTap.h"

#include "Audio/PCMResampler.h"

#include <chrono>
#include <utility>

namespace vell {

void AudioDeviceTap::begin(CaptureAudioProcessor processor)
{
    processor.resetStats();
    auto next = std::make_shared<CaptureAudioProcessor>(std::move(processor));
    // A pause left over from an earlier run would otherwise drop the new run's blocks.
    m_paused.store(false, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    m_processor = std::move(next);
    // Replaced under the same lock as the processor, so process() cannot pair one run's converter
    // with another's frame counts.
    m_counts = std::make_shared<FrameCounts>();
}

std::optional<PCMBuffer> AudioDeviceTap::process(const PCMBuffer& buffer)
{
    std::shared_ptr<CaptureAudioProcessor> processor;
    std::shared_ptr<FrameCounts> counts;
    {
        std::lock_guard lock(m_mutex);
        processor = m_processor;
        counts = m_counts;
    }
    if (!processor || !counts || m_paused.load(std::memory_order_acquire))
        return std::nullopt;
    auto converted = processor->process(buffer);
    // Counted even when nothing comes out, since the converter has taken the frames in.
    const std::uint64_t inBefore = std::exchange(counts->in, counts->in + buffer.frameLength());
    if (!converted)
        return std::nullopt;
    // With 960 frames in before at 48 kHz (20 ms) and 310 out at 16 kHz (19.375 ms), the converted
    // block starts 0.625 ms before the incoming one.
    const std::uint64_t outBefore = std::exchange(counts->out, counts->out + converted->frameLength());
    // The run's first frame was captured at the block's time less the frames
    // before it; the converted block's first frame lies as many output frames
    // after it as came out before.
    if (const auto captured = convertedCaptureTime(
            buffer.captureTime(), inBefore, buffer.format().sampleRate, outBefore, converted->format().sampleRate))
        converted->setCaptureTime(captured);
    converted->setCaptureRun(buffer.captureRun());
    m_slot.yield(*converted);
    return converted;
}

std::optional<CaptureAudioProcessingStats> AudioDeviceTap::end(std::exception_ptr failure)
{
    std::shared_ptr<CaptureAudioProcessor> processor;
    {
        std::lock_guard lock(m_mutex);
        // Taking the processor out makes a second end() return no counters.
        processor = std::exchange(m_processor, nullptr);
        m_counts.reset();
    }
    std::optional<CaptureAudioProcessingStats> stats;
    if (processor) {
        // The converter's last few milliseconds belong to the recording.
        if (auto tail = processor->drain())
            m_slot.yield(*tail);
        stats = processor->stats();
    }
    // Must follow the tail, which belongs to the stream being finished here.
    m_slot.renew(std::move(failure));
    return stats;
}

void AudioDeviceTap::logSummary(
    const QLoggingCategory& category, const char* prefix, const char* reason, const CaptureAudioProcessingStats& stats)
{
    // Matches %ld where std::int64_t is not long.
    const auto n = [](std::int64_t value) { return static_cast<long>(value); };
    if (stats.hasFailures()) {
        qCCritical(category,
            "%s Capture summary (%s): received=%ld, yielded=%ld, empty=%ld, missingFloat=%ld, allocFailures=%ld, "
            "resamplerBuildFailures=%ld, conversionFailures=%ld, resamplerRebuilds=%ld, passthroughCopies=%ld",
            prefix, reason, n(stats.buffersReceived), n(stats.buffersYielded), n(stats.emptyBuffers),
            n(stats.missingFloatData), n(stats.allocationFailures), n(stats.resamplerBuildFailures),
            n(stats.conversionFailures), n(stats.resamplerRebuilds), n(stats.passthroughCopies));
    } else {
        qCInfo(category,
            "%s Capture summary (%s): received=%ld, yielded=%ld, resamplerRebuilds=%ld, passthroughCopies=%ld", prefix,
            reason, n(stats.buffersReceived), n(stats.buffersYielded), n(stats.resamplerRebuilds),
            n(stats.passthroughCopies));
    }
}

} // namespace vell
