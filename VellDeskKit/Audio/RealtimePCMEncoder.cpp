/*
 * Turns each captured buffer into 16-bit PCM bytes, directly when the session is multi-channel or
 * the buffer already fits, otherwise through a resampler kept between calls. As the resampler
 * carries audio over from one buffer to the next, buffers have to be encoded in stream order, with
 * flush() after the last.
 */
#include "Audio/RealtimePCMEncoder.h"

#include "Audio/PCM16.h"

#include <cmath>

namespace vell {

RealtimePCMEncoder::RealtimePCMEncoder(std::int64_t targetSampleRate, std::int64_t channels)
    : m_targetSampleRate(double(targetSampleRate))
    , m_channels(channels)
{
}

bool RealtimePCMEncoder::formatMatches(const std::optional<AudioFormat>& remembered, const AudioFormat& format)
{
    if (!remembered)
        return false;
    return std::abs(remembered->sampleRate - format.sampleRate) < 0.5 && remembered->channelCount == format.channelCount
        && remembered->sampleFormat == format.sampleFormat && remembered->interleaved == format.interleaved;
}

std::optional<QByteArray> RealtimePCMEncoder::encode(const PCMBuffer& buffer)
{
    if (m_channels != 1)
        return pcm16Data(buffer);
    const AudioFormat& format = buffer.format();
    // For a 16000 Hz target, mono at 16000.4 Hz passes unconverted, while 16001 Hz or stereo goes
    // to the resampler.
    if (std::abs(format.sampleRate - m_targetSampleRate) <= 0.5 && format.channelCount == 1)
        return pcm16Data(buffer);
    if (!formatMatches(m_resamplerSourceFormat, format)) {
        // A failed build is not retried until the input format changes.
        m_resampler = PCMResampler::create(format, 1, m_targetSampleRate);
        // Remembered even when create() gave nothing, so the next buffer of this format goes
        // straight to the null check below.
        m_resamplerSourceFormat = format;
    }
    if (!m_resampler)
        return std::nullopt;
    auto converted = m_resampler->resample(buffer);
    if (!converted)
        return std::nullopt;
    return pcm16Data(*converted);
}

std::optional<QByteArray> RealtimePCMEncoder::flush()
{
    if (!m_resampler)
        return std::nullopt;
    auto tail = m_resampler->flush();
    if (!tail)
        return std::nullopt;
    return pcm16Data(*tail);
}

} // namespace vell
