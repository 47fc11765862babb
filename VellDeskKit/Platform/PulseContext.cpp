/*
 * Holds a connection to the PulseAudio server on a thread of its own and turns the library's C
 * callbacks into results that coroutines can await. Connecting loads the client library, starts
 * the loop, waits for the first of ready, failure or time-out, and then subscribes to device
 * events. Each query follows one pattern: a reply sink is moved to the heap, its pointer travels
 * through the library as user data, and the callback that brings the final answer frees it. Device
 * events and the loss of the connection take another path, through a notifier that calls the
 * owner's handler on the main thread.
 */
#include "Platform/PulseContext.h"

#include "Platform/PulseLibrary.h"
#include "Platform/PulseLoop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/subscribe.h>

namespace vell {

namespace {

using DeviceError = AudioDeviceError;
using Kind = AudioDeviceError::Kind;

// A missing list and a missing key both give an empty string, so callers compare without a null
// check.
std::string property(const pa_proplist* properties, const char* key)
{
    const char* value = properties ? pa_proplist_gets(properties, key) : nullptr;
    return value ? std::string(value) : std::string();
}

// A template because the library's sink and source records are separate types that share these
// field names. Copies everything out, since the record is valid only during the callback that
// brings it.
template <class Info> AudioDeviceInfo deviceInfo(const Info& info)
{
    AudioDeviceInfo device;
    device.name = info.name ? info.name : "";
    device.description = info.description ? info.description : "";
    device.sampleRate = info.sample_spec.rate;
    device.channelCount = info.sample_spec.channels;
    switch (info.sample_spec.format) {
    case PA_SAMPLE_U8:
    case PA_SAMPLE_ALAW:
    case PA_SAMPLE_ULAW:
    case PA_SAMPLE_S16LE:
    case PA_SAMPLE_S16BE:
        // Covers the 8-bit formats as well as the 16-bit ones; wider formats such as float leave
        // the field as it was initialised.
        device.sixteenBitSamples = true;
        break;
    default:
        break;
    }
    device.bus = property(info.proplist, PA_PROP_DEVICE_BUS);
    device.api = property(info.proplist, PA_PROP_DEVICE_API);
    device.deviceClass = property(info.proplist, PA_PROP_DEVICE_CLASS);
    // PipeWire gives its virtual devices no class (PulseAudio says
    // "abstract"): its null sink names the factory that made it instead.
    if (device.deviceClass.empty()
        && (property(info.proplist, "factory.name") == "support.null-audio-sink"
            || property(info.proplist, "node.virtual") == "true"))
        device.deviceClass = "abstract";
    return device;
}

// A request's sink on the heap, for the C callbacks: freed by the callback
// that delivers the answer.
template <class T> using SinkBox = PulseContext::ReplySink<T>;

// What one sink query brings back. The monitor, the source that carries the sink's sound, comes
// only as a name, so its details take a second query.
struct SinkInfoReply {
    AudioDeviceInfo sink;
    std::string monitorName;
};

// The server's strings belong to the library and end with the callback, so they are copied here to
// cross to the waiting coroutine.
struct ServerNames {
    std::string defaultSink;
    std::string defaultSource;
    double defaultRate = 0;
};

} // namespace

// Hands server events to the main thread, one queued call per burst.
struct PulseContext::Notifier {
    // Guards the handler, which can be replaced while the queued call is reading it.
    std::mutex mutex;
    std::function<void()> handler;
    // True from the moment a call is queued until it begins to run.
    std::atomic<bool> posted { false };

    // Three devices appearing while the main thread is busy queue one call: the first sets the
    // flag, the other two find it set and return.
    static void post(const std::shared_ptr<Notifier>& self)
    {
        if (self->posted.exchange(true))
            return;
        // The queued call must not keep the notifier alive: once the connection is destroyed the
        // pointer has expired and the call does nothing.
        std::weak_ptr<Notifier> weak = self;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                auto notifier = weak.lock();
                if (!notifier)
                    return;
                // Cleared before the handler runs, so an event that arrives while the handler is
                // reading the devices queues another call and is not lost.
                notifier->posted.store(false);
                std::function<void()> handler;
                {
                    std::lock_guard lock(notifier->mutex);
                    // Copied and then called with the mutex free, so the handler may itself call
                    // setChangeHandler() without deadlock.
                    handler = notifier->handler;
                }
                if (handler)
                    handler();
            },
            Qt::QueuedConnection);
    }
};

// Keeps only a pointer to the loop, so the context must outlive the lock.
PulseContext::Lock::Lock(const PulseContext& context)
    : m_loop(context.m_loop.get())
{
    m_loop->lock();
}

PulseContext::Lock::~Lock()
{
    m_loop->unlock();
}

PulseContext::PulseContext(std::unique_ptr<PulseLoop> loop, pa_context* context, Clock::Duration timeout)
    : m_loop(std::move(loop))
    , m_context(context)
    , m_timeout(timeout)
    , m_notifier(std::make_shared<Notifier>())
{
}

// The context is taken down under the lock, and the loop is stopped after it.
PulseContext::~PulseContext()
{
    {
        Lock lock(*this);
        // Unhooked before disconnecting, as the disconnect itself changes the state and would call
        // onState() on an object being destroyed.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
    }
    // The inner block has released the lock by now: PulseAudio's threaded loop must not be stopped
    // with it held, as its thread may need the lock to finish.
    m_loop->stop();
}

// The library keeps only the latest error of the context, so read it straight after the call that
// failed.
QString PulseContext::lastError() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

// Runs on the loop's thread at each change of state. The first final state answers the waiting
// connect(); a later loss goes to the change handler.
void PulseContext::onState(pa_context* context, void* userdata)
{
    auto* self = static_cast<PulseContext*>(userdata);
    const pa_context_state_t state = pa_context_get_state(context);
    // Connecting passes through several states in between, such as authorizing, which say nothing
    // final.
    if (state != PA_CONTEXT_READY && state != PA_CONTEXT_FAILED && state != PA_CONTEXT_TERMINATED)
        return;
    const bool ready = state == PA_CONTEXT_READY;
    const bool wasReady = self->m_ready.exchange(ready);
    // Taken out under the mutex and answered outside it, so connect() is answered from here once
    // at most.
    std::optional<ReplySink<bool>> sink;
    {
        std::lock_guard lock(self->m_connectMutex);
        sink = std::exchange(self->m_connectSink, std::nullopt);
    }
    if (sink) {
        if (ready)
            sink->yield(true);
        else
            sink->yield(
                DeviceError(Kind::serverUnavailable, QString::fromUtf8(pa_strerror(pa_context_errno(context)))));
    }
    // Only a connection that had been ready counts as lost. One that fails at the start is
    // reported by connect() alone.
    if (wasReady && !ready)
        Notifier::post(self->m_notifier);
}

void PulseContext::onEvent(pa_context*, pa_subscription_event_type_t type, std::uint32_t, void* userdata)
{
    auto* self = static_cast<PulseContext*>(userdata);
    // The event type packs two values into one number: what the event is about and what happened
    // to it. A new sink passes the test below, a volume change on that sink does not, and a new
    // default device passes as a server event.
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // Volume and state changes of a device are not configuration changes;
    // devices coming and going, and the server's defaults, are.
    const bool device = facility == PA_SUBSCRIPTION_EVENT_SOURCE || facility == PA_SUBSCRIPTION_EVENT_SINK;
    if ((device && kind != PA_SUBSCRIPTION_EVENT_CHANGE) || facility == PA_SUBSCRIPTION_EVENT_SERVER)
        Notifier::post(self->m_notifier);
}

// The handler runs on the main thread and gets no word of what changed: a device, a default or the
// connection itself. An empty function turns the notice off.
void PulseContext::setChangeHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_notifier->mutex);
    m_notifier->handler = std::move(handler);
}

// Each step that fails throws, and what was built so far is released by its owner on the way out.
// The caller gets a context only once it is ready and subscribed.
QCoro::Task<std::shared_ptr<PulseContext>> PulseContext::connect(Clock::Duration timeout, std::string server)
{
    // Comes first because every pa_ call below needs the client library to be loaded.
    if (!co_await pulse::load())
        throw DeviceError(Kind::serverUnavailable,
            QStringLiteral("%1, the sound server's client library, could not be loaded")
                .arg(QLatin1String(pulse::libraryName())));
    std::unique_ptr<PulseLoop> loop = PulseLoop::create();
    if (!loop)
        throw DeviceError(Kind::serverUnavailable, QStringLiteral("cannot create the audio thread"));
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "VellDesk");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "velldesk");
    pa_context* paContext = pa_context_new_with_proplist(loop->api(), "VellDesk", properties);
    // The new context has its own copy of the properties, so this one can be freed whether or not
    // the creation succeeded.
    pa_proplist_free(properties);
    if (!paContext)
        throw DeviceError(Kind::serverUnavailable, QStringLiteral("cannot create a server connection"));
    // The loop moves into the context on the next line, but still has to be started further down.
    PulseLoop& running = *loop;
    // From here the context owns the loop and the connection, so the throws below clean up through
    // its destructor.
    std::shared_ptr<PulseContext> context(new PulseContext(std::move(loop), paContext, timeout));
    // Room for one reply, the oldest: the state callback and the timer both hold the sink, and
    // whichever answers first decides.
    auto [stream, sink] = makeStream<Reply<bool>>(BufferingPolicy::bufferingOldest(1));
    {
        std::lock_guard lock(context->m_connectMutex);
        context->m_connectSink = sink;
    }
    // Hooked up before the connection is begun and before the thread runs, so no state change can
    // be missed.
    pa_context_set_state_callback(paContext, &PulseContext::onState, context.get());
    pa_context_set_subscribe_callback(paContext, &PulseContext::onEvent, context.get());
    // An empty server name becomes null, which means the user's default server. The flag makes a
    // missing server an error where the library might otherwise start one.
    if (pa_context_connect(paContext, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        throw DeviceError(Kind::serverUnavailable, context->lastError());
    if (!running.start())
        throw DeviceError(Kind::serverUnavailable, QStringLiteral("cannot start the audio thread"));

    // An init-capture: clang 14, which clang-tidy runs on, cannot capture a structured binding.
    const Clock::TimerId timer = Clock::system().scheduleAfter(timeout,
        [sink = sink] { sink.yield(DeviceError(Kind::timedOut, QStringLiteral("connecting to the audio server"))); });
    auto reply = co_await stream.next();
    // The timer holds its own copy of the sink and would otherwise stay scheduled after the
    // answer.
    Clock::system().cancel(timer);
    if (!reply)
        throw DeviceError(Kind::serverUnavailable, QStringLiteral("connection ended"));
    if (auto* error = std::get_if<AudioDeviceError>(&*reply))
        throw *error;

    // Word of devices coming and going.
    const auto mask
        = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
    // Has to wait until here, as the library refuses a subscription on a context that is not
    // ready.
    co_await request<bool>(*context, QStringLiteral("subscribing to device changes"), [&](ReplySink<bool> replySink) {
        auto* box = new SinkBox<bool>(std::move(replySink));
        pa_operation* operation = pa_context_subscribe(
            context->m_context, mask,
            [](pa_context*, int success, void* userdata) {
                // This operation calls back once, so the box is owned at once and freed on either
                // branch.
                std::unique_ptr<SinkBox<bool>> answer(static_cast<SinkBox<bool>*>(userdata));
                if (success)
                    answer->yield(true);
                else
                    answer->yield(DeviceError(Kind::operationFailed, QStringLiteral("subscribing to device changes")));
            },
            box);
        return launched(operation, box);
    });
    co_return context;
}

// Asks the server anew at each call, so the names are as current as the reply.
QCoro::Task<PulseContext::ServerDefaults> PulseContext::serverDefaults()
{
    const ServerNames names = co_await request<ServerNames>(
        *this, QStringLiteral("reading the server's defaults"), [this](ReplySink<ServerNames> replySink) {
            auto* box = new SinkBox<ServerNames>(std::move(replySink));
            pa_operation* operation = pa_context_get_server_info(
                m_context,
                [](pa_context*, const pa_server_info* info, void* userdata) {
                    std::unique_ptr<SinkBox<ServerNames>> answer(static_cast<SinkBox<ServerNames>*>(userdata));
                    // A null record is how the library reports that the query failed.
                    if (!info) {
                        answer->yield(
                            DeviceError(Kind::operationFailed, QStringLiteral("reading the server's defaults")));
                        return;
                    }
                    ServerNames result;
                    // A server without such a device may give no name. It becomes an empty string,
                    // which defaultInput() and defaultOutput() turn into their own error.
                    result.defaultSink = info->default_sink_name ? info->default_sink_name : "";
                    result.defaultSource = info->default_source_name ? info->default_source_name : "";
                    result.defaultRate = info->sample_spec.rate;
                    answer->yield(std::move(result));
                },
                box);
            return launched(operation, box);
        });
    co_return ServerDefaults { names.defaultSink, names.defaultSource, names.defaultRate };
}

// Takes the name by value so that it lives in the coroutine's frame while the request refers to
// it.
QCoro::Task<AudioDeviceInfo> PulseContext::sourceInfo(std::string name)
{
    co_return co_await request<AudioDeviceInfo>(
        *this, QStringLiteral("reading an input device"), [this, &name](ReplySink<AudioDeviceInfo> replySink) {
            auto* box = new SinkBox<AudioDeviceInfo>(std::move(replySink));
            pa_operation* operation = pa_context_get_source_info_by_name(
                m_context, name.c_str(),
                [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                    auto* answer = static_cast<SinkBox<AudioDeviceInfo>*>(userdata);
                    // A device that is found brings two calls: one with the record, then one with
                    // a null record and a positive eol. Freeing the box at the first would leave
                    // the second a dangling pointer.
                    if (info) {
                        answer->yield(deviceInfo(*info));
                        return; // the end-of-list call frees the box
                    }
                    // A failure, such as an unknown name, comes as a single call with a negative
                    // eol: the error is sent here and the box freed just below.
                    if (eol < 0)
                        answer->yield(DeviceError(Kind::deviceUnavailable, QStringLiteral("the input device is gone")));
                    delete answer;
                },
                box);
            return launched(operation, box);
        });
}

// Two round trips: a device that vanishes between them is reported as unavailable by the second.
QCoro::Task<AudioDeviceInfo> PulseContext::defaultInput()
{
    const ServerDefaults defaults = co_await serverDefaults();
    if (defaults.source.empty())
        throw DeviceError(Kind::deviceUnavailable, QStringLiteral("no default input"));
    co_return co_await sourceInfo(defaults.source);
}

// Makes up to three queries in turn: the server's defaults, the sink of that name, then the sink's
// monitor.
QCoro::Task<AudioOutputInfo> PulseContext::defaultOutput()
{
    const ServerDefaults defaults = co_await serverDefaults();
    const std::string& name = defaults.sink;
    if (name.empty())
        throw DeviceError(Kind::deviceUnavailable, QStringLiteral("no default output"));
    const SinkInfoReply sink = co_await request<SinkInfoReply>(
        *this, QStringLiteral("reading the output device"), [this, &name](ReplySink<SinkInfoReply> replySink) {
            auto* box = new SinkBox<SinkInfoReply>(std::move(replySink));
            pa_operation* operation = pa_context_get_sink_info_by_name(
                m_context, name.c_str(),
                [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                    auto* answer = static_cast<SinkBox<SinkInfoReply>*>(userdata);
                    if (info) {
                        // A sink without a monitor gives an empty name, which skips the third
                        // query.
                        answer->yield(SinkInfoReply {
                            deviceInfo(*info), info->monitor_source_name ? info->monitor_source_name : "" });
                        return;
                    }
                    if (eol < 0)
                        answer->yield(
                            DeviceError(Kind::deviceUnavailable, QStringLiteral("the output device is gone")));
                    delete answer;
                },
                box);
            return launched(operation, box);
        });
    AudioOutputInfo output;
    output.sink = sink.sink;
    output.serverDefaultRate = defaults.rate;
    if (!sink.monitorName.empty()) {
        try {
            output.monitor = co_await sourceInfo(sink.monitorName);
        } catch (const AudioDeviceError& error) {
            // A monitor that is gone leaves the output usable, only without its monitor. Other
            // errors, such as a time-out, concern the connection and are passed on.
            if (error.kind() != Kind::deviceUnavailable)
                throw;
        }
    }
    co_return output;
}

// Lists all sinks with a single query. A monitor gets only its name here, where defaultOutput()
// reads its full details.
QCoro::Task<std::vector<AudioOutputInfo>> PulseContext::outputs()
{
    using Outputs = std::vector<AudioOutputInfo>;
    // The list comes one device per call, then the end: gathered beside the
    // sink, which the end-of-list call hands the whole list and frees.
    struct Gathering {
        SinkBox<Outputs> sink;
        Outputs outputs;
    };
    co_return co_await request<Outputs>(
        *this, QStringLiteral("listing the output devices"), [this](ReplySink<Outputs> replySink) {
            auto* gathering = new Gathering { std::move(replySink), {} };
            pa_operation* operation = pa_context_get_sink_info_list(
                m_context,
                [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
                    auto* self = static_cast<Gathering*>(userdata);
                    if (info && eol == 0) {
                        AudioOutputInfo output;
                        output.sink = deviceInfo(*info);
                        // Both null and an empty name mean no monitor, and the field then stays
                        // unset.
                        if (info->monitor_source_name && *info->monitor_source_name) {
                            AudioDeviceInfo monitor;
                            monitor.name = info->monitor_source_name;
                            output.monitor = monitor;
                        }
                        self->outputs.push_back(std::move(output));
                        return;
                    }
                    // Any call without a device is the last one, so the gathering is owned from
                    // here and freed after the reply. With no sinks at all this is the only call,
                    // and it yields an empty list.
                    std::unique_ptr<Gathering> done(self);
                    if (eol < 0)
                        done->sink.yield(
                            DeviceError(Kind::operationFailed, QStringLiteral("listing the output devices")));
                    else
                        done->sink.yield(std::move(done->outputs));
                },
                gathering);
            // Without an operation no callback will come to free the gathering, so that is done
            // here; otherwise it belongs to the callback from now on.
            if (!operation) {
                delete gathering;
                return false;
            }
            // Gives up only this side's reference; the library keeps its own until the list has
            // ended.
            pa_operation_unref(operation);
            return true;
        });
}

} // namespace vell
