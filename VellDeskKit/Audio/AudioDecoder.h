#pragma once

#include "Audio/PCMBuffer.h"

#include <QByteArrayView>
#include <cstdint>
#include <optional>

namespace vell {

// 16-bit signed little-endian PCM back into a float planar buffer. With
// several channels the bytes are taken as interleaved frames; a trailing
// partial frame (or odd byte) is ignored.
class AudioDecoder final {
public:
    AudioDecoder(std::int64_t sampleRate, std::int64_t channels)
        : m_sampleRate(sampleRate)
        , m_channels(channels)
    {
    }

    std::int64_t sampleRate() const { return m_sampleRate; }
    std::int64_t channels() const { return m_channels; }

    // None when the format is not valid or the buffer cannot be allocated.
    std::optional<PCMBuffer> decode(QByteArrayView bytes) const;

private:
    std::int64_t m_sampleRate;
    std::int64_t m_channels;
};

} // namespace vell
