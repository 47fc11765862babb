#pragma once

#include "Audio/AudioCaptureConfig.h"
#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioDeviceTap.h"
#include "Audio/SystemAudioCaptureSource.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QString>
#include <atomic>
#include <memory>

namespace vell {

// What the system plays: the mixed output of every program, recorded from the
// monitor source of the default output device while it keeps playing to the
// listener, converted on the audio thread and delivered on `audioBuffers()`.
// The format chosen at start is used until stop; when the default output
// changes, the capture carries on from the new output's monitor on the same
// stream of buffers (DefaultMonitorStream). When the server ends the monitor
// stream for good, the capture stops and reports `inputLost`.
class SystemAudioCapture final : public SystemAudioCaptureSource {
    Q_OBJECT
public:
    // The rate and channel count the capture records at, and which source of
    // information gave them.
    struct NativeFormat {
        enum class Source { monitor, outputDevice, serverDefault, assumed };
        double sampleRate = 48000;
        std::uint32_t channelCount = 2;
        Source source = Source::assumed;
    };

    static constexpr auto silenceWatchdogDelay = std::chrono::seconds(3);

    explicit SystemAudioCapture(std::shared_ptr<AudioDeviceBackend> backend,
        AudioCaptureConfig config = AudioCaptureConfig::defaultConfig(), Clock& clock = Clock::system());
    ~SystemAudioCapture() override;

    bool isRecording() const override { return m_isCapturing; }
    bool isPaused() const override { return m_isPaused; }

    // Throws SystemAudioCaptureError, or AudioCaptureError (invalidFormat).
    QCoro::Task<void> start() override;
    // Throw SystemAudioCaptureError.
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    AudioBufferStream audioBuffers() override { return m_tap->takeStream(); }

    QCoro::Task<bool> waitForAudio(Clock::Duration timeout) override;
    // The same wait for a block with an audible sample.
    QCoro::Task<bool> waitForAudibleAudio(Clock::Duration timeout);
    bool hasReceivedBuffers() const { return m_flags->bufferReceived.load(); }
    bool hasReceivedAudio() const { return m_flags->audioReceived.load(); }

    // First that is known: the monitor's format, the output device's, the
    // server's default rate with two channels, else 48 kHz stereo.
    static NativeFormat chooseNativeFormat(const AudioOutputInfo& output);
    // A short name of what the device hangs on, for reports: "usb",
    // "bluetooth", "virtual", ...; "transport_" and the bus for an unknown
    // bus; "unknown" when the server says nothing.
    static QString transportName(const AudioDeviceInfo& device);

private:
    struct Flags {
        std::atomic<bool> bufferReceived { false };
        std::atomic<bool> audioReceived { false };
        void clear()
        {
            bufferReceived.store(false);
            audioReceived.store(false);
        }
    };

    // Returns whether a capture was running.
    bool stopCapture(const char* reason = "stop", std::exception_ptr failure = {});
    void handleInputLost(std::uint64_t run);
    void scheduleWatchdog(const QString& deviceName, const QString& transport);
    QCoro::Task<bool> waitForFlag(const std::atomic<bool>& flag, Clock::Duration timeout);

    std::shared_ptr<AudioDeviceBackend> m_backend;
    AudioCaptureConfig m_config;
    Clock& m_clock;
    std::shared_ptr<AudioDeviceTap> m_tap = std::make_shared<AudioDeviceTap>();
    std::shared_ptr<Flags> m_flags = std::make_shared<Flags>();
    std::unique_ptr<AudioDeviceStream> m_stream;
    bool m_isCapturing = false;
    bool m_isPaused = false;
    std::uint64_t m_run = 0; // counts starts, so a watchdog knows its run
    Clock::TimerId m_watchdog = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
