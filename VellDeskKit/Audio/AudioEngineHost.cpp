#include "Audio/AudioEngineHost.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"
#include "Foundation/Error.h"
#include "Foundation/ProcessWide.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <utility>

namespace vell {

namespace {

ProcessWide<std::shared_ptr<AudioDeviceBackend>>& sharedBackend()
{
    static ProcessWide<std::shared_ptr<AudioDeviceBackend>> backend("the audio backend of AudioEngineHost::shared()");
    return backend;
}

} // namespace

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
{
}

AudioEngineHost::~AudioEngineHost()
{
    m_configChangeObserver.reset();
    closeStream();
    if (m_liveContinuation)
        m_liveContinuation->finish();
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
    m_resampler = std::move(resampler);
    m_framesIn = 0;
    m_framesOut = 0;
    m_nativeInputFormat = native;

    // A fresh queue from the audio thread for the new stream; the old one's
    // pump ends with it.
    closeStream();
    const std::uint64_t generation = ++m_generation;
    auto [tapStream, tapEnd] = makeAudioBufferStream();
    // A plain copy: lambdas cannot capture a structured binding in C++20.
    auto tapContinuation = tapEnd;
    m_tapContinuation = tapContinuation;

    AudioDeviceStreamRequest request;
    request.sampleRate = input.sampleRate;
    request.channelCount = input.channelCount;
    request.framesPerBuffer = tapBufferSize;
    request.onBuffer = [tapContinuation](const PCMBuffer& buffer) {
        // The server may reuse its buffer: hand on a copy, or nothing.
        if (auto copy = copyPCMBuffer(buffer))
            tapContinuation.yield(std::move(*copy));
    };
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
    pump(std::move(tapStream), generation);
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
    m_tapContinuation.finish();
    m_tapContinuation = {};
}

QCoro::Task<void> AudioEngineHost::pump(AudioBufferStream stream, std::uint64_t generation)
{
    auto alive = m_lifetime.alive();
    while (auto buffer = co_await stream.next()) {
        if (!alive || generation != m_generation)
            co_return;
        deliver(*buffer);
    }
}

void AudioEngineHost::deliver(const PCMBuffer& buffer)
{
    if (!m_resampler)
        return;
    auto converted = m_resampler->resample(buffer);
    const std::uint64_t inBefore = std::exchange(m_framesIn, m_framesIn + buffer.frameLength());
    if (!converted || converted->frameLength() == 0)
        return;
    const std::uint64_t outBefore = std::exchange(m_framesOut, m_framesOut + converted->frameLength());
    converted->setCaptureTime(convertedCaptureTime(
        buffer.captureTime(), inBefore, buffer.format().sampleRate, outBefore, converted->format().sampleRate));
    m_preRoll.append(*converted);
    if (m_activeLease && m_liveContinuation)
        m_liveContinuation->yield(*converted);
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
    if (m_liveContinuation)
        m_liveContinuation->finish(AudioDeviceError::inputLost(QStringLiteral("microphone input ended")));
    m_liveContinuation.reset();
    m_activeLease.reset();
    closeStream();
    m_preWarmed = false;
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
    m_preRoll.clear();
    if (m_liveContinuation)
        m_liveContinuation->finish();
    m_liveContinuation.reset();
    m_activeLease.reset();
    m_nativeInputFormat.reset();
    qCInfo(loggers::audioEngineHost(), "[Host] Engine stopped");
    setPreWarmed(false);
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
    // The snapshot and the live stream are set up in one step on the main
    // thread, where buffers are delivered: none is in both, none is missed.
    Lease lease;
    lease.id = Uuid::random();
    lease.preRoll = m_preRoll.snapshot(preRollFrames);
    auto [stream, continuation] = makeAudioBufferStream();
    lease.buffers = std::move(stream);
    lease.nativeInputFormat = m_nativeInputFormat;
    lease.outputFormat = m_outputFormat;
    m_activeLease = lease.id;
    m_liveContinuation = continuation;
    co_return lease;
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
    m_preRoll.clear();
    qCInfo(loggers::audioEngineHost(), "[Host] Warm input %s", cork ? "resting" : "flowing again");
}

QCoro::Task<void> AudioEngineHost::releaseLease(Uuid id)
{
    auto alive = m_lifetime.alive();
    auto turn = co_await takeTurn();
    if (!alive || !m_activeLease || *m_activeLease != id)
        co_return;
    if (m_liveContinuation)
        m_liveContinuation->finish();
    m_liveContinuation.reset();
    m_activeLease.reset();
}

} // namespace vell
