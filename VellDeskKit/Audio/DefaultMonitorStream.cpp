#include "Audio/DefaultMonitorStream.h"

#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>
#include <utility>
#include <vector>

namespace vell {

// What the streams' audio thread shares with the owner: which stream's blocks
// pass, and the blocks held back after a move by the server.
struct DefaultMonitorStream::Gate {
    std::mutex mutex;
    std::uint64_t active = 0; // the stream whose blocks pass
    bool holding = false; // the active stream was moved: keep its blocks back
    std::vector<PCMBuffer> held;
    std::uint64_t heldFrames = 0;
    std::uint64_t maxHeldFrames = 0;
    std::vector<PCMBuffer> released; // handed on before the next block
    std::function<void(const PCMBuffer&)> onBuffer;
    std::function<void()> wake; // asks the owner, on the main thread, to look again

    void deliver(std::uint64_t generation, const PCMBuffer& buffer)
    {
        std::vector<PCMBuffer> first;
        {
            std::lock_guard lock(mutex);
            if (generation != active)
                return;
            if (holding) {
                if (heldFrames + buffer.frameLength() <= maxHeldFrames) {
                    if (auto copy = copyPCMBuffer(buffer)) {
                        heldFrames += buffer.frameLength();
                        held.push_back(std::move(*copy));
                    }
                }
                return;
            }
            first = std::exchange(released, {});
        }
        if (!onBuffer)
            return;
        for (const PCMBuffer& earlier : first)
            onBuffer(earlier);
        onBuffer(buffer);
    }

    void moved(std::uint64_t generation)
    {
        {
            std::lock_guard lock(mutex);
            if (generation != active)
                return;
            holding = true;
        }
        if (wake)
            wake();
    }

    // The active stream records the right source after all: what was held
    // goes out, in order, before its next block.
    void accept()
    {
        std::lock_guard lock(mutex);
        if (!holding)
            return;
        holding = false;
        for (PCMBuffer& buffer : held)
            released.push_back(std::move(buffer));
        held.clear();
        heldFrames = 0;
    }

    // The active stream records something else: forget what it held.
    void discardHeld()
    {
        std::lock_guard lock(mutex);
        held.clear();
        heldFrames = 0;
    }

    void activate(std::uint64_t generation)
    {
        std::lock_guard lock(mutex);
        active = generation;
        holding = false;
        held.clear();
        heldFrames = 0;
        released.clear();
    }

    bool isHolding()
    {
        std::lock_guard lock(mutex);
        return holding;
    }
};

DefaultMonitorStream::DefaultMonitorStream(
    std::shared_ptr<AudioDeviceBackend> backend, AudioDeviceStreamRequest request)
    : m_backend(std::move(backend))
    , m_request(std::move(request))
    , m_gate(std::make_shared<Gate>())
{
    m_gate->onBuffer = m_request.onBuffer;
    m_gate->maxHeldFrames = std::uint64_t(m_request.sampleRate * maxHeldSeconds);
    // Called on the audio thread: the look happens on the main thread, and
    // only while this object exists (it is destroyed there too).
    m_gate->wake = [this, alive = m_lifetime.alive()] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive] {
                if (alive)
                    follow();
            },
            Qt::QueuedConnection);
    };
}

DefaultMonitorStream::~DefaultMonitorStream()
{
    m_changes.reset();
    // Once the stream is closed its callbacks never run again.
    m_current.reset();
}

QCoro::Task<std::unique_ptr<DefaultMonitorStream>> DefaultMonitorStream::open(
    std::shared_ptr<AudioDeviceBackend> backend, AudioDeviceStreamRequest request)
{
    std::unique_ptr<DefaultMonitorStream> self(new DefaultMonitorStream(std::move(backend), std::move(request)));
    const std::uint64_t generation = ++self->m_nextGeneration;
    self->m_activeGeneration = generation;
    self->m_gate->activate(generation);
    auto first = self->requestFor(generation, self->m_request.sourceName);
    self->m_current = co_await self->m_backend->openStream(std::move(first));
    self->m_format = self->m_current->format();
    auto alive = self->m_lifetime.alive();
    DefaultMonitorStream* raw = self.get();
    self->m_changes = self->m_backend->observeChanges([raw, alive] {
        if (alive)
            raw->follow();
    });
    co_return self;
}

AudioDeviceStreamRequest DefaultMonitorStream::requestFor(std::uint64_t generation, const std::string& source)
{
    AudioDeviceStreamRequest request;
    request.sourceName = source;
    // Every stream records at the first one's format: the consumer's
    // converter runs on unchanged.
    request.sampleRate = m_request.sampleRate;
    request.channelCount = m_request.channelCount;
    request.framesPerBuffer = m_request.framesPerBuffer;
    request.framesPerDelivery = m_request.framesPerDelivery;
    request.onBuffer = [gate = m_gate, generation](const PCMBuffer& buffer) { gate->deliver(generation, buffer); };
    request.onMoved = [gate = m_gate, generation](const std::string&) { gate->moved(generation); };
    request.onEnded = [this, alive = m_lifetime.alive(), generation] {
        if (alive && generation == m_activeGeneration) {
            qCWarning(loggers::systemAudio(), "[SysAudio] Monitor stream ended by the audio server: looking again");
            follow();
        }
    };
    return request;
}

bool DefaultMonitorStream::isRunning() const
{
    return !m_lost && m_current && m_current->isRunning();
}

std::string DefaultMonitorStream::sourceName() const
{
    return m_current ? m_current->sourceName() : std::string();
}

QCoro::Task<void> DefaultMonitorStream::setCorked(bool corked)
{
    m_corked = corked;
    if (!m_current)
        throw AudioDeviceError(AudioDeviceError::Kind::streamFailed, QStringLiteral("no monitor stream"));
    co_await m_current->setCorked(corked);
}

QCoro::Task<void> DefaultMonitorStream::follow()
{
    // One look at a time; a change during a look asks for another.
    if (m_following) {
        m_followAgain = true;
        co_return;
    }
    auto alive = m_lifetime.alive();
    m_following = true;
    do {
        m_followAgain = false;
        co_await followOnce();
        if (!alive)
            co_return;
    } while (m_followAgain && !m_lost);
    m_following = false;
}

QCoro::Task<void> DefaultMonitorStream::followOnce()
{
    auto alive = m_lifetime.alive();
    if (m_lost)
        co_return;
    std::optional<AudioOutputInfo> output;
    try {
        output = co_await m_backend->defaultOutput();
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        qCWarning(
            loggers::systemAudio(), "[SysAudio] Default output unknown: %s", qUtf8Printable(describeException(error)));
    }
    if (!alive)
        co_return;
    const bool running = m_current && m_current->isRunning();
    if (!output || !output->monitor) {
        // Nowhere to go: a moved stream records something else, and a
        // stream the server ended stays lost.
        m_gate->discardHeld();
        if (!running)
            lose();
        co_return;
    }
    const std::string target = output->monitor->name;
    if (running && m_current->sourceName() == target) {
        m_gate->accept();
        co_return;
    }

    const std::uint64_t generation = ++m_nextGeneration;
    auto request = requestFor(generation, target);
    std::unique_ptr<AudioDeviceStream> next;
    try {
        next = co_await m_backend->openStream(std::move(request));
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        qCWarning(loggers::systemAudio(), "[SysAudio] Cannot record the new default output %s: %s", target.c_str(),
            qUtf8Printable(describeException(error)));
        if (!(m_current && m_current->isRunning()))
            lose();
        else if (m_gate->isHolding())
            m_gate->discardHeld();
        co_return;
    }
    if (!alive)
        co_return;
    if (m_corked) {
        try {
            co_await next->setCorked(true);
        } catch (const std::exception& error) {
            // Blocks of a paused capture are dropped by the capture anyway.
            qCWarning(loggers::systemAudio(), "[SysAudio] New monitor stream not paused: %s",
                qUtf8Printable(describeException(error)));
        }
        if (!alive)
            co_return;
    }
    // The previous stream closes while its blocks still pass: what it
    // gathered up to the switch goes out before the new one's first.
    auto previous = std::exchange(m_current, std::move(next));
    previous.reset();
    m_activeGeneration = generation;
    m_gate->activate(generation);
    ++m_switches;
    qCInfo(loggers::systemAudio(), "[SysAudio] Default output is now %s: recording %s", output->sink.name.c_str(),
        target.c_str());
}

void DefaultMonitorStream::lose()
{
    if (m_lost)
        return;
    m_lost = true;
    m_changes.reset();
    qCWarning(loggers::systemAudio(), "[SysAudio] System audio lost: no monitor of a default output to record");
    if (m_request.onEnded)
        m_request.onEnded();
}

} // namespace vell
