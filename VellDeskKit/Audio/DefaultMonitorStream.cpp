#include "Audio/DefaultMonitorStream.h"

#include "Audio/AudioDeviceError.h"
#include "Audio/AudioLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vell {

namespace {

double secondsOf(PCMBuffer::CaptureTime time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// The frames of `buffer` from `skip` on, as a buffer of their own.
std::optional<PCMBuffer> tailOf(const PCMBuffer& buffer, std::uint32_t skip)
{
    if (skip == 0)
        return copyPCMBuffer(buffer);
    if (skip >= buffer.frameLength())
        return std::nullopt;
    const std::uint32_t frames = buffer.frameLength() - skip;
    auto tail = PCMBuffer::allocate(buffer.format(), frames);
    if (!tail)
        return std::nullopt;
    const std::uint32_t samplesPerFrame = buffer.format().samplesPerFrameInPlane();
    for (std::uint32_t plane = 0; plane < buffer.planeCount(); ++plane) {
        const float* from = buffer.floatChannelData(plane);
        float* to = tail->floatChannelData(plane);
        if (!from || !to)
            return std::nullopt;
        std::copy(
            from + std::size_t(skip) * samplesPerFrame, from + std::size_t(buffer.frameLength()) * samplesPerFrame, to);
    }
    tail->setFrameLength(frames);
    if (const auto captured = buffer.captureTime()) {
        const auto offset = std::chrono::duration<double>(double(skip) / buffer.format().sampleRate);
        tail->setCaptureTime(*captured + std::chrono::duration_cast<PCMBuffer::CaptureTime::duration>(offset));
    }
    return tail;
}

} // namespace

// What the streams' audio thread shares with the owner: which stream's blocks
// pass, the blocks held back after a move by the server, and the latest
// blocks of the standby streams on the other outputs' monitors.
struct DefaultMonitorStream::Gate {
    std::mutex mutex;
    std::uint64_t active = 0; // the stream whose blocks pass
    bool holding = false; // the active stream was moved: keep its blocks back
    std::vector<PCMBuffer> held;
    std::uint64_t heldFrames = 0;
    std::uint64_t maxHeldFrames = 0;
    std::vector<PCMBuffer> released; // handed on before the next block
    // When the frame after the last one handed on was captured, while the
    // active stream's blocks are timed (steady-clock seconds).
    std::optional<double> passedUpTo;
    // The run of what passes (PCMBuffer::captureRun): a new one whenever
    // the blocks handed on stop following on from the ones before (another
    // stream takes over, the server moved the active one).
    std::uint64_t run = 1;
    struct Recent {
        std::deque<PCMBuffer> blocks;
        std::uint64_t frames = 0;
    };
    std::map<std::uint64_t, Recent> standby;
    std::uint64_t keptFrames = 0; // of each standby stream, at most
    std::function<void(const PCMBuffer&)> onBuffer;
    std::function<void()> wake; // asks the owner, on the main thread, to look again

    void deliver(std::uint64_t generation, const PCMBuffer& buffer)
    {
        std::vector<PCMBuffer> first;
        {
            std::lock_guard lock(mutex);
            if (generation != active) {
                keepRecent(generation, buffer);
                return;
            }
            buffer.setCaptureRun(run);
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
            if (const auto captured = buffer.captureTime())
                passedUpTo = secondsOf(*captured) + double(buffer.frameLength()) / buffer.format().sampleRate;
            else
                passedUpTo.reset();
        }
        if (!onBuffer)
            return;
        for (const PCMBuffer& earlier : first)
            onBuffer(earlier);
        onBuffer(buffer);
    }

    // Under the lock.
    void keepRecent(std::uint64_t generation, const PCMBuffer& buffer)
    {
        const auto it = standby.find(generation);
        if (it == standby.end())
            return;
        auto copy = copyPCMBuffer(buffer);
        if (!copy)
            return;
        Recent& recent = it->second;
        recent.frames += copy->frameLength();
        recent.blocks.push_back(std::move(*copy));
        while (recent.blocks.size() > 1 && recent.frames - recent.blocks.front().frameLength() >= keptFrames) {
            recent.frames -= recent.blocks.front().frameLength();
            recent.blocks.pop_front();
        }
    }

    void moved(std::uint64_t generation)
    {
        {
            std::lock_guard lock(mutex);
            if (generation != active)
                return;
            holding = true;
            ++run;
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
        passedUpTo.reset();
        ++run;
    }

    // A standby stream takes over: of what it recorded lately, the frames
    // captured after the last one handed on go out before its next block,
    // so the audio carries on from the new output at the very frame where
    // the old one's ended. Without times to tell where that is, it carries
    // on from its next block. The stream that was active becomes a standby
    // when `demoted` names it: from here on its blocks are kept, not passed.
    void activateStandby(std::uint64_t generation, std::optional<std::uint64_t> demoted)
    {
        std::lock_guard lock(mutex);
        const std::optional<double> boundary = passedUpTo;
        std::deque<PCMBuffer> recent;
        if (const auto it = standby.find(generation); it != standby.end()) {
            recent = std::move(it->second.blocks);
            standby.erase(it);
        }
        if (demoted)
            standby[*demoted];
        active = generation;
        holding = false;
        held.clear();
        heldFrames = 0;
        released.clear();
        passedUpTo.reset();
        ++run;
        if (!boundary)
            return;
        for (const PCMBuffer& block : recent) {
            const auto captured = block.captureTime();
            if (!captured) {
                released.clear();
                return;
            }
            const double rate = block.format().sampleRate;
            const double start = secondsOf(*captured);
            if (start + double(block.frameLength()) / rate <= *boundary)
                continue;
            const double skip = std::max(0.0, std::round((*boundary - start) * rate));
            if (auto tail = tailOf(block, std::uint32_t(std::min<double>(skip, block.frameLength())))) {
                tail->setCaptureRun(run);
                released.push_back(std::move(*tail));
            }
        }
        if (!released.empty()) {
            const PCMBuffer& last = released.back();
            passedUpTo = secondsOf(*last.captureTime()) + double(last.frameLength()) / last.format().sampleRate;
        }
    }

    void addStandby(std::uint64_t generation)
    {
        std::lock_guard lock(mutex);
        standby[generation];
    }

    void dropStandby(std::uint64_t generation)
    {
        std::lock_guard lock(mutex);
        standby.erase(generation);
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
    m_gate->keptFrames = std::uint64_t(m_request.sampleRate * standbyKeptSeconds);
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
    // Once the streams are closed their callbacks never run again.
    m_standby.clear();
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
    // The standby streams open while the first one already records.
    raw->follow();
    co_return self;
}

AudioDeviceStreamRequest DefaultMonitorStream::requestFor(std::uint64_t generation, const std::string& source)
{
    AudioDeviceStreamRequest request;
    request.sourceName = source;
    // Every stream records at the first one's format (its sample type too):
    // the consumer's converter runs on unchanged.
    request.sampleRate = m_request.sampleRate;
    request.channelCount = m_request.channelCount;
    request.sixteenBitSamples = m_request.sixteenBitSamples;
    request.framesPerBuffer = m_request.framesPerBuffer;
    request.framesPerDelivery = m_request.framesPerDelivery;
    request.retimeSeconds = m_request.retimeSeconds;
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
    auto alive = m_lifetime.alive();
    co_await m_current->setCorked(corked);
    if (!alive)
        co_return;
    // The standby streams rest with the capture; one that cannot is closed.
    std::vector<std::string> names;
    for (const auto& entry : m_standby)
        names.push_back(entry.first);
    for (const std::string& name : names) {
        const auto it = m_standby.find(name);
        if (it == m_standby.end())
            continue;
        AudioDeviceStream* stream = it->second.stream.get();
        bool failed = false;
        try {
            co_await stream->setCorked(corked);
        } catch (const std::exception&) {
            failed = true;
        }
        if (!alive)
            co_return;
        const auto now = m_standby.find(name);
        if (failed && now != m_standby.end() && now->second.stream.get() == stream) {
            m_gate->dropStandby(now->second.generation);
            m_standby.erase(now);
        }
    }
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
        co_await refreshStandby();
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
        // Moved there by the server: the standby stream heard the new
        // output all along, the moved one only since the move.
        if (m_gate->isHolding() && takeOverFromStandby(target, output->sink.name))
            co_return;
        m_gate->accept();
        co_return;
    }
    if (takeOverFromStandby(target, output->sink.name))
        co_return;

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

bool DefaultMonitorStream::takeOverFromStandby(const std::string& source, const std::string& sinkName)
{
    const auto it = m_standby.find(source);
    if (it == m_standby.end())
        return false;
    if (!it->second.stream->isRunning() || it->second.stream->sourceName() != source) {
        m_gate->dropStandby(it->second.generation);
        m_standby.erase(it);
        return false;
    }
    Standby next = std::move(it->second);
    m_standby.erase(it);
    // The previous stream stays open as the old output's standby while it
    // still records that output: closed and opened again, it would hear
    // nothing of what that output renders ahead meanwhile (up to its
    // latency), and a quick switch back would lose that. The standby one
    // carries on after the last frame handed on, so what the previous one
    // still delivers from here on is only kept.
    // One the server moved elsewhere records something else: it goes.
    const bool previousStays = m_current && m_current->isRunning() && !m_gate->isHolding();
    auto previous = std::exchange(m_current, std::move(next.stream));
    const std::uint64_t previousGeneration = std::exchange(m_activeGeneration, next.generation);
    const std::string previousSource = previousStays ? previous->sourceName() : std::string();
    const bool keepPrevious = !previousSource.empty() && previousSource != source
        && m_standby.count(previousSource) == 0 && m_standby.size() < maxStandbyStreams;
    if (keepPrevious) {
        m_gate->activateStandby(next.generation, previousGeneration);
        m_standby.emplace(previousSource, Standby { previousGeneration, std::move(previous) });
    } else {
        // Otherwise it closes while its blocks still pass: what it gathered
        // up to the switch goes out first.
        previous.reset();
        m_gate->activateStandby(next.generation, std::nullopt);
    }
    ++m_switches;
    qCInfo(
        loggers::systemAudio(), "[SysAudio] Default output is now %s: recording %s", sinkName.c_str(), source.c_str());
    return true;
}

QCoro::Task<void> DefaultMonitorStream::refreshStandby()
{
    auto alive = m_lifetime.alive();
    if (m_lost || !m_current)
        co_return;
    std::vector<AudioOutputInfo> outputs;
    try {
        outputs = co_await m_backend->outputs();
    } catch (const std::exception& error) {
        if (!alive)
            co_return;
        qCInfo(
            loggers::systemAudio(), "[SysAudio] Other outputs unknown: %s", qUtf8Printable(describeException(error)));
        co_return;
    }
    if (!alive || m_lost || !m_current)
        co_return;
    const std::string recorded = m_current->sourceName();
    std::vector<std::string> wanted;
    for (const AudioOutputInfo& output : outputs) {
        if (output.monitor && output.monitor->name != recorded && wanted.size() < maxStandbyStreams)
            wanted.push_back(output.monitor->name);
    }
    for (auto it = m_standby.begin(); it != m_standby.end();) {
        const bool keep = std::find(wanted.begin(), wanted.end(), it->first) != wanted.end()
            && it->second.stream->isRunning() && it->second.stream->sourceName() == it->first;
        if (keep) {
            ++it;
            continue;
        }
        m_gate->dropStandby(it->second.generation);
        it = m_standby.erase(it);
    }
    for (const std::string& name : wanted) {
        if (m_standby.count(name) != 0)
            continue;
        const std::uint64_t generation = ++m_nextGeneration;
        m_gate->addStandby(generation);
        auto request = requestFor(generation, name);
        std::unique_ptr<AudioDeviceStream> stream;
        try {
            stream = co_await m_backend->openStream(std::move(request));
        } catch (const std::exception& error) {
            if (!alive)
                co_return;
            m_gate->dropStandby(generation);
            qCInfo(loggers::systemAudio(), "[SysAudio] No standby stream on %s: %s", name.c_str(),
                qUtf8Printable(describeException(error)));
            continue;
        }
        if (!alive)
            co_return;
        if (m_lost || !m_current || m_standby.count(name) != 0) {
            m_gate->dropStandby(generation);
            co_return;
        }
        if (m_corked) {
            try {
                co_await stream->setCorked(true);
            } catch (const std::exception&) {
                // Its blocks are dropped until it takes over, and a paused
                // capture drops those.
            }
            if (!alive)
                co_return;
        }
        m_standby.emplace(name, Standby { generation, std::move(stream) });
    }
}

void DefaultMonitorStream::lose()
{
    if (m_lost)
        return;
    m_lost = true;
    m_changes.reset();
    m_standby.clear();
    qCWarning(loggers::systemAudio(), "[SysAudio] System audio lost: no monitor of a default output to record");
    if (m_request.onEnded)
        m_request.onEnded();
}

} // namespace vell
