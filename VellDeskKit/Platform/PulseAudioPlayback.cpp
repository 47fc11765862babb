/*
 * Plays decoded audio through a PulseAudio stream that is opened once and can then be played many
 * times. The stream starts corked; a play drops old samples, hands over the first ones and
 * uncorks. From then on the server asks for more on the connection's thread until the last byte is
 * written, when a drain is requested whose answer marks the end as heard. That end is passed to
 * the main thread as a queued call, which is dropped if the playback has been destroyed meanwhile.
 * The main thread and the callbacks meet in one shared state, changed under the loop's lock.
 */
#include "Platform/PulseAudioPlayback.h"

#include "Platform/PulseContext.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <pulse/error.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

namespace vell {

namespace {

using Kind = AudioDeviceError::Kind;

// How far ahead of the speaker the server holds samples: short, so that a
// stop is heard at once and the end is reported soon after it is heard.
constexpr double targetSeconds = 0.2;

} // namespace

// What the connection's thread shares with the owner. Everything but the
// atomics is touched only under the loop's lock.
struct PulseAudioPlayback::Shared {
    std::shared_ptr<const DecodedAudio> audio;
    std::size_t written = 0; // bytes of the audio handed to the server in this play
    // Gates fill(): once false, a write request from the server is left unanswered, so a stopped
    // stream stays empty.
    bool playing = false;
    // Mirrors playing for isPlaying(), which can then answer without taking the loop's lock. The
    // two are set together.
    std::atomic<bool> heardPlaying { false };
    // Set once by onState() and not cleared again: a failed stream is not reopened, so each later
    // play() returns false.
    std::atomic<bool> streamFailed { false };
    // While this is set fill() writes nothing and asks for no second drain; PulseAudio allows one
    // at a time per stream.
    pa_operation* drain = nullptr; // the end-of-play drain, while pending
    std::function<void()> onFinished;
    // Shared with the queued end-of-play call, which can still be waiting in the event loop after
    // this struct is gone.
    std::shared_ptr<std::atomic<bool>> ownerAlive = std::make_shared<std::atomic<bool>>(true);
    std::optional<PulseContext::ReplySink<bool>> openSink; // while opening

    std::size_t totalBytes() const { return audio->samples.size() * sizeof(float); }
};

PulseAudioPlayback::PulseAudioPlayback(std::shared_ptr<PulseContext> context, std::shared_ptr<const DecodedAudio> audio)
    : m_context(std::move(context))
    , m_shared(std::make_unique<Shared>())
{
    m_shared->audio = std::move(audio);
}

PulseAudioPlayback::~PulseAudioPlayback()
{
    // Comes before the early return and the teardown, so an end-of-play call already queued finds
    // it false and skips the handler.
    m_shared->ownerAlive->store(false);
    if (!m_stream)
        return;
    // Callbacks run only under the loop's lock: once they are unhooked and the
    // drain is cancelled here, none runs again.
    PulseContext::Lock lock(*m_context);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    cancelDrain(*m_shared);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

double PulseAudioPlayback::duration() const
{
    return m_shared->audio->duration();
}

bool PulseAudioPlayback::isPlaying() const
{
    return m_shared->heardPlaying.load();
}

// Call with the loop's lock held. A cancelled operation no longer runs its callback, so the drain
// of an earlier play cannot end a new one; clearing the pointer lets fill() write again.
void PulseAudioPlayback::cancelDrain(Shared& shared)
{
    if (!shared.drain)
        return;
    pa_operation_cancel(shared.drain);
    pa_operation_unref(shared.drain);
    shared.drain = nullptr;
}

// Hands the server as much as it will take now, from where the last call stopped. Runs under the
// loop's lock, either from play() for the first samples or from onWrite() for the rest.
void PulseAudioPlayback::fill(pa_stream* stream, Shared& shared)
{
    if (!shared.playing || shared.drain)
        return;
    const std::size_t total = shared.totalBytes();
    const std::size_t frameBytes = shared.audio->channels * sizeof(float);
    std::size_t writable = pa_stream_writable_size(stream);
    // The library's error value, which would otherwise read as a huge amount of room.
    if (writable == std::size_t(-1))
        return;
    while (writable >= frameBytes && shared.written < total) {
        std::size_t count = std::min(writable, total - shared.written);
        // PulseAudio refuses a write that splits a frame. With stereo floats a frame is 8 bytes:
        // given room for 1003 bytes and more audio than that left, 1000 are written and the
        // remaining 3 end the loop.
        count -= count % frameBytes;
        const auto* data = reinterpret_cast<const char*>(shared.audio->samples.data()) + shared.written;
        // Without a free callback the server connection copies the samples.
        if (pa_stream_write(stream, data, count, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        shared.written += count;
        writable -= count;
    }
    // All bytes handed over is not yet all heard: up to the buffered time is still to come, so the
    // end is taken from the drain's answer.
    if (shared.written >= total)
        shared.drain = pa_stream_drain(stream, &PulseAudioPlayback::onDrained, &shared);
}

void PulseAudioPlayback::onWrite(pa_stream* stream, std::size_t, void* userdata)
{
    fill(stream, *static_cast<Shared*>(userdata));
}

void PulseAudioPlayback::onDrained(pa_stream*, int success, void* userdata)
{
    auto* shared = static_cast<Shared*>(userdata);
    // Drops this side's reference to the finished operation before anything else, so that a later
    // play() or cancelDrain() does not touch it.
    if (shared->drain) {
        pa_operation_unref(shared->drain);
        shared->drain = nullptr;
    }
    if (!success || !shared->playing)
        return;
    shared->playing = false;
    shared->heardPlaying.store(false);
    if (!shared->onFinished)
        return;
    // This runs on the connection's thread, with its lock held. Queuing moves the handler to the
    // main thread, where it may call play() or destroy the playback; since destruction happens
    // there too, it cannot fall between the check and the call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive = shared->ownerAlive, onFinished = shared->onFinished] {
            if (alive->load())
                onFinished();
        },
        Qt::QueuedConnection);
}

void PulseAudioPlayback::onState(pa_stream* stream, void* userdata)
{
    auto* shared = static_cast<Shared*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        // Taking the sink out as it is answered makes the opening reply once; a failure after that
        // only sets the flags.
        if (auto sink = std::exchange(shared->openSink, std::nullopt))
            sink->yield(true);
        return;
    }
    if (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED)
        return;
    shared->streamFailed.store(true);
    shared->playing = false;
    shared->heardPlaying.store(false);
    if (auto sink = std::exchange(shared->openSink, std::nullopt))
        sink->yield(AudioDeviceError(
            Kind::streamFailed, QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(stream))))));
}

QCoro::Task<std::unique_ptr<PulseAudioPlayback>> PulseAudioPlayback::open(
    std::shared_ptr<const DecodedAudio> audio, std::function<void()> onFinished, QByteArray streamName)
{
    // Checked before connecting, so bad audio costs no connection. The channel limit also keeps
    // the narrowing to eight bits below from changing the count.
    if (!audio || audio->frames() == 0 || audio->sampleRate > PA_RATE_MAX || audio->channels == 0
        || audio->channels > PA_CHANNELS_MAX)
        throw AudioDeviceError(Kind::streamFailed, QStringLiteral("no audio to play"));
    std::shared_ptr<PulseContext> context = co_await PulseContext::connect();
    std::unique_ptr<PulseAudioPlayback> self(new PulseAudioPlayback(context, audio));
    self->m_shared->onFinished = std::move(onFinished);

    const pa_sample_spec spec { PA_SAMPLE_FLOAT32NE, audio->sampleRate, std::uint8_t(audio->channels) };
    pa_channel_map map;
    pa_channel_map_init_auto(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
    pa_buffer_attr attributes;
    attributes.maxlength = std::uint32_t(-1);
    // At 48000 Hz stereo float, 0.2 s is 9600 frames of 8 bytes, so 76800 bytes. The fields set to
    // -1 are left to the server.
    attributes.tlength = std::uint32_t(pa_usec_to_bytes(pa_usec_t(targetSeconds * PA_USEC_PER_SEC), &spec));
    attributes.prebuf = std::uint32_t(-1);
    attributes.minreq = std::uint32_t(-1);
    attributes.fragsize = std::uint32_t(-1);

    co_await PulseContext::request<bool>(
        *context, QStringLiteral("opening a playback stream"), [&](PulseContext::ReplySink<bool> sink) {
            // Held by self from here on, so if the opening fails the destructor unhooks the
            // callbacks and releases the stream.
            self->m_stream = pa_stream_new(context->context(), streamName.constData(), &spec, &map);
            if (!self->m_stream)
                return false;
            // The answer comes from onState(), so the sink must be in place before the stream is
            // connected.
            self->m_shared->openSink = std::move(sink);
            pa_stream_set_state_callback(self->m_stream, &PulseAudioPlayback::onState, self->m_shared.get());
            pa_stream_set_write_callback(self->m_stream, &PulseAudioPlayback::onWrite, self->m_shared.get());
            // Corked, so nothing sounds before play(); with the latency flag the server adjusts
            // the device's own latency to meet the target length as a whole.
            const auto flags
                = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_START_CORKED | PA_STREAM_START_UNMUTED);
            if (pa_stream_connect_playback(self->m_stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
                self->m_shared->openSink.reset();
                return false;
            }
            return true;
        });
    co_return self;
}

bool PulseAudioPlayback::play()
{
    // Quick refusals that need no lock; the stream's state is asked again under it, as it can
    // change in between.
    if (!m_stream || !m_context->isReady() || m_shared->streamFailed.load())
        return false;
    PulseContext::Lock lock(*m_context);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return false;
    cancelDrain(*m_shared);
    // Samples of the earlier play may still be queued at the server and would be heard before the
    // new start. A first play has none to drop.
    if (m_shared->written > 0) {
        if (pa_operation* flushed = pa_stream_flush(m_stream, nullptr, nullptr))
            pa_operation_unref(flushed);
    }
    m_shared->written = 0;
    m_shared->playing = true;
    m_shared->heardPlaying.store(true);
    // Filled before uncorking, so there is sound ready when the stream starts. A very short clip
    // may fit whole, and its drain is then requested here already.
    fill(m_stream, *m_shared);
    pa_operation* resumed = pa_stream_cork(m_stream, 0, nullptr, nullptr);
    if (!resumed) {
        // Undone so that isPlaying() does not report a play that never started.
        m_shared->playing = false;
        m_shared->heardPlaying.store(false);
        return false;
    }
    pa_operation_unref(resumed);
    return true;
}

void PulseAudioPlayback::stop()
{
    if (!m_stream)
        return;
    PulseContext::Lock lock(*m_context);
    // Cleared first, because flushing makes the server ask for samples again and fill() must then
    // give none.
    m_shared->playing = false;
    m_shared->heardPlaying.store(false);
    cancelDrain(*m_shared);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY)
        return;
    // Corked before the flush: the sound halts first, then what was queued is thrown away.
    if (pa_operation* paused = pa_stream_cork(m_stream, 1, nullptr, nullptr))
        pa_operation_unref(paused);
    if (pa_operation* flushed = pa_stream_flush(m_stream, nullptr, nullptr))
        pa_operation_unref(flushed);
    m_shared->written = 0;
}

} // namespace vell
