/*
 * Makes formats only through a validity check, so both factories return nothing rather than an
 * unusable format.
 */
#include "Audio/AudioFormat.h"

#include <cmath>

namespace vell {

std::optional<AudioFormat> AudioFormat::planarFloat(double sampleRate, std::uint32_t channelCount)
{
    return make(SampleFormat::float32, sampleRate, channelCount, false);
}

std::optional<AudioFormat> AudioFormat::make(
    SampleFormat sampleFormat, double sampleRate, std::uint32_t channelCount, bool interleaved)
{
    const AudioFormat format { sampleFormat, sampleRate, channelCount, interleaved };
    if (!format.isValid())
        return std::nullopt;
    return format;
}

bool AudioFormat::isValid() const
{
    // The finite test is what stops an infinite rate, which would pass as greater than 0.
    return std::isfinite(sampleRate) && sampleRate > 0 && channelCount >= 1 && channelCount <= maxChannels;
}

} // namespace vell
