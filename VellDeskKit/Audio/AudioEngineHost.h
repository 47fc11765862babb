#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioDeviceBackend.h"
#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"
#include "Audio/PCMResampler.h"
#include "Audio/PCMRingBuffer.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Async/SerialQueue.h"
#include "Foundation/Json/Uuid.h"

#include <QCoroTask>
#include <QObject>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

// One process-wide microphone engine for dictation, started ahead of time so
// the first syllable is never lost to the time a stream needs to open. It
// keeps the last half second of the default input, as 16 kHz mono float
// once a lease takes it; a lease receives that pre-roll plus every following
// buffer until it is released. One lease at a time. Each buffer keeps the
// time its first frame was captured, as the server timed it.
//
// An actor: every operation runs alone, callers wait. Its operations are
// called and answer on the main thread; the audio itself never goes there
// while no lease is held. While the microphone is only kept warm, the audio
// thread keeps the newest native blocks itself and wakes nobody; taking a
// lease converts them into the pre-roll. While a lease is held, recorded
// blocks travel from the audio thread in arrival order to the host's own
// executor, a thread that converts them, keeps them as pre-roll and feeds
// the lease. The operations that touch the pre-roll or the lease (taking
// and ending a lease, a rest, a shutdown) run on that executor too, in
// order with the blocks: no buffer is both in a lease's pre-roll and on its
// stream, and none is missed. The main thread is woken only by a held
// lease's stream. Signals are emitted on the main thread.
class AudioEngineHost final : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t tapBufferSize = 2048;
    static constexpr std::uint32_t preRollFrames = 8000;
    // How often the warm stream's timing is asked of the server.
    static constexpr double timingSeconds = 2.0;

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
    std::uint32_t preRollFrameCount() const;
    // Returns once every block the server handed over before the call has
    // been converted, kept and handed to the lease.
    QCoro::Task<void> caughtUp();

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

    // What the executor owns: the converter, the pre-roll and the lease's
    // producer end.
    struct Feed;
    // Runs `job` on the executor after every block handed to it before; the
    // stream answers with its result (or its exception) on the main thread.
    template <class T> AsyncStream<T> onExecutor(std::function<T(Feed&)> job);

    void installConfigurationObserver();
    void closeStream();
    void setPreWarmed(bool preWarmed);

    std::shared_ptr<AudioDeviceBackend> m_backend;
    AudioFormat m_outputFormat;
    std::optional<AudioFormat> m_nativeInputFormat;
    // The current stream's converter, which the executor shares.
    std::shared_ptr<PCMResampler> m_resampler;
    std::unique_ptr<SerialQueue> m_executor;
    std::unique_ptr<Feed> m_feed;
    std::unique_ptr<AudioDeviceStream> m_stream;
    std::uint64_t m_generation = 0; // of the current stream
    bool m_preWarmed = false;
    // Asked to rest, and whether the current stream is corked for it.
    bool m_resting = false;
    bool m_corked = false;
    // The lease held, as the main thread knows it (the executor keeps its
    // producer end).
    std::optional<Uuid> m_activeLease;
    std::optional<AudioDeviceSubscription> m_configChangeObserver;

    bool m_busy = false;
    std::deque<AsyncStreamContinuation<bool>> m_waiting;
    LifetimeGuard m_lifetime;
};

} // namespace vell
