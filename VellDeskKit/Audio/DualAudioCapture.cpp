#include "Audio/DualAudioCapture.h"

#include "Audio/DualAudioCaptureError.h"
#include "Audio/MicrophoneCapture.h"
#include "Audio/SystemAudioCapture.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Reporting/KitLoggers.h"

#include <algorithm>
#include <cmath>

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

void appendFirstChannel(std::vector<float>& queue, const PCMBuffer& buffer)
{
    const float* samples = buffer.floatChannelData(0);
    if (samples)
        queue.insert(queue.end(), samples, samples + buffer.frameLength());
}

} // namespace

DualAudioCapture::DualAudioCapture(
    std::shared_ptr<AudioDeviceBackend> backend, AudioCaptureConfig config, bool mixToMono, Clock& clock)
    : DualAudioCapture(std::make_unique<MicrophoneCapture>(backend, config),
        std::make_unique<SystemAudioCapture>(backend, config, clock), config, mixToMono, clock)
{
}

DualAudioCapture::DualAudioCapture(std::unique_ptr<AudioCaptureProtocol> mic,
    std::unique_ptr<SystemAudioCaptureProtocol> system, AudioCaptureConfig config, bool mixToMono, Clock& clock)
    : m_mic(std::move(mic))
    , m_system(std::move(system))
    , m_config(config)
    , m_mixToMono(mixToMono)
    , m_clock(clock)
{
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
        qCWarning(loggers::dualAudio(), "[Dual] Already recording — stopping first");
        co_await stop();
        if (!alive)
            co_return;
    }
    co_await m_mic->start();
    if (!alive)
        co_return;
    qCWarning(loggers::dualAudio(), "[Dual] Microphone started");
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
        qCWarning(loggers::dualAudio(), "[Dual] System audio unavailable: %s", qUtf8Printable(*failure));
        throw DualAudioCaptureError(*failure);
    }
    m_hasSystemAudio = true;
    qCWarning(loggers::dualAudio(), "[Dual] System audio started — %s",
        m_mixToMono ? "mono-mix mode (diarization)" : "2-channel mode (multichannel)");
    m_isRecording = true;
    {
        std::lock_guard lock(m_lock);
        m_isPaused = false;
        m_lastSystemBufferAt = m_clock.now();
    }
    startTasks();
}

void DualAudioCapture::startTasks()
{
    const std::uint64_t run = ++m_run;
    m_micStream = m_mic->audioBuffers();
    m_systemStream = m_system->audioBuffers();
    pumpMicrophone(run);
    pumpSystemAudio(run);
    checkSystemAudioEarly(run);
    m_flushCancel.emplace();
    m_flushTask.emplace(runFlushLoop(m_flushCancel->token()));
}

void DualAudioCapture::queueMicrophone(const PCMBuffer& buffer)
{
    std::lock_guard lock(m_lock);
    if (!m_isPaused)
        appendFirstChannel(m_micBuffer, buffer);
}

void DualAudioCapture::queueSystem(const PCMBuffer& buffer)
{
    const bool audible = containsNonSilence(buffer);
    std::lock_guard lock(m_lock);
    if (m_isPaused)
        return;
    appendFirstChannel(m_systemBuffer, buffer);
    m_systemAudioStreamActive = true;
    m_lastSystemBufferAt = m_clock.now();
    if (audible) {
        m_systemAudioReceivedAny = true;
        m_systemAudioStalled = false;
    }
}

QCoro::Task<void> DualAudioCapture::pumpMicrophone(std::uint64_t run)
{
    auto alive = m_lifetime.alive();
    while (true) {
        auto buffer = co_await m_micStream.next();
        if (!alive || run != m_run || !buffer)
            co_return;
        queueMicrophone(*buffer);
    }
}

QCoro::Task<void> DualAudioCapture::pumpSystemAudio(std::uint64_t run)
{
    auto alive = m_lifetime.alive();
    while (true) {
        auto buffer = co_await m_systemStream.next();
        if (!alive || run != m_run || !buffer)
            co_return;
        queueSystem(*buffer);
    }
}

QCoro::Task<void> DualAudioCapture::checkSystemAudioEarly(std::uint64_t run)
{
    auto alive = m_lifetime.alive();
    const bool gotAudio = co_await m_system->waitForAudio(earlyCheckTimeout);
    if (!alive || run != m_run || gotAudio)
        co_return;
    if (isPaused())
        co_return;
    qCWarning(loggers::dualAudio(), "[Dual] System audio tap produced no buffers within 3s — marking stalled.");
    m_systemAudioStalled = true;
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
            m_systemAudioStalled = true;
            qCWarning(loggers::dualAudio(), "[Dual] System audio produced no buffers for %lds.", long(staleChecks) * 3);
        }
    }
}

void DualAudioCapture::flush()
{
    std::unique_lock lock(m_lock);
    const std::size_t mic = m_micBuffer.size();
    const std::size_t sys = m_systemBuffer.size();
    const bool systemActive = m_systemAudioReceivedAny && !m_systemAudioStalled;
    const auto minimum = std::size_t(0.08 * m_config.sampleRate);
    const auto oneSecond = std::size_t(m_config.sampleRate);

    std::size_t n = 0;
    if (mic < minimum)
        return; // the microphone sets the pace, however much system audio waits
    if (sys >= minimum)
        n = std::min(mic, sys);
    else if (sys > 0)
        n = std::min(std::max(sys, minimum), mic);
    else
        n = std::min(mic, oneSecond);
    if (n == 0)
        return;

    const std::vector<float> micChunk = takeFront(m_micBuffer, n);
    std::vector<float> systemChunk;
    if (sys >= n) {
        systemChunk = takeFront(m_systemBuffer, n);
    } else {
        systemChunk = std::exchange(m_systemBuffer, {});
        systemChunk.resize(n, 0.0F);
    }
    lock.unlock();

    if (n < 100 || n % 16000 == 0 || (sys == 0 && mic > 0)) {
        qCWarning(loggers::dualAudio(), "[Dual] flush: %ld frames (mic=%ld, sys=%ld%s, mode=%s)", long(n), long(mic),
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
    ++m_run; // the pumps and the early check of this run end

    co_await m_mic->stop();
    if (!alive)
        co_return;
    // What the microphone recorded up to its stop is still queued in its
    // stream: it goes into the last chunk rather than being lost.
    while (auto buffer = m_micStream.tryNext())
        queueMicrophone(*buffer);
    if (m_hasSystemAudio) {
        co_await m_system->stop();
        if (!alive)
            co_return;
        while (auto buffer = m_systemStream.tryNext())
            queueSystem(*buffer);
        flush();
    }
    resetBuffers();
    m_hasSystemAudio = false;
    m_output.renew();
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
    std::lock_guard lock(m_lock);
    m_micBuffer.clear();
    m_systemBuffer.clear();
    m_systemAudioStreamActive = false;
    m_systemAudioReceivedAny = false;
    m_systemAudioStalled = false;
    m_lastSystemBufferAt.reset();
}

QCoro::Task<void> DualAudioCapture::pause()
{
    if (!m_isRecording || isPaused())
        co_return;
    auto alive = m_lifetime.alive();
    flush();
    {
        std::lock_guard lock(m_lock);
        m_isPaused = true;
    }
    const auto undo = [this] {
        std::lock_guard lock(m_lock);
        m_isPaused = false;
        m_lastSystemBufferAt = m_clock.now();
    };
    if (m_hasSystemAudio) {
        try {
            co_await m_system->pause();
        } catch (...) {
            if (alive)
                undo();
            throw;
        }
        if (!alive)
            co_return;
    }
    std::exception_ptr micError;
    try {
        co_await m_mic->pause();
    } catch (...) {
        micError = std::current_exception();
    }
    if (micError) {
        if (!alive)
            std::rethrow_exception(micError);
        undo();
        if (m_hasSystemAudio) {
            try {
                co_await m_system->resume();
            } catch (...) {
            }
        }
        std::rethrow_exception(micError);
    }
    if (alive)
        qCInfo(loggers::dualAudio(), "[Dual] Paused recording");
}

QCoro::Task<void> DualAudioCapture::resume()
{
    if (!m_isRecording || !isPaused())
        co_return;
    auto alive = m_lifetime.alive();
    std::exception_ptr failure;
    try {
        co_await m_mic->resume();
        if (alive && m_hasSystemAudio)
            co_await m_system->resume();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    if (failure) {
        try {
            co_await m_mic->pause();
        } catch (...) {
        }
        if (m_hasSystemAudio) {
            try {
                co_await m_system->pause();
            } catch (...) {
            }
        }
        std::rethrow_exception(failure);
    }
    {
        std::lock_guard lock(m_lock);
        m_isPaused = false;
        m_lastSystemBufferAt = m_clock.now();
    }
    qCInfo(loggers::dualAudio(), "[Dual] Resumed recording");
}

} // namespace vell
