/*
 * Defines the libpulse functions that the audio code calls as forwarders into a library opened at
 * run time. load() opens it once on a worker thread and tells the caller whether that worked; the
 * forwarders go through the same `library` object. Where the library can't be opened, a forwarder
 * answers with a failure value that suits its return type, and callers handle it like a failure
 * reported by libpulse itself. load() has to be awaited before the first connection; after that
 * the forwarders are called just as the real functions would be.
 */
#include "Platform/PulseLibrary.h"

#include "Audio/AudioLog.h"
#include "Foundation/LazyLibrary.h"

#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrentRun>
#include <cstddef>
#include <cstdint>
#include <pulse/channelmap.h>
#include <pulse/context.h>
#include <pulse/def.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/subscribe.h>
#include <type_traits>

namespace vell::pulse {

namespace {

// The versioned name, which the runtime package installs; the plain libpulse.so usually comes with
// the development files.
constexpr const char* kSoname = "libpulse.so.0";

// constinit makes the compiler reject an initialiser that would have to run at start-up, so the
// object is usable from the first moment, whatever the order in which other globals are set up.
constinit LazyLibrary library { kSoname, &loggers::audio };

// What a call answers when libpulse is missing: what libpulse answers for a
// failure of its own.
template <class Result> Result unavailable()
{
    // The branches follow libpulse's conventions: a status is negative on error, a stream or
    // device index is PA_INVALID_INDEX, and a size such as that of pa_stream_writable_size is the
    // largest size_t. Pointers and void fall through to lazyUnavailable. A null pa_operation*
    // makes PulseContext::launched free its box and return false, so request() throws at once
    // instead of waiting for its timeout. The comparison is by exact type, so an enum such as
    // pa_context_state_t matches none of the first three and has its fallback named at its
    // forwarder.
    if constexpr (std::is_same_v<Result, int>)
        return -PA_ERR_NOTSUPPORTED;
    else if constexpr (std::is_same_v<Result, std::uint32_t>)
        return PA_INVALID_INDEX;
    else if constexpr (std::is_same_v<Result, std::size_t>)
        return static_cast<std::size_t>(-1);
    else
        return lazyUnavailable<Result>();
}

} // namespace

QCoro::Task<bool> load()
{
    // After an attempt the answer comes straight from open(), with no trip through the thread
    // pool.
    if (library.attempted())
        co_return library.open();
    // Made once, on the main thread: whoever asks while the worker opens the
    // library awaits the same opening.
    static const QFuture<bool> opening = QtConcurrent::run([] { return library.open(); });
    // Each caller awaits its own copy; copies of a QFuture share one result, so the constant
    // static stays as it is and later callers still find the outcome there.
    co_return co_await QFuture<bool>(opening);
}

bool libraryLoaded()
{
    // Tells of an attempt, not of its success; whether the library is usable is what load()
    // answers.
    return library.attempted();
}

const char* libraryName()
{
    return kSoname;
}

} // namespace vell::pulse

// Each use defines one global function with libpulse's own name and signature, so callers include
// the normal pulse headers. Parameters and arguments are given in parentheses so that their commas
// don't split the macro's own arguments. The fallback is chosen from the return type; where that
// would mislead, VELL_LAZY_FORWARD_OR is used directly with an explicit value: pa_context_errno
// gives a positive code, the two state getters report FAILED, the byte-size helpers give 0 and
// pa_strerror gives a readable text. A libpulse function newly called elsewhere needs its own
// entry here.
#define VELL_PULSE_FORWARD(result, name, parameters, arguments)                                                        \
    VELL_LAZY_FORWARD_OR(vell::pulse::library, vell::pulse::unavailable<result>(), result, name, parameters, arguments)

// The connection, its requests and the server's answers.
VELL_PULSE_FORWARD(pa_context*, pa_context_new_with_proplist,
    (pa_mainloop_api * mainloop, const char* name, const pa_proplist* proplist), (mainloop, name, proplist))
VELL_PULSE_FORWARD(int, pa_context_connect,
    (pa_context * c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api), (c, server, flags, api))
VELL_PULSE_FORWARD(void, pa_context_disconnect, (pa_context * c), (c))
VELL_PULSE_FORWARD(void, pa_context_unref, (pa_context * c), (c))
VELL_LAZY_FORWARD_OR(vell::pulse::library, PA_ERR_NOTSUPPORTED, int, pa_context_errno, (const pa_context* c), (c))
VELL_LAZY_FORWARD_OR(
    vell::pulse::library, PA_CONTEXT_FAILED, pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
VELL_PULSE_FORWARD(
    void, pa_context_set_state_callback, (pa_context * c, pa_context_notify_cb_t cb, void* userdata), (c, cb, userdata))
VELL_PULSE_FORWARD(void, pa_context_set_subscribe_callback,
    (pa_context * c, pa_context_subscribe_cb_t cb, void* userdata), (c, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_subscribe,
    (pa_context * c, pa_subscription_mask_t m, pa_context_success_cb_t cb, void* userdata), (c, m, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_get_server_info, (pa_context * c, pa_server_info_cb_t cb, void* userdata),
    (c, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_get_sink_info_by_name,
    (pa_context * c, const char* name, pa_sink_info_cb_t cb, void* userdata), (c, name, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_get_sink_info_list, (pa_context * c, pa_sink_info_cb_t cb, void* userdata),
    (c, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_get_source_info_by_index,
    (pa_context * c, uint32_t idx, pa_source_info_cb_t cb, void* userdata), (c, idx, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_get_source_info_by_name,
    (pa_context * c, const char* name, pa_source_info_cb_t cb, void* userdata), (c, name, cb, userdata))
VELL_PULSE_FORWARD(pa_operation*, pa_context_get_source_output_info,
    (pa_context * c, uint32_t idx, pa_source_output_info_cb_t cb, void* userdata), (c, idx, cb, userdata))
VELL_PULSE_FORWARD(void, pa_operation_cancel, (pa_operation * o), (o))
VELL_PULSE_FORWARD(void, pa_operation_unref, (pa_operation * o), (o))
VELL_LAZY_FORWARD_OR(
    vell::pulse::library, "libpulse could not be loaded", const char*, pa_strerror, (int error), (error))

// Property lists, sample formats and channel maps.
VELL_PULSE_FORWARD(pa_proplist*, pa_proplist_new, (void), ())
VELL_PULSE_FORWARD(void, pa_proplist_free, (pa_proplist * p), (p))
VELL_PULSE_FORWARD(const char*, pa_proplist_gets, (const pa_proplist* p, const char* key), (p, key))
VELL_PULSE_FORWARD(int, pa_proplist_sets, (pa_proplist * p, const char* key, const char* value), (p, key, value))
VELL_LAZY_FORWARD_OR(vell::pulse::library, 0, size_t, pa_frame_size, (const pa_sample_spec* spec), (spec))
VELL_LAZY_FORWARD_OR(vell::pulse::library, 0, size_t, pa_sample_size, (const pa_sample_spec* spec), (spec))
VELL_LAZY_FORWARD_OR(
    vell::pulse::library, 0, size_t, pa_usec_to_bytes, (pa_usec_t t, const pa_sample_spec* spec), (t, spec))
VELL_PULSE_FORWARD(pa_channel_map*, pa_channel_map_init_auto,
    (pa_channel_map * m, unsigned channels, pa_channel_map_def_t def), (m, channels, def))

// Streams.
VELL_PULSE_FORWARD(pa_stream*, pa_stream_new,
    (pa_context * c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map), (c, name, ss, map))
VELL_PULSE_FORWARD(void, pa_stream_unref, (pa_stream * s), (s))
VELL_PULSE_FORWARD(int, pa_stream_connect_record,
    (pa_stream * s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags), (s, dev, attr, flags))
VELL_PULSE_FORWARD(int, pa_stream_connect_playback,
    (pa_stream * s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags, const pa_cvolume* volume,
        pa_stream* sync_stream),
    (s, dev, attr, flags, volume, sync_stream))
VELL_PULSE_FORWARD(int, pa_stream_disconnect, (pa_stream * s), (s))
VELL_LAZY_FORWARD_OR(
    vell::pulse::library, PA_STREAM_FAILED, pa_stream_state_t, pa_stream_get_state, (const pa_stream* p), (p))
VELL_PULSE_FORWARD(pa_context*, pa_stream_get_context, (const pa_stream* p), (p))
VELL_PULSE_FORWARD(uint32_t, pa_stream_get_index, (const pa_stream* s), (s))
VELL_PULSE_FORWARD(uint32_t, pa_stream_get_device_index, (const pa_stream* s), (s))
VELL_PULSE_FORWARD(const char*, pa_stream_get_device_name, (const pa_stream* s), (s))
VELL_PULSE_FORWARD(const pa_sample_spec*, pa_stream_get_sample_spec, (pa_stream * s), (s))
VELL_PULSE_FORWARD(const pa_timing_info*, pa_stream_get_timing_info, (pa_stream * s), (s))
VELL_PULSE_FORWARD(pa_operation*, pa_stream_update_timing_info,
    (pa_stream * p, pa_stream_success_cb_t cb, void* userdata), (p, cb, userdata))
VELL_PULSE_FORWARD(
    void, pa_stream_set_state_callback, (pa_stream * s, pa_stream_notify_cb_t cb, void* userdata), (s, cb, userdata))
VELL_PULSE_FORWARD(
    void, pa_stream_set_moved_callback, (pa_stream * p, pa_stream_notify_cb_t cb, void* userdata), (p, cb, userdata))
VELL_PULSE_FORWARD(
    void, pa_stream_set_read_callback, (pa_stream * p, pa_stream_request_cb_t cb, void* userdata), (p, cb, userdata))
VELL_PULSE_FORWARD(
    void, pa_stream_set_write_callback, (pa_stream * p, pa_stream_request_cb_t cb, void* userdata), (p, cb, userdata))
VELL_PULSE_FORWARD(size_t, pa_stream_writable_size, (const pa_stream* p), (p))
VELL_PULSE_FORWARD(int, pa_stream_peek, (pa_stream * p, const void** data, size_t* nbytes), (p, data, nbytes))
VELL_PULSE_FORWARD(int, pa_stream_drop, (pa_stream * p), (p))
VELL_PULSE_FORWARD(int, pa_stream_write,
    (pa_stream * p, const void* data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset, pa_seek_mode_t seek),
    (p, data, nbytes, free_cb, offset, seek))
VELL_PULSE_FORWARD(pa_operation*, pa_stream_cork, (pa_stream * s, int b, pa_stream_success_cb_t cb, void* userdata),
    (s, b, cb, userdata))
VELL_PULSE_FORWARD(
    pa_operation*, pa_stream_drain, (pa_stream * s, pa_stream_success_cb_t cb, void* userdata), (s, cb, userdata))
VELL_PULSE_FORWARD(
    pa_operation*, pa_stream_flush, (pa_stream * s, pa_stream_success_cb_t cb, void* userdata), (s, cb, userdata))
