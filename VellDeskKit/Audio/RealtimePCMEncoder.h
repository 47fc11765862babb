#pragma once

#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"
#include "Audio/PCMResampler.h"

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <optional>

namespace vell {

// Prepares captured audio for the transcription socket as 16-bit PCM. A
// one-channel session gets mono at its rate (converted unless the buffer
// already is mono within 0.5 Hz of it); a multi-channel session gets the
// buffers as they come.
//
// The converter keeps its state while the input format stays the same and
// holds back its filter delay (about 55 ms); flush() hands that tail on at
// the end of the stream.
class RealtimePCMEncoder final {
public:
    RealtimePCMEncoder(std::int64_t targetSampleRate, std::int64_t channels);

    double targetSampleRate() const { return m_targetSampleRate; }
    std::int64_t channels() const { return m_channels; }

    // The buffer as 16-bit PCM; none when it cannot be sent, including when
    // the converter gives no frames for it (never empty bytes).
    std::optional<QByteArray> encode(const PCMBuffer& buffer);

    // At stop: the converter's tail as 16-bit PCM, so the last audio reaches
    // the socket too, and the converter ready for a fresh stream. None when
    // nothing was held back (no conversion ran, or it had no frames left).
    std::optional<QByteArray> flush();

    // False without a remembered format; else whether the rates differ by
    // less than 0.5 Hz and sample type, channel count and layout agree.
    static bool formatMatches(const std::optional<AudioFormat>& remembered, const AudioFormat& format);

private:
    double m_targetSampleRate;
    std::int64_t m_channels;
    std::unique_ptr<PCMResampler> m_resampler;
    std::optional<AudioFormat> m_resamplerSourceFormat;
};

} // namespace vell
