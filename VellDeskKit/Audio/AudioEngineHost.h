#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"
#include "Audio/PCMResampler.h"
#include "Audio/PCMRingBuffer.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/Uuid.h"

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

// One process-wide microphone engine for dictation, started ahead of time so
// the first syllable is never lost to the time a stream needs to open. It
// converts the default input to 16 kHz mono float continuously and keeps the
// last half second; a lease receives that pre-roll plus every following
// buffer until it is released. One lease at a time. Each buffer keeps the
// time its first frame was captured, as the server timed it.
//
// An actor on the main thread: every operation runs alone, callers wait.
// Recorded blocks travel from the audio thread to the host in arrival order
// through one queue, and are converted, kept and handed out on the main
// thread. Signals are emitted on the main thread.
class AudioEngineHost final : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t tapBufferSize = 2048;
    static constexpr std::uint32_t preRollFrames = 8000;

    struct Lease {
        Uuid id;
        std::vector<PCMBuffer> preRoll; // oldest first, at most preRollFrames in all
        // Live audio; ends on release or shutdown, and with an AudioDeviceError
        // (streamEnded) when the input is lost while the lease is held.
        AudioBufferStream buffers;
        std::optional<AudioFormat> nativeInputFormat;
        AudioFormat outputFormat;
    };

    explicit AudioEngineHost(std::shared_ptr<AudioDeviceBackend> backend, QObject* parent = nullptr);
    ~AudioEngineHost() override;

    // The process's host, made on first use with the backend the composition
    // root installed with `installSharedBackend`. Using it before that, or
    // installing after first use, ends the process with a message.
    static AudioEngineHost& shared();
    static void installSharedBackend(std::shared_ptr<AudioDeviceBackend> backend);

    // Starts the engine unless it runs. Throws AudioCaptureError
    // (invalidFormat) or the server's AudioDeviceError; a failed start can
    // be retried.
    QCoro::Task<void> preWarm();
    // Stops everything and forgets the pre-roll.
    QCoro::Task<void> shutdown();
    // Throws AudioCaptureError: notStarted before a pre-warm, leaseInUse
    // while another lease is held.
    QCoro::Task<Lease> acquireLease();
    // Ends the lease with this id; another id changes nothing.
    QCoro::Task<void> releaseLease(Uuid id);
    // While something else has the microphone for a long time (a
    // recording, during which no dictation starts), the warm stream is
    // corked: no audio flows into a pre-roll nobody can use, and the stream
    // stays open to flow again at once when the rest ends. A held lease keeps
    // its audio; a lease taken while resting ends the rest. Never throws: a
    // cork the server refuses leaves the stream flowing.
    QCoro::Task<void> setResting(bool resting);
    bool isResting() const { return m_resting; }
    // What the host does when devices change or its stream is lost.
    QCoro::Task<void> handleConfigurationChange();

    bool isPreWarmed() const { return m_preWarmed; }
    const AudioFormat& outputFormat() const { return m_outputFormat; }
    // Frames now held as pre-roll.
    std::uint32_t preRollFrameCount() const { return m_preRoll.totalFrames(); }

Q_SIGNALS:
    // `isPreWarmed()` changed.
    void stateChanged();
    // The audio server ended the engine's input stream: the host is cold
    // again, and a held lease's stream has ended with the loss.
    void inputLost();

private:
    // Lets one operation run at a time across its co_awaits.
    class Turn;
    QCoro::Task<Turn> takeTurn();
    void passTurn();

    void installConfigurationObserver();
    void closeStream();
    void setPreWarmed(bool preWarmed);
    QCoro::Task<void> pump(AudioBufferStream stream, std::uint64_t generation);
    void deliver(const PCMBuffer& buffer);

    std::shared_ptr<AudioDeviceBackend> m_backend;
    PCMRingBuffer m_preRoll { preRollFrames };
    AudioFormat m_outputFormat;
    std::optional<AudioFormat> m_nativeInputFormat;
    std::unique_ptr<PCMResampler> m_resampler;
    // Frames into and out of the resampler since the stream opened: how the
    // converted buffers' capture times follow the server's.
    std::uint64_t m_framesIn = 0;
    std::uint64_t m_framesOut = 0;
    std::unique_ptr<AudioDeviceStream> m_stream;
    AudioBufferContinuation m_tapContinuation; // audio thread to host
    std::uint64_t m_generation = 0; // of the current stream
    bool m_preWarmed = false;
    // Asked to rest, and whether the current stream is corked for it.
    bool m_resting = false;
    bool m_corked = false;
    std::optional<Uuid> m_activeLease;
    std::optional<AudioBufferContinuation> m_liveContinuation;
    std::optional<AudioDeviceSubscription> m_configChangeObserver;

    bool m_busy = false;
    std::deque<AsyncStreamContinuation<bool>> m_waiting;
    LifetimeGuard m_lifetime;
};

} // namespace vell
