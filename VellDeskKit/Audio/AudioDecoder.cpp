/*
 * Splits interleaved 16-bit samples into one float array per channel, sizing the buffer from the
 * byte count.
 */
#include "Audio/AudioDecoder.h"

#include <QtEndian>

namespace vell {

std::optional<PCMBuffer> AudioDecoder::decode(QByteArrayView bytes) const
{
    // Runs before the narrowing cast and the division below: zero channels would divide by zero.
    if (m_channels < 1 || m_channels > AudioFormat::maxChannels)
        return std::nullopt;
    const auto format = AudioFormat::planarFloat(double(m_sampleRate), std::uint32_t(m_channels));
    if (!format)
        return std::nullopt;
    const auto channels = std::size_t(m_channels);
    // Seven stereo bytes hold three samples, so one frame.
    const std::size_t frames = std::size_t(bytes.size()) / 2 / channels;
    auto buffer = PCMBuffer::allocate(*format, std::uint32_t(frames));
    if (!buffer)
        return std::nullopt;
    buffer->setFrameLength(std::uint32_t(frames));
    const auto* in = reinterpret_cast<const uchar*>(bytes.data());
    for (std::size_t c = 0; c < channels; ++c) {
        float* out = buffer->floatChannelData(std::uint32_t(c));
        // Stereo frame 3, channel 1 starts at byte 14; -32768 lands just below -1.0.
        for (std::size_t f = 0; f < frames; ++f)
            out[f] = float(qFromLittleEndian<std::int16_t>(in + 2 * (f * channels + c))) / 32767.0f;
    }
    return buffer;
}

} // namespace vell
