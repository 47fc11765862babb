#include "Platform/PulseRecordStream.h"

#include "Platform/PlatformLog.h"
#include "Platform/PulseContext.h"
#include "Platform/RecordStreamTiming.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

namespace vell {

namespace {

using DeviceError = AudioDeviceError;
using Kind = AudioDeviceError::Kind;

} // namespace

// What the connection's thread shares with the owner.
struct PulseRecordStream::Shared {
    AudioFormat format;
    std::function<void(const PCMBuffer&)> onBuffer;
    std::function<void()> onEnded;
    std::function<void(const std::string&)> onMoved;
    std::atomic<bool> running { false };
    mutable std::mutex sourceMutex;
    std::string source; // the source recorded now
    // The owner's alive flag for the queued end notice.
    std::shared_ptr<std::atomic<bool>> ownerAlive = std::make_shared<std::atomic<bool>>(true);
    std::optional<PulseContext::ReplySink<bool>> openSink; // while opening
    // What arrived since the last hand-over, planar, in a buffer that is kept
    // from one hand-over to the next. Touched by the loop's thread, or by
    // another under the loop's lock.
    std::uint32_t deliveryFrames = 0;
    double retimeSeconds = 0.1; // the request's
    std::size_t sampleBytes = sizeof(float); // of what the server sends: float or 16-bit
    std::optional<PCMBuffer> gathered;
    std::uint32_t gatheredFrames = 0;

    // When the stream's frames were captured, from the server's own timing
    // of the stream: each time a block arrives the server is asked where the
    // stream stands, and its answer says which frame it was capturing at
    // the moment it answered (the frames written into the stream's queue,
    // plus the source's latency). The earliest of the recent answers' bounds
    // is kept (RecordCountOrigin says which still count), and the server is
    // asked again every `retimeSeconds` for as long as the stream records.
    // The server counts frames whole,
    // however it cuts them into blocks, so this holds to the sample where
    // the blocks' arrival, late by whatever part of a block the server
    // still held, does not. Until the first answer, the arrival of the
    // blocks bounds the time the same way. The counts restart when the
    // stream resumes or moves, since its frames then no longer follow on
    // from the ones before; an answer asked for before that is dropped.
    // Same threads as the gathered frames.
    std::uint64_t timedFrames = 0; // since the count restarted, holes included
    std::uint64_t gatheredFrom = 0; // the count at the first gathered frame
    RecordCountOrigin origins; // steady-clock seconds of frame 0 of the count, from the server's timing
    std::uint64_t askedAt = 0; // the count at the last question
    std::optional<double> arrivalOrigin; // the same, from when blocks arrived
    std::uint64_t timingEpoch = 0; // which count an answer belongs to
    pa_operation* timingRequest = nullptr; // the question in flight
    std::uint64_t timingRequestEpoch = 0; // the count it was asked for
    // How long into a count the server is asked for its timing at every
    // block; after that, every `retimeSeconds` of the count.
    static constexpr double kTimedSeconds = 2.0;
    // How far back in the count an answer still bounds the origin: at least
    // two questions' worth, so that a stream asking rarely still has one.
    double windowSeconds() const { return std::max(RecordCountOrigin::windowSeconds, 2.0 * retimeSeconds); }

    // What the server holds back in the stream's own queue before it hands
    // the audio on (a source that can be rewound, such as a remapped one,
    // keeps up to one of its output's blocks of each source output's audio):
    // captured that much before it arrives. The figure changes as the
    // output's blocks change length, and drops for a while after a rewind
    // takes back audio not yet handed on, so each timing answer is paired
    // with the figure asked for right after it (the server answers in
    // order): a figure of another moment would misplace the stream by the
    // difference. The answer waits here for its figure.
    // A monitor is the exception: it holds back only what its output has
    // rendered and not yet played, so what it hands on has just been played
    // and none of it was heard earlier. Its queue changes with the output's
    // cycle (from nothing to a whole block when the output renders late, as
    // on a busy machine), so counting it would misplace the stream by as
    // much. Whether the source is a monitor is asked as the stream starts or
    // moves, so that answer is in before any held-back figure asked after it.
    std::optional<RecordTimingAnswer> answerAwaitingHeldBack;
    std::uint64_t answerCountedFrames = 0;
    double heldBack = 0; // seconds, the latest figure: for the arrival bound
    pa_operation* heldBackRequest = nullptr;
    bool sourceIsMonitor = false;
    pa_operation* sourceKindRequest = nullptr;

    void restartTiming()
    {
        timedFrames = 0;
        gatheredFrom = 0;
        origins.reset();
        askedAt = 0;
        arrivalOrigin.reset();
        answerAwaitingHeldBack.reset();
        ++timingEpoch;
    }
    void noteDelivery()
    {
        const double bound = steadySeconds() - double(timedFrames) / format.sampleRate;
        arrivalOrigin = arrivalOrigin ? std::min(*arrivalOrigin, bound) : bound;
    }
    void noteTiming(const pa_timing_info& timing, std::size_t frameBytes)
    {
        if (timing.write_index_corrupt || timing.read_index_corrupt || timing.write_index <= 0 || frameBytes == 0)
            return;
        // The answer's moment, on the steady clock.
        const double answeredAgo
            = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()
            - (double(timing.timestamp.tv_sec) + double(timing.timestamp.tv_usec) / 1e6);
        RecordTimingAnswer answer;
        answer.answeredAt = steadySeconds() - answeredAgo;
        answer.writtenFrames = double(timing.write_index) / double(frameBytes);
        answer.readFrames = double(timing.read_index) / double(frameBytes);
        answer.sourceLatency = double(timing.source_usec) / 1e6;
        answerAwaitingHeldBack = answer;
        answerCountedFrames = timedFrames;
        qCDebug(loggers::soundServer,
            "[Timing] %s: written %.0f, read %.0f, counted %llu, source latency %llu us, output latency %llu us, "
            "answered %.2f ms ago",
            source.c_str(), answer.writtenFrames, answer.readFrames, static_cast<unsigned long long>(timedFrames),
            static_cast<unsigned long long>(timing.source_usec), static_cast<unsigned long long>(timing.sink_usec),
            answeredAgo * 1000);
    }
    // Pairs the answer that waits with the held-back figure of its moment.
    void noteHeldBack(double figure)
    {
        heldBack = figure;
        auto answer = std::exchange(answerAwaitingHeldBack, std::nullopt);
        if (!answer)
            return;
        answer->heldBack = figure;
        const double bound = recordCountOrigin(*answer, answerCountedFrames, format.sampleRate);
        const auto before = origins.origin();
        origins.take(answerCountedFrames, bound, format.sampleRate, windowSeconds());
        const double origin = *origins.origin();
        qCDebug(loggers::soundServer,
            "[Timing] %s: held back %.2f ms, frame 0 at %+.3f ms from its arrival%s, origin moved %+.3f ms",
            source.c_str(), figure * 1000, arrivalOrigin ? (bound - *arrivalOrigin) * 1000 : 0.0,
            origin == bound ? ", the earliest" : "", (origin - before.value_or(bound)) * 1000);
    }
    static double steadySeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

bool PulseRecordStream::reserveGathered(Shared& shared, std::uint32_t frames)
{
    const std::uint64_t needed = std::uint64_t(shared.gatheredFrames) + frames;
    if (shared.gathered && needed <= shared.gathered->frameCapacity())
        return true;
    if (needed > std::numeric_limits<std::uint32_t>::max())
        return false;
    const std::uint64_t capacity = std::max<std::uint64_t>({ needed, 2ULL * shared.deliveryFrames, 4096 });
    auto grown = PCMBuffer::allocate(shared.format, std::uint32_t(std::min<std::uint64_t>(capacity, 0xffffffffU)));
    if (!grown)
        return false;
    if (shared.gathered) {
        for (std::uint32_t c = 0; c < shared.format.channelCount; ++c)
            std::memcpy(grown->floatChannelData(c), shared.gathered->floatChannelData(c),
                std::size_t(shared.gatheredFrames) * sizeof(float));
    }
    shared.gathered = std::move(grown);
    return true;
}

void PulseRecordStream::gather(pa_stream* stream, Shared& shared, std::size_t readable)
{
    const std::uint32_t channels = shared.format.channelCount;
    // Each call into libpulse asks the kernel for the process id (a check for
    // a fork): told how much there is, a block costs a peek and a drop; not
    // told, one more peek finds the stream empty (asking for the readable
    // size first would cost as much).
    while (readable > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        readable -= std::min(readable, bytes);
        const std::size_t frames = bytes / shared.sampleBytes / channels;
        if (frames > 0 && frames <= std::numeric_limits<std::uint32_t>::max()
            && reserveGathered(shared, std::uint32_t(frames))) {
            for (std::uint32_t c = 0; c < channels; ++c) {
                float* plane = shared.gathered->floatChannelData(c) + shared.gatheredFrames;
                if (!data) {
                    // A hole: what was lost is handed on as silence.
                    std::fill(plane, plane + frames, 0.0F);
                } else if (shared.sampleBytes == sizeof(std::int16_t)) {
                    const std::int16_t* source = static_cast<const std::int16_t*>(data) + c;
                    for (std::size_t f = 0; f < frames; ++f, source += channels)
                        plane[f] = float(*source) * (1.0F / 32768.0F);
                } else {
                    const float* source = static_cast<const float*>(data) + c;
                    for (std::size_t f = 0; f < frames; ++f, source += channels)
                        plane[f] = *source;
                }
            }
            if (shared.gatheredFrames == 0)
                shared.gatheredFrom = shared.timedFrames;
            shared.gatheredFrames += std::uint32_t(frames);
            shared.timedFrames += frames;
        }
        pa_stream_drop(stream);
    }
}

void PulseRecordStream::handOver(Shared& shared)
{
    if (shared.gatheredFrames == 0 || !shared.gathered)
        return;
    shared.gathered->setFrameLength(std::exchange(shared.gatheredFrames, 0));
    std::optional<PCMBuffer::CaptureTime> captured;
    // The server's timing counts what the queue held back; the arrival of
    // the blocks does not.
    const auto origin = shared.origins.origin() ? shared.origins.origin()
        : shared.arrivalOrigin                  ? std::optional<double>(*shared.arrivalOrigin - shared.heldBack)
                                                : std::nullopt;
    if (origin) {
        const double seconds = *origin + double(shared.gatheredFrom) / shared.format.sampleRate;
        captured = PCMBuffer::CaptureTime(
            std::chrono::duration_cast<PCMBuffer::CaptureTime::duration>(std::chrono::duration<double>(seconds)));
    }
    shared.gathered->setCaptureTime(captured);
    if (shared.onBuffer)
        shared.onBuffer(*shared.gathered);
}

PulseRecordStream::PulseRecordStream(std::shared_ptr<PulseContext> context, AudioFormat format)
    : m_context(std::move(context))
    , m_format(format)
    , m_shared(std::make_unique<Shared>())
{
    m_shared->format = format;
}

PulseRecordStream::~PulseRecordStream()
{
    m_shared->ownerAlive->store(false);
    if (!m_stream)
        return;
    // Under the loop's lock no callback runs; once the callbacks are gone,
    // none runs again.
    PulseContext::Lock lock(*m_context);
    // What was recorded up to the close still goes out.
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY)
        gather(m_stream, *m_shared);
    handOver(*m_shared);
    for (pa_operation** request :
        { &m_shared->heldBackRequest, &m_shared->timingRequest, &m_shared->sourceKindRequest }) {
        if (*request) {
            pa_operation_cancel(*request);
            pa_operation_unref(std::exchange(*request, nullptr));
        }
    }
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

bool PulseRecordStream::isRunning() const
{
    return m_shared->running.load() && m_context->isReady();
}

std::string PulseRecordStream::sourceName() const
{
    std::lock_guard lock(m_shared->sourceMutex);
    return m_shared->source;
}

void PulseRecordStream::updateSource(pa_stream* stream, Shared& shared)
{
    const char* name = pa_stream_get_device_name(stream);
    {
        std::lock_guard lock(shared.sourceMutex);
        shared.source = name ? name : "";
    }
    if (shared.sourceKindRequest) {
        pa_operation_cancel(shared.sourceKindRequest);
        pa_operation_unref(std::exchange(shared.sourceKindRequest, nullptr));
    }
    shared.sourceIsMonitor = false;
    shared.sourceKindRequest = pa_context_get_source_info_by_index(
        pa_stream_get_context(stream), pa_stream_get_device_index(stream),
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* self = static_cast<Shared*>(userdata);
            if (eol != 0) {
                if (self->sourceKindRequest)
                    pa_operation_unref(std::exchange(self->sourceKindRequest, nullptr));
                return;
            }
            if (info)
                self->sourceIsMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
        },
        &shared);
}

void PulseRecordStream::askHeldBack(pa_stream* stream, Shared& shared)
{
    shared.heldBackRequest = pa_context_get_source_output_info(
        pa_stream_get_context(stream), pa_stream_get_index(stream),
        [](pa_context*, const pa_source_output_info* info, int eol, void* userdata) {
            auto* self = static_cast<Shared*>(userdata);
            if (eol != 0) {
                if (self->heldBackRequest)
                    pa_operation_unref(std::exchange(self->heldBackRequest, nullptr));
                // No figure came: the answer that waited for one times nothing.
                self->answerAwaitingHeldBack.reset();
                return;
            }
            if (!info)
                return;
            // A monitor counts none of its queue, however long: an output
            // rendering far ahead (a player at a long latency) keeps seconds
            // in it, and its answers still time the stream, which the arrival
            // of such an output's bursts would not.
            if (self->sourceIsMonitor) {
                self->noteHeldBack(0.0);
                return;
            }
            // A figure past a second is no queue the timing could use.
            if (info->buffer_usec >= 1000000) {
                self->answerAwaitingHeldBack.reset();
                return;
            }
            self->noteHeldBack(double(info->buffer_usec) / 1e6);
        },
        &shared);
}

void PulseRecordStream::askTiming(pa_stream* stream, Shared& shared)
{
    if (shared.timingRequest || shared.heldBackRequest)
        return; // the answer in flight times the stream as well
    // Past the first seconds, a question per block would cost two round
    // trips to the server fifty times a second for the rest of the
    // recording: a few a second keep the recent answers' earliest as sharp.
    const double rate = shared.format.sampleRate;
    if (shared.origins.origin() && double(shared.timedFrames) >= Shared::kTimedSeconds * rate
        && double(shared.timedFrames - shared.askedAt) < shared.retimeSeconds * rate)
        return;
    shared.askedAt = shared.timedFrames;
    shared.timingRequestEpoch = shared.timingEpoch;
    shared.timingRequest = pa_stream_update_timing_info(
        stream,
        [](pa_stream* answered, int success, void* userdata) {
            auto* self = static_cast<Shared*>(userdata);
            if (self->timingRequest)
                pa_operation_unref(std::exchange(self->timingRequest, nullptr));
            self->answerAwaitingHeldBack.reset();
            if (!success || self->timingRequestEpoch != self->timingEpoch) {
                qCDebug(loggers::soundServer, "[Timing] %s: answer dropped%s", self->source.c_str(),
                    success ? ", asked before the count restarted" : ", the server failed it");
                return;
            }
            if (const pa_timing_info* timing = pa_stream_get_timing_info(answered))
                self->noteTiming(*timing, pa_frame_size(pa_stream_get_sample_spec(answered)));
        },
        &shared);
    // Asked right after, so that the figure is of the answer's moment.
    if (shared.timingRequest)
        askHeldBack(stream, shared);
}

void PulseRecordStream::onMoved(pa_stream* stream, void* userdata)
{
    auto* shared = static_cast<Shared*>(userdata);
    // What arrived before the move was recorded from the previous source.
    gather(stream, *shared);
    handOver(*shared);
    shared->restartTiming();
    shared->heldBack = 0;
    // A figure still asked of the previous source is of no use now.
    if (shared->heldBackRequest) {
        pa_operation_cancel(shared->heldBackRequest);
        pa_operation_unref(std::exchange(shared->heldBackRequest, nullptr));
    }
    updateSource(stream, *shared);
    if (shared->onMoved) {
        const char* name = pa_stream_get_device_name(stream);
        shared->onMoved(name ? std::string(name) : std::string());
    }
}

void PulseRecordStream::onState(pa_stream* stream, void* userdata)
{
    auto* shared = static_cast<Shared*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        updateSource(stream, *shared);
        shared->running.store(true);
        if (auto sink = std::exchange(shared->openSink, std::nullopt))
            sink->yield(true);
        return;
    }
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    const bool wasRunning = shared->running.exchange(false);
    handOver(*shared);
    if (auto sink = std::exchange(shared->openSink, std::nullopt)) {
        sink->yield(DeviceError(
            Kind::streamFailed, QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream))))));
        return;
    }
    if (wasRunning && shared->onEnded) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive = shared->ownerAlive, onEnded = shared->onEnded] {
                if (alive->load())
                    onEnded();
            },
            Qt::QueuedConnection);
    }
}

void PulseRecordStream::onRead(pa_stream* stream, std::size_t readable, void* userdata)
{
    auto* shared = static_cast<Shared*>(userdata);
    const std::uint64_t before = shared->timedFrames;
    gather(stream, *shared, readable);
    if (shared->timedFrames != before) {
        shared->noteDelivery();
        askTiming(stream, *shared);
    }
    if (shared->gatheredFrames >= shared->deliveryFrames)
        handOver(*shared);
}

QCoro::Task<std::unique_ptr<AudioDeviceStream>> PulseRecordStream::open(
    std::shared_ptr<PulseContext> context, AudioDeviceStreamRequest request)
{
    const auto format = AudioFormat::planarFloat(request.sampleRate, request.channelCount);
    if (!format || request.sampleRate != std::floor(request.sampleRate) || request.sampleRate > PA_RATE_MAX
        || request.channelCount > PA_CHANNELS_MAX)
        throw DeviceError(Kind::streamFailed,
            QStringLiteral("unsupported format %1 Hz, %2 channels").arg(request.sampleRate).arg(request.channelCount));
    if (!context->isReady())
        throw DeviceError(Kind::serverUnavailable, QStringLiteral("the server connection is closed"));

    std::unique_ptr<PulseRecordStream> self(new PulseRecordStream(context, *format));
    self->m_shared->onBuffer = std::move(request.onBuffer);
    self->m_shared->onEnded = std::move(request.onEnded);
    self->m_shared->onMoved = std::move(request.onMoved);
    self->m_shared->deliveryFrames = request.framesPerDelivery;
    if (request.retimeSeconds > 0)
        self->m_shared->retimeSeconds = request.retimeSeconds;

    const pa_sample_spec spec { request.sixteenBitSamples ? PA_SAMPLE_S16NE : PA_SAMPLE_FLOAT32NE,
        std::uint32_t(request.sampleRate), std::uint8_t(request.channelCount) };
    self->m_shared->sampleBytes = pa_sample_size(&spec);
    pa_channel_map map;
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_buffer_attr attributes;
    attributes.maxlength = std::uint32_t(-1);
    attributes.tlength = std::uint32_t(-1);
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize
        = request.framesPerBuffer ? std::uint32_t(request.framesPerBuffer * pa_frame_size(&spec)) : std::uint32_t(-1);

    co_await PulseContext::request<bool>(
        *context, QStringLiteral("opening a record stream"), [&](PulseContext::ReplySink<bool> sink) {
            self->m_stream = pa_stream_new(context->context(), "VellDesk capture", &spec, &map);
            if (!self->m_stream)
                return false;
            self->m_shared->openSink = std::move(sink);
            pa_stream_set_state_callback(self->m_stream, &PulseRecordStream::onState, self->m_shared.get());
            pa_stream_set_read_callback(self->m_stream, &PulseRecordStream::onRead, self->m_shared.get());
            pa_stream_set_moved_callback(self->m_stream, &PulseRecordStream::onMoved, self->m_shared.get());
            const char* device = request.sourceName.empty() ? nullptr : request.sourceName.c_str();
            const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_UNMUTED);
            if (pa_stream_connect_record(self->m_stream, device, &attributes, flags) < 0) {
                self->m_shared->openSink.reset();
                return false;
            }
            return true;
        });
    co_return self;
}

QCoro::Task<void> PulseRecordStream::setCorked(bool corked)
{
    using Sink = PulseContext::ReplySink<bool>;
    const QString what
        = corked ? QStringLiteral("pausing a record stream") : QStringLiteral("resuming a record stream");
    co_await PulseContext::request<bool>(*m_context, what, [this, corked, what](Sink sink) {
        // What was recorded before the pause goes out before it.
        if (corked && pa_stream_get_state(m_stream) == PA_STREAM_READY) {
            gather(m_stream, *m_shared);
            handOver(*m_shared);
        }
        // What the stream records once resumed does not follow on in time
        // from what it recorded before the pause.
        if (!corked)
            m_shared->restartTiming();
        auto* box = new Sink(std::move(sink));
        pa_operation* operation = pa_stream_cork(
            m_stream, corked ? 1 : 0,
            [](pa_stream*, int success, void* userdata) {
                std::unique_ptr<Sink> answer(static_cast<Sink*>(userdata));
                if (success)
                    answer->yield(true);
                else
                    answer->yield(DeviceError(
                        Kind::operationFailed, QStringLiteral("the server refused to pause or resume the stream")));
            },
            box);
        return PulseContext::launched(operation, box);
    });
}

} // namespace vell
