#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioCaptureConfig.h"
#include "Audio/AudioCaptureSource.h"
#include "Audio/AudioDeviceBackend.h"
#include "Audio/PCMBuffer.h"
#include "Audio/SystemAudioCaptureSource.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vell {

// The microphone and the system's audio output at once, delivered as one
// stream: mixed to mono, or as two channels (microphone on 0, system on 1).
//
// The microphone is the clock: every 0.16 s the queued samples are cut into
// aligned chunks, and a late, silent or missing system side is padded with
// zeros instead of holding the microphone back for long.
//
// The two sides are lined up once by when their audio was captured: blocks
// the server timed (from its own count of each stream's frames, not from
// when the blocks came) say when their first frame was captured, so the system
// side's first frame is placed on the microphone's timeline where its time
// falls (a side that started later starts later in the recording; what it
// captured before the microphone started is left out), and from there both
// follow frame by frame. The placement waits until the system side has
// delivered `systemSettle` of audio, so that its timing has settled, and
// for the microphone's first block when the system side delivers first;
// while the system side delivers, a cut waits up to `systemLagLimit` for
// its samples. After a pause the sides are lined up afresh. Blocks without a
// capture time are queued one after another as they come. Both sources are
// asked for short packets: the server is asked for its timing at each one.
//
// A system side that stops delivering (or whose stream the server ends) is reported through
// `systemAudioStalledChanged`, never as a failure; a lost microphone ends the
// recording with `inputLost`.
//
// Runs on the main thread. Destroying a running capture stops both sources.
class DualAudioCapture final : public AudioCaptureSource {
    Q_OBJECT
public:
    static constexpr auto flushInterval = std::chrono::milliseconds(160);
    static constexpr auto earlyCheckTimeout = std::chrono::seconds(3);
    static constexpr auto staleAfter = std::chrono::seconds(4);
    static constexpr int ticksPerStallCheck = 18;
    static constexpr double systemSettle = 0.25; // seconds
    static constexpr double systemLagLimit = 0.6; // seconds
    // Once placed, a timed system block of another run (another output's
    // stream took over) that lies further than this from where the block
    // before it ended is placed by its own capture time: seconds.
    static constexpr double placementTolerance = 0.0005;
    // A gap longer than this between two system blocks is taken for a
    // timing fault, not for audio the output did not play: seconds.
    static constexpr double maxPlacedGap = 2.0;
    // The packets both sources are asked for, unless the config names its
    // own: 20 ms gives the server's timing a dozen answers per side before
    // the placement (smaller ones make a busy PipeWire graph drop cycles).
    static constexpr double timingPacketSeconds = 0.02;

    // With a microphone and a system capture on the server.
    DualAudioCapture(std::shared_ptr<AudioDeviceBackend> backend, AudioCaptureConfig config, bool mixToMono,
        Clock& clock = Clock::system());
    // With the given sources.
    DualAudioCapture(std::unique_ptr<AudioCaptureSource> mic, std::unique_ptr<SystemAudioCaptureSource> system,
        AudioCaptureConfig config, bool mixToMono, Clock& clock = Clock::system());
    ~DualAudioCapture() override;

    bool isRecording() const override { return m_isRecording; }
    bool isPaused() const override;

    // Throws the microphone's error, or DualAudioCaptureError when the system
    // side cannot start (the microphone is stopped again).
    QCoro::Task<void> start() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> resume() override;
    QCoro::Task<void> stop() override;
    AudioBufferStream audioBuffers() override { return m_output.take(); }

    bool mixToMono() const { return m_mixToMono; }
    bool hasSystemAudio() const { return m_hasSystemAudio.load(); }
    bool systemAudioStalled() const { return m_systemAudioStalled.load(); }
    bool systemAudioReceivedAny() const { return m_systemAudioReceivedAny.load(); }

    // Whether any sample of any channel is above 1e-6 in magnitude.
    static bool containsNonSilence(const PCMBuffer& buffer);

    // One step of the cutter; the flush loop calls it every 0.16 s.
    void flush();

Q_SIGNALS:
    // The system side stopped delivering audio (true), or delivers audible
    // audio again or was reset by a stop (false).
    void systemAudioStalledChanged(bool stalled);

private:
    void connectSources();
    void setSystemAudioStalled(bool stalled);
    void handleMicrophoneLost();
    QCoro::Task<void> endAfterMicrophoneLost();
    // The steps of stop(); the output stream ends with `failure` when given.
    QCoro::Task<void> finishRun(std::exception_ptr failure);
    // A best-effort step that puts a source back after a failed pause or
    // resume: its own failure is logged, the first one is what the caller sees.
    static void logUndoFailure(const char* step, const Captured<void>& outcome);
    void startTasks();
    // Moves what the microphone delivered since the last call into the
    // queue; the cutter calls it, so the microphone's buffers cost the main
    // loop no wake-up of their own.
    void takeMicrophoneBuffers();
    // The same for the system side, unless a watch of a stalled system side
    // takes its buffers as they come.
    void takeSystemBuffers();
    // Sets the stall and, while it lasts, takes each system buffer as it
    // arrives, so that audible audio clears it at once.
    void markSystemAudioStalled();
    QCoro::Task<void> watchStalledSystemAudio(std::uint64_t run);
    QCoro::Task<void> checkSystemAudioEarly(std::uint64_t run);
    QCoro::Task<void> runFlushLoop(CancellationToken token);
    void queueMicrophone(const PCMBuffer& buffer);
    void queueSystem(const PCMBuffer& buffer);
    // Appends a block of the placed system side where its capture time puts
    // it: after silence for a gap, less what lies before the queue's end.
    // How far it moved from following on (samples). Under `m_lock`.
    std::int64_t appendPlacedSystem(const PCMBuffer& buffer);
    // Cuts one chunk; at the end of a run or before a pause, everything the
    // microphone queued.
    void cut(bool final);
    // Puts the queued system samples on the microphone's timeline once their
    // time is known well enough (or at once when `force`). Under `m_lock`.
    void placeSystem(bool force);
    // The sides are lined up afresh from their next samples. Under `m_lock`.
    void restartAlignment();
    void resetBuffers();
    void markSystemActivity();
    void abandonRun();

    std::unique_ptr<AudioCaptureSource> m_mic;
    std::unique_ptr<SystemAudioCaptureSource> m_system;
    AudioCaptureConfig m_config;
    bool m_mixToMono;
    Clock& m_clock;
    CaptureOutputStream m_output;

    bool m_isRecording = false;
    bool m_isPausing = false; // the sources are being paused
    std::atomic<bool> m_hasSystemAudio { false };
    std::uint64_t m_run = 0; // a watch or check of an older run ends at once
    std::uint64_t m_systemWatchRun = 0; // the run whose stalled system side is watched; 0: none
    AudioBufferStream m_micStream;
    AudioBufferStream m_systemStream;
    std::optional<CancellationSource> m_flushCancel;
    std::optional<QCoro::Task<void>> m_flushTask;

    mutable std::mutex m_lock; // queues, paused flag and the last system time
    bool m_isPaused = false;
    std::vector<float> m_micBuffer;
    // Until the system side is placed, its samples from its first one; then
    // what lines up with the microphone's queue, sample for sample.
    std::vector<float> m_systemBuffer;
    // Since the start, or the end of the last pause: microphone samples cut,
    // and samples of each side received.
    std::uint64_t m_cutUpTo = 0;
    std::uint64_t m_micReceived = 0;
    std::uint64_t m_systemReceived = 0;
    // When each side's first sample since then was captured (steady-clock
    // seconds), from its latest timed block.
    std::optional<double> m_micOrigin;
    std::optional<double> m_systemOrigin;
    bool m_micDelivered = false; // a microphone block came since then
    bool m_systemPlaced = false;
    // The run of the system side's last block (PCMBuffer::captureRun): a
    // block of another one is placed by its own capture time.
    std::optional<std::uint64_t> m_systemRun;
    std::uint64_t m_systemSkip = 0; // samples of the run still to drop: they lie where the queue has been
    bool m_systemAudioStreamActive = false;
    std::optional<Clock::Duration> m_lastSystemBufferAt;
    std::atomic<bool> m_systemAudioReceivedAny { false };
    std::atomic<bool> m_systemAudioStalled { false };

    LifetimeGuard m_lifetime;
};

} // namespace vell
