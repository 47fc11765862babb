#pragma once

#include "Audio/AudioDeviceError.h"
#include "Audio/AudioDeviceInfo.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/Clock.h"

#include <QCoroTask>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pulse/def.h>
#include <pulse/operation.h>
#include <string>
#include <variant>
#include <vector>

struct pa_context;

namespace vell {

class PulseLoop;

// One connection to the PulseAudio server on an event loop of its own
// (PulseLoop), on a thread of its own.
//
// Requests are issued from the main thread under the loop's lock and
// answered by the loop's thread; the main thread never blocks on the server:
// it awaits the answer, and every request ends within its time limit.
// Destroy on the main thread.
class PulseContext final {
public:
    static constexpr Clock::Duration defaultTimeout = std::chrono::seconds(5);

    // The answer to one request, or why there is none.
    template <class T> using Reply = std::variant<T, AudioDeviceError>;
    // Where the loop's thread puts the answer to one request.
    template <class T> using ReplySink = AsyncStreamContinuation<Reply<T>>;

    // Connects to `server` ("unix:/path/to/native", as PULSE_SERVER names
    // one) or, when it is empty, to the server the environment names
    // (PULSE_SERVER), or the user's; never starts one. Throws
    // AudioDeviceError (serverUnavailable, timedOut).
    static QCoro::Task<std::shared_ptr<PulseContext>> connect(
        Clock::Duration timeout = defaultTimeout, std::string server = {});
    ~PulseContext();
    PulseContext(const PulseContext&) = delete;
    PulseContext& operator=(const PulseContext&) = delete;

    // False once the server has gone away; then a new connection is needed.
    bool isReady() const { return m_ready.load(); }

    // Throw AudioDeviceError.
    QCoro::Task<AudioDeviceInfo> defaultInput();
    QCoro::Task<AudioOutputInfo> defaultOutput();
    // Every output device and its monitor (name only).
    QCoro::Task<std::vector<AudioOutputInfo>> outputs();

    // Called on the main thread (bursts coalesced) when a source or sink
    // appears or goes, a default changes, or the server goes away.
    void setChangeHandler(std::function<void()> handler);

    pa_context* context() const { return m_context; }
    Clock::Duration timeout() const { return m_timeout; }

    // Holds the loop's lock for a scope (not on the loop's own thread).
    class Lock final {
    public:
        explicit Lock(const PulseContext& context);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        PulseLoop* m_loop;
    };

    // The tail of every `issue`: once the operation started, its callback owns
    // `box`; when it did not start, the box is freed and the request refused.
    template <class T> static bool launched(pa_operation* operation, ReplySink<T>* box)
    {
        if (!operation) {
            delete box;
            return false;
        }
        pa_operation_unref(operation);
        return true;
    }

    // A request's answer channel: `issue` starts the request under the lock
    // with a sink for its callback and returns false when the server refused
    // it at once. Throws AudioDeviceError when refused or not answered in time.
    template <class T>
    static QCoro::Task<T> request(const PulseContext& context, QString what, std::function<bool(ReplySink<T>)> issue)
    {
        auto [stream, sink] = makeStream<Reply<T>>(BufferingPolicy::bufferingOldest(1));
        bool issued = false;
        {
            Lock lock(context);
            issued = issue(sink);
        }
        if (!issued)
            throw AudioDeviceError(
                AudioDeviceError::Kind::operationFailed, what + QStringLiteral(": ") + context.lastError());
        // An init-capture: clang 14, which clang-tidy runs on, cannot capture a structured binding.
        const Clock::TimerId timer = Clock::system().scheduleAfter(context.m_timeout,
            [sink = sink, what] { sink.yield(AudioDeviceError(AudioDeviceError::Kind::timedOut, what)); });
        auto reply = co_await stream.next();
        Clock::system().cancel(timer);
        if (!reply)
            throw AudioDeviceError(AudioDeviceError::Kind::operationFailed, what);
        if (auto* error = std::get_if<AudioDeviceError>(&*reply))
            throw *error;
        co_return std::get<T>(std::move(*reply));
    }

    // The server's text for the last failure (call under the lock or after).
    QString lastError() const;

private:
    struct Notifier;
    PulseContext(std::unique_ptr<PulseLoop> loop, pa_context* context, Clock::Duration timeout);

    static void onState(pa_context* context, void* userdata);
    static void onEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* userdata);

    struct ServerDefaults {
        std::string sink;
        std::string source;
        double rate = 0;
    };
    QCoro::Task<ServerDefaults> serverDefaults();
    QCoro::Task<AudioDeviceInfo> sourceInfo(std::string name);

    std::unique_ptr<PulseLoop> m_loop;
    pa_context* m_context;
    Clock::Duration m_timeout;
    std::atomic<bool> m_ready { false };
    std::mutex m_connectMutex;
    std::optional<ReplySink<bool>> m_connectSink; // while connecting
    std::shared_ptr<Notifier> m_notifier;
};

} // namespace vell
