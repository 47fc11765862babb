#include "Audio/AudioDeviceTap.h"

namespace vell {

void AudioDeviceTap::begin(CaptureAudioProcessor processor)
{
    processor.resetStats();
    auto next = std::make_shared<CaptureAudioProcessor>(std::move(processor));
    m_paused.store(false, std::memory_order_release);
    std::lock_guard lock(m_mutex);
    m_processor = std::move(next);
}

std::optional<PCMBuffer> AudioDeviceTap::process(const PCMBuffer& buffer)
{
    std::shared_ptr<CaptureAudioProcessor> processor;
    {
        std::lock_guard lock(m_mutex);
        processor = m_processor;
    }
    if (!processor || m_paused.load(std::memory_order_acquire))
        return std::nullopt;
    auto converted = processor->process(buffer);
    if (!converted)
        return std::nullopt;
    m_slot.yield(*converted);
    return converted;
}

std::optional<CaptureAudioProcessingStats> AudioDeviceTap::end(std::exception_ptr failure)
{
    std::shared_ptr<CaptureAudioProcessor> processor;
    {
        std::lock_guard lock(m_mutex);
        processor = std::exchange(m_processor, nullptr);
    }
    std::optional<CaptureAudioProcessingStats> stats;
    if (processor) {
        // The converter's last few milliseconds belong to the recording.
        if (auto tail = processor->drain())
            m_slot.yield(*tail);
        stats = processor->stats();
    }
    m_slot.renew(std::move(failure));
    return stats;
}

void AudioDeviceTap::logSummary(
    const QLoggingCategory& category, const char* prefix, const char* reason, const CaptureAudioProcessingStats& stats)
{
    const auto n = [](std::int64_t value) { return static_cast<long>(value); };
    if (stats.hasFailures()) {
        qCWarning(category,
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
