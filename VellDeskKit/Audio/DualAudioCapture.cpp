#include "Audio/DualAudioCapture.h"

#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"
#include "Audio/DualAudioCaptureError.h"
#include "Audio/MicrophoneCapture.h"
#include "Audio/SystemAudioCapture.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace vell {

namespace {

constexpr float kAudibleThreshold = 1e-6F;

// The first n samples of `queue`, removed from it.
std::vector<float> takeFront(std::vector<float>& queue, std::size_t n)
{
    std::vector<float> chunk(queue.begin(), queue.begin() + std::ptrdiff_t(n));
    queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(n));
    return chunk;
}

// The samples appended: none when the buffer has no float samples.
std::uint32_t appendFirstChannel(std::vector<float>& queue, const PCMBuffer& buffer)
{
    const float* samples = buffer.floatChannelData(0);
    if (!samples)
        return 0;
    queue.insert(queue.end(), samples, samples + buffer.frameLength());
    return buffer.frameLength();
}

// When the first sample of a side was captured, from a timed block that
// follows `before` samples of that side.
std::optional<double> sideOrigin(const PCMBuffer& buffer, std::uint64_t before, double rate)
{
    const auto captured = buffer.captureTime();
    if (!captured || rate <= 0)
        return std::nullopt;
    return std::chrono::duration<double>(captured->time_since_epoch()).count() - double(before) / rate;
}

// The sides are lined up by when their packets arrive.
AudioCaptureConfig withTimingPackets(AudioCaptureConfig config)
{
    if (config.packetSeconds <= 0)
        config.packetSeconds = DualAudioCapture::timingPacketSeconds;
    return config;
}

} // namespace

DualAudioCapture::DualAudioCapture(
    std::shared_ptr<AudioDeviceBackend> backend, AudioCaptureConfig config, bool mixToMono, Clock& clock)
    : DualAudioCapture(std::make_unique<MicrophoneCapture>(backend, withTimingPackets(config)),
        std::make_unique<SystemAudioCapture>(backend, withTimingPackets(config), clock), config, mixToMono, clock)
{
}

DualAudioCapture::DualAudioCapture(std::unique_ptr<AudioCaptureSource> mic,
    std::unique_ptr<SystemAudioCaptureSource> system, AudioCaptureConfig config, bool mixToMono, Clock& clock)
    : m_mic(std::move(mic))
    , m_system(std::move(system))
    , m_config(config)
    , m_mixToMono(mixToMono)
    , m_clock(clock)
{
    connectSources();
}

void DualAudioCapture::connectSources()
{
    connect(m_mic.get(), &AudioCaptureSource::inputLost, this, &DualAudioCapture::handleMicrophoneLost);
    connect(m_system.get(), &AudioCaptureSource::inputLost, this, [this] {
        if (!m_isRecording)
            return;
        qCWarning(loggers::dualAudio(), "[Dual] System audio stream ended by the audio server — marking stalled.");
        markSystemAudioStalled();
    });
}

void DualAudioCapture::setSystemAudioStalled(bool stalled)
{
    if (m_systemAudioStalled.exchange(stalled) != stalled)
        Q_EMIT systemAudioStalledChanged(stalled);
}

void DualAudioCapture::markSystemAudioStalled()
{
    // What arrived before the stall was seen belongs before it.
    takeSystemBuffers();
    setSystemAudioStalled(true);
    if (m_isRecording && m_systemWatchRun != m_run)
        watchStalledSystemAudio(m_run);
}

void DualAudioCapture::handleMicrophoneLost()
{
    if (!m_isRecording)
        return;
    qCWarning(loggers::dualAudio(), "[Dual] Microphone input lost — ending the recording");
    endAfterMicrophoneLost();
}

QCoro::Task<void> DualAudioCapture::endAfterMicrophoneLost()
{
    auto alive = m_lifetime.alive();
    co_await finishRun(AudioDeviceError::inputLost(QStringLiteral("microphone input ended")));
    if (!alive)
        co_return;
    Q_EMIT inputLost();
    Q_EMIT stateChanged();
}

DualAudioCapture::~DualAudioCapture()
{
    // Released while recording: nothing may keep the microphone open.
    abandonRun();
    m_mic.reset();
    m_system.reset();
    m_output.finish();
}

bool DualAudioCapture::isPaused() const
{
    std::lock_guard lock(m_lock);
    return m_isPaused;
}

bool DualAudioCapture::containsNonSilence(const PCMBuffer& buffer)
{
    if (buffer.isNull() || buffer.frameLength() == 0)
        return false;
    for (std::uint32_t c = 0; c < buffer.planeCount(); ++c) {
        const float* samples = buffer.floatChannelData(c);
        if (!samples)
            return false;
        const std::size_t count = std::size_t(buffer.frameLength()) * buffer.format().samplesPerFrameInPlane();
        for (std::size_t i = 0; i < count; ++i) {
            if (std::fabs(samples[i]) > kAudibleThreshold)
                return true;
        }
    }
    return false;
}

QCoro::Task<void> DualAudioCapture::start()
{
    auto alive = m_lifetime.alive();
    if (m_isRecording) {
        qCCritical(loggers::dualAudio(), "[Dual] Already recording — stopping first");
        co_await stop();
        if (!alive)
            co_return;
    }
    co_await m_mic->start();
    if (!alive)
        co_return;
    qCInfo(loggers::dualAudio(), "[Dual] Microphone started");
    std::optional<QString> failure;
    try {
        co_await m_system->start();
    } catch (const std::exception& error) {
        failure = describeException(error);
    }
    if (!alive)
        co_return;
    if (failure) {
        m_hasSystemAudio = false;
        // The microphone must not stay on for a capture that did not start.
        co_await m_mic->stop();
        qCCritical(loggers::dualAudio(), "[Dual] System audio unavailable: %s", qUtf8Printable(*failure));
        throw DualAudioCaptureError::systemAudioUnavailable(*failure);
    }
    m_hasSystemAudio = true;
    qCInfo(loggers::dualAudio(), "[Dual] System audio started — %s",
        m_mixToMono ? "mono-mix mode (diarization)" : "2-channel mode (multichannel)");
    m_isRecording = true;
    {
        std::lock_guard lock(m_lock);
        m_isPaused = false;
        m_lastSystemBufferAt = m_clock.now();
    }
    startTasks();
    Q_EMIT stateChanged();
}

void DualAudioCapture::startTasks()
{
    const std::uint64_t run = ++m_run;
    m_micStream = m_mic->audioBuffers();
    m_systemStream = m_system->audioBuffers();
    checkSystemAudioEarly(run);
    m_flushCancel.emplace();
    m_flushTask.emplace(runFlushLoop(m_flushCancel->token()));
}

void DualAudioCapture::queueMicrophone(const PCMBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (m_isPaused)
        return;
    // The source's timing settles as it records: its newest block says best
    // when the first sample was captured.
    if (const auto origin = sideOrigin(buffer, m_micReceived, m_config.sampleRate))
        m_micOrigin = origin;
    m_micDelivered = true;
    m_micReceived += appendFirstChannel(m_micBuffer, buffer);
}

void DualAudioCapture::queueSystem(const PCMBuffer& buffer)
{
    const bool audible = containsNonSilence(buffer);
    std::int64_t moved = 0;
    {
        std::lock_guard lock(m_lock);
        if (m_isPaused)
            return;
        if (const auto origin = sideOrigin(buffer, m_systemReceived, m_config.sampleRate))
            m_systemOrigin = origin;
        if (m_systemPlaced)
            moved = appendPlacedSystem(buffer);
        else
            m_systemReceived += appendFirstChannel(m_systemBuffer, buffer);
        m_systemRun = buffer.captureRun();
        m_systemAudioStreamActive = true;
        m_lastSystemBufferAt = m_clock.now();
        if (audible)
            m_systemAudioReceivedAny = true;
    }
    if (moved != 0)
        qCInfo(loggers::dualAudio(), "[Dual] System audio placed again by its capture time: %+.2f ms",
            double(moved) * 1000 / m_config.sampleRate);
    if (audible)
        setSystemAudioStalled(false);
}

std::int64_t DualAudioCapture::appendPlacedSystem(const PCMBuffer& buffer)
{
    const float* samples = buffer.floatChannelData(0);
    if (!samples)
        return 0;
    const double rate = m_config.sampleRate;
    std::int64_t moved = 0;
    const auto captured = buffer.captureTime();
    // Within a run the blocks follow on frame for frame, whatever their
    // times say as the server's answers come and go.
    if (captured && m_micOrigin && m_systemRun && buffer.captureRun() != *m_systemRun) {
        // Where the block's first sample lies on the microphone's timeline,
        // and where it would go if it followed on from the last one.
        const double at = std::chrono::duration<double>(captured->time_since_epoch()).count() - *m_micOrigin;
        const std::int64_t target = std::llround(at * rate);
        const auto following = std::int64_t(m_cutUpTo + m_systemBuffer.size());
        const std::int64_t drift = target - following;
        const auto tolerance = std::llround(placementTolerance * rate);
        const auto maxGap = std::llround(maxPlacedGap * rate);
        m_systemSkip = 0;
        if (drift > tolerance && drift <= maxGap) {
            // What the outputs did not play, as silence.
            m_systemBuffer.insert(m_systemBuffer.end(), std::size_t(drift), 0.0F);
            moved = drift;
        } else if (drift < -tolerance) {
            // Captured before the end of what the queue holds (or has cut):
            // the run's samples that lie there are dropped.
            m_systemSkip = std::uint64_t(-drift);
            moved = drift;
        }
    }
    const auto skip = std::uint32_t(std::min<std::uint64_t>(m_systemSkip, buffer.frameLength()));
    m_systemSkip -= skip;
    m_systemBuffer.insert(m_systemBuffer.end(), samples + skip, samples + buffer.frameLength());
    m_systemReceived += buffer.frameLength();
    return moved;
}

void DualAudioCapture::takeMicrophoneBuffers()
{
    while (auto buffer = m_micStream.tryNext())
        queueMicrophone(*buffer);
}

void DualAudioCapture::takeSystemBuffers()
{
    if (m_systemWatchRun == m_run)
        return; // the watch takes them as they come
    while (auto buffer = m_systemStream.tryNext())
        queueSystem(*buffer);
}

// A stream that ends with an error ends the watch like a normal end: the
// loss itself reaches the capture through the source's `inputLost`.
QCoro::Task<void> DualAudioCapture::watchStalledSystemAudio(std::uint64_t run)
{
    auto alive = m_lifetime.alive();
    m_systemWatchRun = run;
    while (m_systemAudioStalled.load()) {
        auto next = co_await captured(m_systemStream.next());
        if (!alive)
            co_return;
        if (run != m_run || next.failed() || !next.value())
            break;
        queueSystem(*next.value());
    }
    if (m_systemWatchRun == run)
        m_systemWatchRun = 0;
}

QCoro::Task<void> DualAudioCapture::checkSystemAudioEarly(std::uint64_t run)
{
    auto alive = m_lifetime.alive();
    const bool gotAudio = co_await m_system->waitForAudio(earlyCheckTimeout);
    if (!alive || run != m_run || gotAudio)
        co_return;
    if (isPaused())
        co_return;
    qCCritical(loggers::dualAudio(), "[Dual] System audio tap produced no buffers within 3s — marking stalled.");
    markSystemAudioStalled();
}

QCoro::Task<void> DualAudioCapture::runFlushLoop(CancellationToken token)
{
    auto alive = m_lifetime.alive();
    Clock& clock = m_clock;
    int ticks = 0;
    int staleChecks = 0;
    while (!token.isCancelled()) {
        try {
            co_await sleepFor(flushInterval, token, clock);
        } catch (const CancelledError&) {
        }
        if (token.isCancelled() || !alive)
            co_return;
        if (isPaused())
            continue;
        flush();
        if (++ticks % ticksPerStallCheck != 0)
            continue;
        std::optional<Clock::Duration> last;
        {
            std::lock_guard lock(m_lock);
            last = m_lastSystemBufferAt;
        }
        if (last && clock.now() - *last < staleAfter) {
            staleChecks = 0;
            continue;
        }
        if (++staleChecks >= 2) {
            markSystemAudioStalled();
            qCCritical(
                loggers::dualAudio(), "[Dual] System audio produced no buffers for %lds.", long(staleChecks) * 3);
        }
    }
}

void DualAudioCapture::restartAlignment()
{
    m_cutUpTo = 0;
    m_micReceived = m_micBuffer.size();
    m_systemReceived = 0;
    m_micOrigin.reset();
    m_systemOrigin.reset();
    m_micDelivered = false;
    m_systemPlaced = false;
    m_systemRun.reset();
    m_systemSkip = 0;
    m_systemBuffer.clear();
}

void DualAudioCapture::placeSystem(bool force)
{
    if (m_systemPlaced || m_systemReceived == 0)
        return;
    const double rate = m_config.sampleRate;
    // A timed system side that starts delivering before the microphone
    // waits for the microphone's first block: lined up as they came, the
    // system audio captured before the microphone started would push the
    // rest of it late by as much. Meanwhile only as much of it is kept as a
    // cut waits for the system side, so that a microphone that is slow to
    // deliver holds no growing queue.
    if (m_systemOrigin && !m_micDelivered && !force) {
        const auto keep = std::size_t(systemLagLimit * rate);
        if (m_systemBuffer.size() > keep) {
            const std::size_t drop = m_systemBuffer.size() - keep;
            m_systemBuffer.erase(m_systemBuffer.begin(), m_systemBuffer.begin() + std::ptrdiff_t(drop));
            m_systemReceived -= drop;
            *m_systemOrigin += double(drop) / rate;
        }
        return;
    }
    if (m_micOrigin && m_systemOrigin) {
        const bool settled = double(m_systemReceived) >= systemSettle * rate;
        const bool waitedLong = double(m_micBuffer.size()) >= systemLagLimit * rate;
        if (!settled && !waitedLong && !force)
            return;
        // Where the system's first sample lies from the start of the
        // microphone's queue.
        const std::int64_t at = std::llround((*m_systemOrigin - *m_micOrigin) * rate) - std::int64_t(m_cutUpTo);
        if (at > 0) {
            m_systemBuffer.insert(m_systemBuffer.begin(), std::size_t(at), 0.0F);
        } else {
            const auto skip = std::min<std::size_t>(std::size_t(-at), m_systemBuffer.size());
            m_systemBuffer.erase(m_systemBuffer.begin(), m_systemBuffer.begin() + std::ptrdiff_t(skip));
        }
        qCInfo(loggers::dualAudio(), "[Dual] System audio placed %.1f ms after the microphone's start",
            (*m_systemOrigin - *m_micOrigin) * 1000);
    }
    // Untimed blocks line up as they come.
    m_systemPlaced = true;
}

void DualAudioCapture::flush()
{
    cut(false);
}

void DualAudioCapture::cut(bool final)
{
    takeMicrophoneBuffers();
    takeSystemBuffers();
    std::unique_lock lock(m_lock);
    placeSystem(final);
    const std::size_t mic = m_micBuffer.size();
    const std::size_t sys = m_systemPlaced ? m_systemBuffer.size() : 0;
    const bool systemActive = m_systemAudioReceivedAny && !m_systemAudioStalled;
    const auto minimum = std::size_t(0.08 * m_config.sampleRate);
    const auto oneSecond = std::size_t(m_config.sampleRate);
    const auto lagLimit = std::size_t(systemLagLimit * m_config.sampleRate);
    // A timed, live system side is waited for a while: its blocks come
    // when the server hands them out, not with the microphone's.
    const bool waitForSystem = m_micOrigin.has_value() && m_hasSystemAudio.load() && !m_systemAudioStalled.load();

    std::size_t n = 0;
    if (final) {
        n = mic;
    } else if (mic < minimum) {
        return; // the microphone sets the pace, however much system audio waits
    } else if (waitForSystem) {
        n = std::min(mic, sys);
        if (mic > lagLimit)
            n = std::max(n, mic - lagLimit);
        if (n < minimum)
            return;
    } else if (sys >= minimum) {
        n = std::min(mic, sys);
    } else if (sys > 0) {
        n = std::min(std::max(sys, minimum), mic);
    } else {
        n = std::min(mic, oneSecond);
    }
    if (n == 0)
        return;
    m_cutUpTo += n;

    const std::vector<float> micChunk = takeFront(m_micBuffer, n);
    std::vector<float> systemChunk;
    if (!m_systemPlaced) {
        systemChunk.assign(n, 0.0F);
    } else if (sys >= n) {
        systemChunk = takeFront(m_systemBuffer, n);
    } else {
        systemChunk = std::exchange(m_systemBuffer, {});
        systemChunk.resize(n, 0.0F);
    }
    lock.unlock();

    if (n < 100 || n % 16000 == 0 || (sys == 0 && mic > 0)) {
        qCDebug(loggers::dualAudio(), "[Dual] flush: %ld frames (mic=%ld, sys=%ld%s, mode=%s)", long(n), long(mic),
            long(sys), sys == 0 ? " ⚠️ NO SYSTEM AUDIO" : "", m_mixToMono ? "mono-mix" : "multichannel");
    }

    const auto format = AudioFormat::planarFloat(m_config.sampleRate, m_mixToMono ? 1 : 2);
    auto buffer = format ? PCMBuffer::allocate(*format, std::uint32_t(n)) : std::nullopt;
    if (!buffer || !buffer->floatChannelData(0))
        return;
    buffer->setFrameLength(std::uint32_t(n));
    float* out = buffer->floatChannelData(0);
    if (m_mixToMono) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] = systemActive ? (micChunk[i] + systemChunk[i]) * 0.5F : micChunk[i];
    } else {
        std::copy(micChunk.begin(), micChunk.end(), out);
        std::copy(systemChunk.begin(), systemChunk.end(), buffer->floatChannelData(1));
    }
    m_output.yield(std::move(*buffer));
}

QCoro::Task<void> DualAudioCapture::stop()
{
    auto alive = m_lifetime.alive();
    const bool wasRecording = m_isRecording;
    std::exception_ptr noFailure;
    co_await finishRun(noFailure);
    if (alive && wasRecording)
        Q_EMIT stateChanged();
}

QCoro::Task<void> DualAudioCapture::finishRun(std::exception_ptr failure)
{
    auto alive = m_lifetime.alive();
    m_isRecording = false;
    {
        std::lock_guard lock(m_lock);
        m_isPaused = false;
        m_lastSystemBufferAt = m_clock.now();
    }
    if (m_flushCancel)
        m_flushCancel->cancel();
    if (m_flushTask) {
        auto task = std::move(*m_flushTask);
        m_flushTask.reset();
        co_await task;
        if (!alive)
            co_return;
    }
    m_flushCancel.reset();
    ++m_run; // the watch and the early check of this run end

    co_await m_mic->stop();
    if (!alive)
        co_return;
    // What the microphone recorded up to its stop is still queued in its
    // stream: it goes into the last chunk rather than being lost.
    takeMicrophoneBuffers();
    if (m_hasSystemAudio) {
        co_await m_system->stop();
        if (!alive)
            co_return;
        while (auto buffer = m_systemStream.tryNext())
            queueSystem(*buffer);
        cut(true);
    }
    resetBuffers();
    m_hasSystemAudio = false;
    m_output.renew(std::move(failure));
}

void DualAudioCapture::abandonRun()
{
    m_isRecording = false;
    if (m_flushCancel)
        m_flushCancel->cancel();
    m_flushTask.reset();
    m_flushCancel.reset();
    ++m_run;
}

void DualAudioCapture::resetBuffers()
{
    {
        std::lock_guard lock(m_lock);
        m_micBuffer.clear();
        restartAlignment();
        m_systemAudioStreamActive = false;
        m_systemAudioReceivedAny = false;
        m_lastSystemBufferAt.reset();
    }
    setSystemAudioStalled(false);
}

QCoro::Task<void> DualAudioCapture::pause()
{
    if (!m_isRecording || isPaused() || m_isPausing)
        co_return;
    auto alive = m_lifetime.alive();
    // The sources hand on what they recorded up to their pause; the capture
    // drops what arrives only once both are paused, so that goes into the
    // recording.
    m_isPausing = true;
    if (m_hasSystemAudio) {
        auto systemPaused = co_await captured(m_system->pause());
        if (alive)
            m_isPausing = !systemPaused.failed();
        std::move(systemPaused).take();
        if (!alive)
            co_return;
    }
    auto micPaused = co_await captured(m_mic->pause());
    if (alive)
        m_isPausing = false;
    if (micPaused.failed() && alive && m_hasSystemAudio)
        logUndoFailure("resume the system audio", co_await captured(m_system->resume()));
    std::move(micPaused).take();
    if (!alive || !m_isRecording)
        co_return; // stopped meanwhile: the stop took what was recorded
    // The sources resume at moments of their own: everything the
    // microphone recorded goes out now, and the sides are lined up afresh
    // after the pause.
    cut(true);
    {
        std::lock_guard lock(m_lock);
        m_isPaused = true;
    }
    qCInfo(loggers::dualAudio(), "[Dual] Paused recording");
    Q_EMIT stateChanged();
}

QCoro::Task<void> DualAudioCapture::resume()
{
    if (!m_isRecording || !isPaused())
        co_return;
    auto alive = m_lifetime.alive();
    auto resumed = co_await captured(m_mic->resume());
    if (!resumed.failed() && alive && m_hasSystemAudio)
        resumed = co_await captured(m_system->resume());
    if (!alive)
        co_return;
    if (resumed.failed()) {
        // Both sides stay paused, as the capture still is.
        logUndoFailure("pause the microphone again", co_await captured(m_mic->pause()));
        if (alive && m_hasSystemAudio)
            logUndoFailure("pause the system audio again", co_await captured(m_system->pause()));
        std::move(resumed).take();
    }
    // What reached the sources' streams while paused is dropped, as a
    // paused capture drops what arrives.
    takeMicrophoneBuffers();
    takeSystemBuffers();
    {
        std::lock_guard lock(m_lock);
        restartAlignment();
        m_isPaused = false;
        m_lastSystemBufferAt = m_clock.now();
    }
    qCInfo(loggers::dualAudio(), "[Dual] Resumed recording");
    Q_EMIT stateChanged();
}

void DualAudioCapture::logUndoFailure(const char* step, const Captured<void>& outcome)
{
    if (outcome.failed())
        qCWarning(loggers::dualAudio(), "[Dual] Could not %s: %s", step,
            qUtf8Printable(describeExceptionPtr(outcome.error())));
}

} // namespace vell
