#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct _GMainContext;
struct _GMainLoop;

namespace vell {

// The one thread that talks to the accessibility bus. libatspi keeps global
// state and is not thread-safe, so every call of the process goes through
// this worker, which runs a GLib main context of its own (never the one Qt's
// event loop iterates). Each call to another application waits at most
// `kCallTimeout`; a job that makes many calls also checks its own budget.
//
//     worker.post([] { /* atspi_... calls */ });
//
// Readers built on it (the dictation context, the desktop agent's snapshots)
// hand their results back with callOnWorker (WorkerCall.h).
class AtspiWorker final {
public:
    static constexpr std::chrono::milliseconds kCallTimeout { 500 };

    // The process's worker. Its thread starts, and libatspi is opened and
    // connects to the bus, on the first post() or isConnected(), not when the
    // worker is made. False from isConnected() when there is no
    // accessibility bus; jobs then still run.
    static AtspiWorker& shared();

    AtspiWorker(const AtspiWorker&) = delete;
    AtspiWorker& operator=(const AtspiWorker&) = delete;
    ~AtspiWorker();

    bool isConnected();
    // Whether the thread has started (no job has run before it).
    bool hasStarted() const { return m_hasStarted.load(std::memory_order_acquire); }
    // Runs `job` on the worker's thread, in order.
    void post(std::function<void()> job);

private:
    AtspiWorker() = default;
    void start();
    void run();

    _GMainContext* m_context = nullptr;
    _GMainLoop* m_loop = nullptr;
    std::once_flag m_startOnce;
    std::atomic<bool> m_hasStarted { false };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_started = false;
    bool m_connected = false;
    std::thread m_thread;
};

} // namespace vell
