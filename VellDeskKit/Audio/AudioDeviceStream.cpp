#include "Audio/AudioDeviceStream.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vell {

AudioDeviceStreamRequest captureStreamRequest(
    const AudioCaptureConfig& config, double rate, std::uint32_t channels, bool sixteenBitSamples)
{
    AudioDeviceStreamRequest request;
    request.sampleRate = rate;
    // All of the source's channels: the servers mix a source down by
    // different gains (PipeWire's mono of a stereo source is 3 dB louder
    // than the channels' mean, which PulseAudio and the converter give), so
    // the converter mixes down, the same on both.
    request.channelCount = channels;
    request.sixteenBitSamples = sixteenBitSamples;
    // The audio is cut every 0.16 s: the server's packets are converted a
    // fragment at a time.
    request.framesPerBuffer = config.packetSeconds > 0
        ? std::max<std::uint32_t>(1, std::uint32_t(std::lround(rate * config.packetSeconds)))
        : config.bufferSize;
    request.framesPerDelivery = config.bufferSize;
    return request;
}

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
