/*
 * Brings captured buffers to one target format, by plain copy when they already match and through
 * a resampler otherwise. process() first rejects empty buffers and those without float data, then
 * picks the path by comparing formats. Whenever the source format changes, the old resampler is
 * flushed and its tail joined in front of the new audio, which keeps the output in order. Call
 * drain() after the last process() to get the frames still held. The outcomes are tallied in
 * m_stats.
 */
#include "Audio/CaptureAudioProcessor.h"

#include <algorithm>
#include <cstring>

namespace vell {

namespace {

bool hasFrames(const std::optional<PCMBuffer>& buffer)
{
    return buffer && buffer->frameLength() > 0;
}

} // namespace

std::optional<PCMBuffer> concatenatePCMBuffers(
    const std::optional<PCMBuffer>& first, const std::optional<PCMBuffer>& second)
{
    if (!hasFrames(first))
        return second;
    if (!hasFrames(second))
        return first;
    const AudioFormat& format = first->format();
    // The copy below moves one float per frame in each plane, so interleaved or non-float data is
    // refused, as are two differing formats.
    if (!(second->format() == format) || format.interleaved || format.sampleFormat != SampleFormat::float32)
        return std::nullopt;
    const std::uint32_t a = first->frameLength();
    const std::uint32_t b = second->frameLength();
    auto joined = PCMBuffer::allocate(format, a + b);
    if (!joined)
        return std::nullopt;
    joined->setFrameLength(a + b);
    for (std::uint32_t c = 0; c < format.channelCount; ++c) {
        std::memcpy(joined->floatChannelData(c), first->floatChannelData(c), std::size_t(a) * sizeof(float));
        // In a plane one frame is one float, so a is also the write offset: with a = 100 and b =
        // 480, the second part fills samples 100 to 579 of 580.
        std::memcpy(joined->floatChannelData(c) + a, second->floatChannelData(c), std::size_t(b) * sizeof(float));
    }
    return joined;
}

std::optional<CaptureAudioProcessor> CaptureAudioProcessor::create(double sampleRate, std::uint32_t channels)
{
    const auto target = AudioFormat::planarFloat(sampleRate, channels);
    if (!target)
        return std::nullopt;
    return CaptureAudioProcessor(*target);
}

CaptureAudioProcessor::CaptureAudioProcessor(const AudioFormat& target)
    : m_targetFormat(target)
{
}

void CaptureAudioProcessor::resetStats()
{
    // The resampler goes without a flush, so frames it still holds are discarded; call drain()
    // first to keep them.
    m_resampler.reset();
    m_stats = {};
}

std::optional<PCMBuffer> CaptureAudioProcessor::withTail(
    std::optional<PCMBuffer> tail, std::optional<PCMBuffer> next) const
{
    if (!hasFrames(tail))
        return next;
    return concatenatePCMBuffers(tail, next);
}

std::optional<PCMBuffer> CaptureAudioProcessor::process(const PCMBuffer& buffer)
{
    ++m_stats.buffersReceived;
    if (buffer.frameLength() == 0) {
        ++m_stats.emptyBuffers;
        return std::nullopt;
    }
    if (!buffer.floatChannelData(0)) {
        ++m_stats.missingFloatData;
        return std::nullopt;
    }
    if (formatsMatch(buffer.format(), m_targetFormat)) {
        // Back at the target format: the resampler that ran until now hands
        // over its tail and goes.
        std::optional<PCMBuffer> tail;
        if (m_resampler) {
            tail = m_resampler->flush();
            m_resampler.reset();
        }
        auto copy = withTail(std::move(tail), passthroughCopy(buffer));
        if (!copy) {
            ++m_stats.allocationFailures;
            return std::nullopt;
        }
        ++m_stats.passthroughCopies;
        ++m_stats.buffersYielded;
        return copy;
    }
    std::optional<PCMBuffer> tail;
    if (!m_resampler || !formatsMatch(buffer.format(), m_resampler->sourceFormat())) {
        // Built before the old resampler is touched: if this fails, the old one stays with its
        // state and can carry on when its format returns.
        auto rebuilt = PCMResampler::create(buffer.format(), m_targetFormat.channelCount, m_targetFormat.sampleRate);
        if (!rebuilt) {
            ++m_stats.resamplerBuildFailures;
            return std::nullopt;
        }
        // Must come before the assignment below, which destroys the old resampler along with its
        // unflushed frames.
        if (m_resampler)
            tail = m_resampler->flush();
        m_resampler = std::move(rebuilt);
        ++m_stats.resamplerRebuilds;
    }
    auto converted = m_resampler->resample(buffer);
    if (!converted) {
        ++m_stats.conversionFailures;
        return std::nullopt;
    }
    auto result = withTail(std::move(tail), std::move(converted));
    if (!result) {
        ++m_stats.allocationFailures;
        return std::nullopt;
    }
    if (result->frameLength() == 0)
        return std::nullopt; // all of it is still in the converter's delay
    ++m_stats.buffersYielded;
    return result;
}

std::optional<PCMBuffer> CaptureAudioProcessor::drain()
{
    if (!m_resampler)
        return std::nullopt;
    auto tail = m_resampler->flush();
    if (!hasFrames(tail))
        return std::nullopt;
    // A drained tail counts as yielded although no buffer was received for it.
    ++m_stats.buffersYielded;
    return tail;
}

std::optional<PCMBuffer> CaptureAudioProcessor::passthroughCopy(const PCMBuffer& buffer) const
{
    auto copy = PCMBuffer::allocate(m_targetFormat, buffer.frameLength());
    if (!copy)
        return std::nullopt;
    copy->setFrameLength(buffer.frameLength());
    if (!copy->floatChannelData(0) || !buffer.floatChannelData(0))
        return std::nullopt;
    // The smaller count keeps the plane index within both buffers, even if a direct caller passes
    // another layout.
    const std::uint32_t channels = std::min(m_targetFormat.channelCount, buffer.format().planeCount());
    for (std::uint32_t c = 0; c < channels; ++c)
        std::memcpy(
            copy->floatChannelData(c), buffer.floatChannelData(c), std::size_t(buffer.frameLength()) * sizeof(float));
    return copy;
}

} // namespace vell
