#include "Audio/PCM16.h"

#include <QtEndian>

namespace vell {

std::optional<QByteArray> pcm16Data(const PCMBuffer& buffer)
{
    const std::uint32_t frames = buffer.frameLength();
    if (frames == 0 || !buffer.floatChannelData(0))
        return std::nullopt;
    const AudioFormat& format = buffer.format();
    const std::uint32_t channels = std::max<std::uint32_t>(format.channelCount, 1);
    QByteArray bytes(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    if (channels == 1 || format.interleaved) {
        // One plane already in output order.
        const float* in = buffer.floatChannelData(0);
        const std::size_t samples = std::size_t(frames) * channels;
        for (std::size_t i = 0; i < samples; ++i)
            qToLittleEndian<std::int16_t>(pcm16Sample(in[i]), out + 2 * i);
        return bytes;
    }
    for (std::uint32_t c = 0; c < channels; ++c) {
        const float* in = buffer.floatChannelData(c);
        uchar* o = out + 2 * c;
        for (std::uint32_t f = 0; f < frames; ++f, o += 2 * channels)
            qToLittleEndian<std::int16_t>(pcm16Sample(in[f]), o);
    }
    return bytes;
}

} // namespace vell
