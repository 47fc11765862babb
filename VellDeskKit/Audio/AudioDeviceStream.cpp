#include "Audio/AudioDeviceStream.h"

#include <limits>

namespace vell {

std::optional<PCMBuffer> planarBufferFromInterleaved(
    const float* samples, std::size_t byteCount, std::uint32_t channels, double sampleRate)
{
    if (!samples || channels == 0)
        return std::nullopt;
    const std::size_t sampleCount = byteCount / sizeof(float);
    const std::size_t frames = sampleCount >= channels ? sampleCount / channels : 0;
    if (frames == 0 || frames > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    const auto format = AudioFormat::planarFloat(sampleRate, channels);
    if (!format)
        return std::nullopt;
    auto buffer = PCMBuffer::allocate(*format, std::uint32_t(frames));
    if (!buffer)
        return std::nullopt;
    buffer->setFrameLength(std::uint32_t(frames));
    for (std::uint32_t c = 0; c < channels; ++c) {
        float* plane = buffer->floatChannelData(c);
        const float* source = samples + c;
        for (std::size_t f = 0; f < frames; ++f, source += channels)
            plane[f] = *source;
    }
    return buffer;
}

} // namespace vell
