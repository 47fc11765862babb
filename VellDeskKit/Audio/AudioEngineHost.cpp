#include "Audio/AudioEngineHost.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"
#include "Foundation/Error.h"
#include "Foundation/ProcessWide.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vell {

namespace {

ProcessWide<std::shared_ptr<AudioDeviceBackend>>& sharedBackend()
{
    static ProcessWide<std::shared_ptr<AudioDeviceBackend>> backend("the audio backend of AudioEngineHost::shared()");
    return backend;
}

} // namespace

struct AudioEngineHost::Feed {
    explicit Feed(AudioFormat output, SerialQueue& queue)
        : executor(queue)
        , outputFormat(output)
    {
    }

    struct Block {
        PCMBuffer buffer;
        std::uint64_t generation;
    };

    // On the server's thread: keeps a copy of the block. While no lease is
    // held it joins the newest native audio, unconverted, and nothing else
    // wakes: a warm microphone costs its stream and no more. While a lease
    // is held it goes to the executor at once, so the lease's audio is not
    // delayed.
    void handOver(const PCMBuffer& buffer, std::uint64_t ofGeneration)
    {
        auto copy = copyPCMBuffer(buffer);
        if (!copy)
            return;
        bool wake = false;
        {
            const std::lock_guard lock(waitingMutex);
            if (!leaseHeld) {
                keepNative({ std::move(*copy), ofGeneration });
                return;
            }
            waiting.push_back({ std::move(*copy), ofGeneration });
            wake = !drainPosted;
            drainPosted = true;
        }
        if (wake)
            executor.post([this] { takeInWaiting(); });
    }

    // Under the lock: the newest native audio, as much as a lease's pre-roll
    // needs once converted; the oldest whole blocks go.
    void keepNative(Block block)
    {
        nativeFrames += block.buffer.frameLength();
        native.push_back(std::move(block));
        while (!native.empty() && nativeFrames - native.front().buffer.frameLength() >= nativeCapacity) {
            nativeFrames -= native.front().buffer.frameLength();
            native.pop_front();
            nativeContinuous = false;
        }
    }

    // On the executor: delivers every block handed to it so far, in order.
    void takeInWaiting()
    {
        std::vector<Block> blocks;
        {
            const std::lock_guard lock(waitingMutex);
            blocks.swap(waiting);
            drainPosted = false;
        }
        for (const Block& block : blocks)
            deliver(block.buffer, block.generation);
    }

    // On the executor: converts the native audio kept so far into the
    // pre-roll, and from then on, while `held`, blocks come to the executor
    // one by one. Both under one lock with the blocks' arrival: a block is
    // either kept native, and converted here, or handed to the executor
    // after this, never both and never neither.
    void setLeaseHeld(bool held)
    {
        std::deque<Block> kept;
        bool continuous = true;
        {
            const std::lock_guard lock(waitingMutex);
            leaseHeld = held;
            if (!held) {
                // What came after the lease's last delivery leads the next
                // pre-roll.
                for (Block& block : waiting)
                    keepNative(std::move(block));
                waiting.clear();
                return;
            }
            kept.swap(native);
            nativeFrames = 0;
            continuous = std::exchange(nativeContinuous, true);
        }
        convertKept(kept, continuous);
    }

    // On the executor: what was kept native goes into the pre-roll, through
    // the converter, which starts afresh where older audio was let go.
    void convertKept(const std::deque<Block>& kept, bool continuous)
    {
        if (kept.empty())
            return;
        if (!continuous && resampler) {
            resampler->reset();
            framesIn = 0;
            framesOut = 0;
        }
        for (const Block& block : kept)
            deliver(block.buffer, block.generation);
    }

    // On the executor, as the current stream closes: its native audio is
    // converted while its converter is still there.
    void convertAllKept()
    {
        std::deque<Block> kept;
        bool continuous = true;
        {
            const std::lock_guard lock(waitingMutex);
            kept.swap(native);
            nativeFrames = 0;
            continuous = std::exchange(nativeContinuous, true);
        }
        convertKept(kept, continuous);
    }

    // On the executor: forgets the pre-roll, converted or not.
    void clearPreRoll()
    {
        {
            const std::lock_guard lock(waitingMutex);
            native.clear();
            nativeFrames = 0;
            nativeContinuous = false;
        }
        preRoll.clear();
    }

    // The frames a lease taken now would have as pre-roll (near enough:
    // what the converter still holds is left out).
    std::uint32_t preRollFrames() const
    {
        double pending = 0;
        {
            const std::lock_guard lock(waitingMutex);
            if (nativeRate > 0)
                pending = double(nativeFrames) * outputFormat.sampleRate / nativeRate;
        }
        return std::uint32_t(std::min<double>(AudioEngineHost::preRollFrames, preRoll.totalFrames() + pending));
    }

    // On the executor, for a new stream: how much native audio it keeps.
    void setNativeRate(double rate)
    {
        const std::lock_guard lock(waitingMutex);
        nativeRate = rate;
        nativeCapacity
            = std::uint64_t(std::ceil(double(AudioEngineHost::preRollFrames) * rate / outputFormat.sampleRate))
            + 2ULL * tapBufferSize;
    }

    // Converts a block of the current stream, keeps it and hands it to the
    // lease.
    void deliver(const PCMBuffer& buffer, std::uint64_t ofGeneration)
    {
        if (ofGeneration != generation || !resampler)
            return;
        auto converted = resampler->resample(buffer);
        const std::uint64_t inBefore = std::exchange(framesIn, framesIn + buffer.frameLength());
        if (!converted || converted->frameLength() == 0)
            return;
        const std::uint64_t outBefore = std::exchange(framesOut, framesOut + converted->frameLength());
        converted->setCaptureTime(convertedCaptureTime(
            buffer.captureTime(), inBefore, buffer.format().sampleRate, outBefore, converted->format().sampleRate));
        preRoll.append(*converted);
        if (lease && live)
            live->yield(std::move(*converted));
    }

    // Ends the lease's stream (with `failure`, when given).
    void endLease(std::exception_ptr failure = {})
    {
        if (live)
            live->finish(std::move(failure));
        live.reset();
        lease.reset();
        setLeaseHeld(false);
    }

    SerialQueue& executor;
    mutable std::mutex waitingMutex;
    // While a lease is held: blocks for the executor.
    std::vector<Block> waiting;
    bool drainPosted = false;
    bool leaseHeld = false;
    // While none is: the newest native blocks, and whether they follow on
    // from the last block converted.
    std::deque<Block> native;
    std::uint64_t nativeFrames = 0;
    std::uint64_t nativeCapacity = 0;
    double nativeRate = 0;
    bool nativeContinuous = false;

    const AudioFormat outputFormat;
    PCMRingBuffer preRoll { AudioEngineHost::preRollFrames };
    std::shared_ptr<PCMResampler> resampler;
    // Frames into and out of the resampler since it last started: how the
    // converted buffers' capture times follow the server's.
    std::uint64_t framesIn = 0;
    std::uint64_t framesOut = 0;
    // The stream whose blocks are converted; blocks of an earlier one are
    // dropped.
    std::uint64_t generation = 0;
    std::optional<Uuid> lease;
    std::optional<AudioBufferContinuation> live;
};

template <class T> AsyncStream<T> AudioEngineHost::onExecutor(std::function<T(Feed&)> job)
{
    auto made = makeStream<T>(BufferingPolicy::unbounded());
    // The feed outlives every job: the host ends its executor first.
    m_executor->post([job = std::move(job), continuation = made.second, feed = m_feed.get()] {
        try {
            feed->takeInWaiting();
            continuation.yield(job(*feed));
        } catch (...) {
            continuation.finish(std::current_exception());
        }
    });
    return std::move(made.first);
}

// Held by the operation whose turn it is; passes the turn on when dropped.
class AudioEngineHost::Turn final {
public:
    explicit Turn(AudioEngineHost* host, LifetimeGuard::Alive alive)
        : m_host(host)
        , m_alive(std::move(alive))
    {
    }
    Turn(Turn&& other) noexcept
        : m_host(std::exchange(other.m_host, nullptr))
        , m_alive(std::move(other.m_alive))
    {
    }
    Turn& operator=(Turn&&) = delete;
    ~Turn()
    {
        if (m_host && m_alive)
            m_host->passTurn();
    }

private:
    AudioEngineHost* m_host;
    LifetimeGuard::Alive m_alive;
};

AudioEngineHost::AudioEngineHost(std::shared_ptr<AudioDeviceBackend> backend, QObject* parent)
    : QObject(parent)
    , m_backend(std::move(backend))
    , m_outputFormat(*AudioFormat::planarFloat(16000, 1))
    , m_executor(std::make_unique<SerialQueue>("vell-mic-host"))
    , m_feed(std::make_unique<Feed>(m_outputFormat, *m_executor))
{
}

AudioEngineHost::~AudioEngineHost()
{
    m_configChangeObserver.reset();
    // No block comes once the stream is closed; the executor then runs what
    // it was handed and ends, before the feed goes.
    closeStream();
    m_executor.reset();
    m_feed->endLease();
}

std::uint32_t AudioEngineHost::preRollFrameCount() const
{
    return m_feed->preRollFrames();
}

QCoro::Task<void> AudioEngineHost::caughtUp()
{
    auto done = onExecutor<bool>([](Feed&) { return true; });
    co_await done.next();
}

AudioEngineHost& AudioEngineHost::shared()
{
    // Lives as long as the process: dictation may use it until the end.
    static auto* host = new AudioEngineHost(sharedBackend().use());
    return *host;
}

void AudioEngineHost::installSharedBackend(std::shared_ptr<AudioDeviceBackend> backend)
{
    sharedBackend().install(std::move(backend));
}

void AudioEngineHost::setPreWarmed(bool preWarmed)
{
    if (m_preWarmed == preWarmed)
        return;
    m_preWarmed = preWarmed;
    Q_EMIT stateChanged();
}

QCoro::Task<AudioEngineHost::Turn> AudioEngineHost::takeTurn()
{
    auto alive = m_lifetime.alive();
    if (!m_busy) {
        m_busy = true;
        co_return Turn(this, alive);
    }
    auto [stream, continuation] = makeStream<bool>(BufferingPolicy::bufferingOldest(1));
    m_waiting.push_back(continuation);
    co_await stream.next();
    // The turn was handed to us (or the host is gone, and nothing is ours).
    co_return Turn(alive ? this : nullptr, alive);
}

void AudioEngineHost::passTurn()
{
    while (!m_waiting.empty()) {
        auto next = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (next.yield(true) == YieldResult::enqueued)
            return; // still busy: the turn is theirs now
    }
    m_busy = false;
}

QCoro::Task<void> AudioEngineHost::preWarm()
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive || m_preWarmed)
        co_return;

    const AudioDeviceInfo input = co_await m_backend->defaultInput();
    if (!alive)
        co_return;
    qCInfo(loggers::audioEngineHost(), "[Host] Pre-warming engine — native %fHz %uch", input.sampleRate,
        input.channelCount);

    const auto native = AudioFormat::planarFloat(input.sampleRate, input.channelCount);
    auto resampler
        = native ? PCMResampler::create(*native, m_outputFormat.channelCount, m_outputFormat.sampleRate) : nullptr;
    if (!resampler)
        throw AudioCaptureError(AudioCaptureError::Kind::invalidFormat);
    m_nativeInputFormat = native;

    // The old stream ends before the executor starts on the new one: what it
    // handed over still goes to the pre-roll, and nothing of it follows.
    closeStream();
    const std::uint64_t generation = ++m_generation;
    m_resampler = std::move(resampler);
    {
        std::shared_ptr<PCMResampler> converter = m_resampler;
        auto started = onExecutor<bool>([converter, generation, rate = input.sampleRate](Feed& feed) {
            feed.resampler = converter;
            feed.framesIn = 0;
            feed.framesOut = 0;
            feed.generation = generation;
            feed.setNativeRate(rate);
            return true;
        });
        co_await started.next();
        if (!alive)
            co_return;
    }

    AudioDeviceStreamRequest request;
    request.sampleRate = input.sampleRate;
    request.channelCount = input.channelCount;
    request.framesPerBuffer = tapBufferSize;
    // Blocks as long as the tap's: the server's smaller packets are gathered
    // on its thread, and handed on once per tap buffer.
    request.framesPerDelivery = tapBufferSize;
    // Nothing lines a dictation's audio up with another stream: its capture
    // times need not be sharp to the sample, and a stream kept warm all day
    // asks the server where it stands only now and then.
    request.retimeSeconds = timingSeconds;
    // The stream calls this until it is closed, and the host closes it before
    // it ends its executor.
    request.onBuffer
        = [feed = m_feed.get(), generation](const PCMBuffer& buffer) { feed->handOver(buffer, generation); };
    // The stream calls this from inside itself: the host looks at it on a
    // later turn of the loop (a call that finds the host gone is dropped).
    request.onEnded = [this] {
        QMetaObject::invokeMethod(
            this, [this] { handleConfigurationChange(); }, Qt::QueuedConnection);
    };

    try {
        auto stream = co_await m_backend->openStream(std::move(request));
        if (!alive)
            co_return;
        m_stream = std::move(stream);
    } catch (...) {
        if (alive) {
            closeStream();
            m_resampler.reset();
            m_nativeInputFormat.reset();
            qCCritical(loggers::audioEngineHost(), "[Host] engine.start() failed — tap removed for retry safety");
        }
        throw;
    }
    installConfigurationObserver();
    qCInfo(loggers::audioEngineHost(), "[Host] Engine started");
    // Opened again during a rest (a device change): it rests too.
    if (m_resting) {
        try {
            co_await m_stream->setCorked(true);
            if (!alive)
                co_return;
            m_corked = true;
        } catch (const std::exception&) {
            // It flows, as before the rest.
        }
    }
    setPreWarmed(true);
}

void AudioEngineHost::installConfigurationObserver()
{
    if (m_configChangeObserver)
        return;
    auto alive = m_lifetime.alive();
    m_configChangeObserver = m_backend->observeChanges([this, alive] {
        if (alive)
            handleConfigurationChange();
    });
}

void AudioEngineHost::closeStream()
{
    m_stream.reset();
    m_corked = false;
    // What the closed stream handed over is converted first.
    m_executor->post([feed = m_feed.get()] {
        feed->takeInWaiting();
        feed->convertAllKept();
        feed->resampler.reset();
    });
}

QCoro::Task<void> AudioEngineHost::handleConfigurationChange()
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive)
        co_return;
    const bool engineRunning = m_stream && m_stream->isRunning();
    const bool hasLease = m_activeLease.has_value();
    qCInfo(loggers::audioEngineHost(), "[Host] AVAudioEngineConfigurationChange — engineRunning=%d, activeLease=%d",
        int(engineRunning), int(hasLease));
    CrashReporting::addBreadcrumb(QStringLiteral("audio.engine"), QStringLiteral("configuration change"),
        CrashLevel::info,
        CrashReporting::Extras {
            { QStringLiteral("engineRunning"), engineRunning },
            { QStringLiteral("hasActiveLease"), hasLease },
            { QStringLiteral("platform"), QStringLiteral("linux") },
        });
    if (engineRunning || !m_preWarmed)
        co_return;
    // The stream is gone: with or without a lease, the next preWarm() has to
    // open a new one, so a lease taken after it receives live audio. A held
    // lease has everything delivered so far, then the loss.
    qCWarning(loggers::audioEngineHost(), "[Host] Input stream lost — the engine is cold until the next pre-warm");
    closeStream();
    m_activeLease.reset();
    m_preWarmed = false;
    auto ended = onExecutor<bool>([](Feed& feed) {
        feed.endLease(AudioDeviceError::inputLost(QStringLiteral("microphone input ended")));
        return true;
    });
    co_await ended.next();
    if (!alive)
        co_return;
    Q_EMIT inputLost();
    Q_EMIT stateChanged();
}

QCoro::Task<void> AudioEngineHost::shutdown()
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive || !m_preWarmed)
        co_return;
    m_configChangeObserver.reset();
    closeStream();
    m_activeLease.reset();
    m_nativeInputFormat.reset();
    m_preWarmed = false;
    auto stopped = onExecutor<bool>([](Feed& feed) {
        feed.endLease();
        feed.clearPreRoll();
        return true;
    });
    co_await stopped.next();
    if (!alive)
        co_return;
    qCInfo(loggers::audioEngineHost(), "[Host] Engine stopped");
    Q_EMIT stateChanged();
}

QCoro::Task<AudioEngineHost::Lease> AudioEngineHost::acquireLease()
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive || !m_preWarmed)
        throw AudioCaptureError(AudioCaptureError::Kind::notStarted);
    if (m_activeLease)
        throw AudioCaptureError(AudioCaptureError::Kind::leaseInUse);
    // A dictation wants its audio now: the rest ends.
    m_resting = false;
    if (m_corked && m_stream) {
        try {
            co_await m_stream->setCorked(false);
        } catch (const std::exception&) {
            throw AudioCaptureError(AudioCaptureError::Kind::notStarted);
        }
        if (!alive)
            throw AudioCaptureError(AudioCaptureError::Kind::notStarted);
        m_corked = false;
    }
    // The snapshot and the live stream are set up in one job on the
    // executor, where blocks are delivered: none is in both, none is missed.
    const Uuid id = Uuid::random();
    m_activeLease = id;
    auto leased = onExecutor<Lease>([id](Feed& feed) {
        Lease made;
        made.id = id;
        // What was kept native is converted now, and every later block
        // goes to the lease's stream.
        feed.setLeaseHeld(true);
        made.preRoll = feed.preRoll.snapshot(preRollFrames);
        auto stream = makeAudioBufferStream();
        made.buffers = std::move(stream.first);
        made.outputFormat = feed.outputFormat;
        feed.lease = id;
        feed.live = stream.second;
        return made;
    });
    std::optional<Lease> lease;
    try {
        lease = co_await leased.next();
    } catch (...) {
        // Not handed out: the next request may have the microphone.
        if (alive)
            m_activeLease.reset();
        throw;
    }
    if (!alive || !lease)
        throw AudioCaptureError(AudioCaptureError::Kind::notStarted);
    lease->nativeInputFormat = m_nativeInputFormat;
    co_return std::move(*lease);
}

QCoro::Task<void> AudioEngineHost::setResting(bool resting)
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive)
        co_return;
    m_resting = resting;
    // A dictation under way keeps its audio.
    const bool cork = resting && !m_activeLease;
    if (!m_stream || cork == m_corked)
        co_return;
    try {
        co_await m_stream->setCorked(cork);
    } catch (const std::exception& error) {
        qCWarning(loggers::audioEngineHost(), "[Host] Could not %s the warm input: %s", cork ? "cork" : "uncork",
            qUtf8Printable(describeException(error)));
        co_return;
    }
    if (!alive)
        co_return;
    m_corked = cork;
    // What is held from before the rest does not lead into what follows it.
    auto cleared = onExecutor<bool>([](Feed& feed) {
        feed.clearPreRoll();
        return true;
    });
    co_await cleared.next();
    if (!alive)
        co_return;
    qCInfo(loggers::audioEngineHost(), "[Host] Warm input %s", cork ? "resting" : "flowing again");
}

QCoro::Task<void> AudioEngineHost::releaseLease(Uuid id)
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive || !m_activeLease || *m_activeLease != id)
        co_return;
    m_activeLease.reset();
    auto released = onExecutor<bool>([](Feed& feed) {
        feed.endLease();
        return true;
    });
    co_await released.next();
}

} // namespace vell
