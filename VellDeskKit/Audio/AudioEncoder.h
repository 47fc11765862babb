#pragma once

#include "Audio/PCMBuffer.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace vell {

// Encodes captured buffers as they come into 16-bit PCM for the recording's
// WAV file. The fields describe the stream; encoding does not read them.
class AudioEncoder final {
public:
    AudioEncoder(std::int64_t sampleRate, std::int64_t channels, std::int64_t bitrate)
        : m_sampleRate(sampleRate)
        , m_channels(channels)
        , m_bitrate(bitrate)
    {
    }

    std::int64_t sampleRate() const { return m_sampleRate; }
    std::int64_t channels() const { return m_channels; }
    std::int64_t bitrate() const { return m_bitrate; }

    // pcm16Data of the buffer.
    std::optional<QByteArray> encode(const PCMBuffer& buffer) const;

private:
    std::int64_t m_sampleRate;
    std::int64_t m_channels;
    std::int64_t m_bitrate;
};

} // namespace vell
