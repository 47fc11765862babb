#pragma once

#include "Audio/AudioCaptureConfig.h"
#include "Audio/AudioCaptureSource.h"
#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioDeviceTap.h"

#include <cstdint>
#include <memory>

namespace vell {

// The microphone of a recording: its own recording stream on the default
// input, opened at the device's native rate and channel count, converted to
// the capture's target format on the audio thread and delivered on
// `audioBuffers()`.
//
// Separate from the shared dictation engine (AudioEngineHost). Destroying a
// running capture closes its stream: the microphone never stays on. When the
// server ends the input, the capture stops and reports `inputLost`.
class MicrophoneCapture final : public AudioCaptureSource {
    Q_OBJECT
public:
    explicit MicrophoneCapture(
        std::shared_ptr<AudioDeviceBackend> backend, AudioCaptureConfig config = AudioCaptureConfig::defaultConfig());
    ~MicrophoneCapture() override;

    bool isRecording() const override { return m_isRecording; }
    bool isPaused() const override { return m_isPaused; }

    // Throws AudioCaptureError (invalidFormat) or the server's AudioDeviceError.
    QCoro::Task<void> start() override;
    // Never throws: while paused, recorded audio is dropped even if the
    // server did not suspend the stream.
    QCoro::Task<void> pause() override;
    // Throws AudioDeviceError and stays paused when the stream cannot resume.
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    AudioBufferStream audioBuffers() override { return m_tap->takeStream(); }

    const AudioCaptureConfig& config() const { return m_config; }

private:
    void handleInputLost(std::uint64_t run);

    std::shared_ptr<AudioDeviceBackend> m_backend;
    AudioCaptureConfig m_config;
    std::shared_ptr<AudioDeviceTap> m_tap = std::make_shared<AudioDeviceTap>();
    std::unique_ptr<AudioDeviceStream> m_stream;
    bool m_isRecording = false;
    bool m_isPaused = false;
    std::uint64_t m_run = 0; // counts starts, so a late word of a lost stream knows its run
};

} // namespace vell
