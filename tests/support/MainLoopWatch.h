#pragma once

#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vell::test {

// Watches this thread's event loop from a thread of its own: a timer here
// beats every 20 ms and the watch keeps the longest gap between two beats. A
// loop that stays silent for `stallLimit` is taken to be stuck for good (a
// deadlock never ends): the watch then ends the processes it was given, says
// what stopped, and ends this process with status 1, so that the test fails
// instead of hanging to its time-out.
class MainLoopWatch final {
public:
    MainLoopWatch(std::chrono::milliseconds stallLimit, std::string what)
        : m_stallLimit(stallLimit)
        , m_what(std::move(what))
    {
        m_lastBeat.store(now());
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const auto beat = now();
            const auto gap = beat - m_lastBeat.exchange(beat);
            auto longest = m_longest.load();
            while (gap > longest && !m_longest.compare_exchange_weak(longest, gap)) { }
        });
        m_beat.start(20);
        m_thread = std::thread([this] { watch(); });
    }
    ~MainLoopWatch()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    MainLoopWatch(const MainLoopWatch&) = delete;
    MainLoopWatch& operator=(const MainLoopWatch&) = delete;

    // A process to end with this one when the loop is stuck.
    void endOnStall(qint64 processId)
    {
        std::lock_guard lock(m_mutex);
        m_processes.push_back(processId);
    }
    // The longest time the loop went without a beat so far.
    std::chrono::milliseconds longestGap() const
    {
        const auto sinceLast = now() - m_lastBeat.load();
        return std::chrono::milliseconds(std::max(m_longest.load(), sinceLast));
    }

private:
    static std::int64_t now()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_stopping; })) {
            if (now() - m_lastBeat.load() < m_stallLimit.count())
                continue;
            std::fprintf(stderr, "The event loop stopped answering for %lld ms %s; ending the test\n",
                static_cast<long long>(m_stallLimit.count()), m_what.c_str());
            for (const qint64 processId : m_processes)
                ::kill(static_cast<pid_t>(processId), SIGKILL);
            std::fflush(stderr);
            std::_Exit(1);
        }
    }

    const std::chrono::milliseconds m_stallLimit;
    const std::string m_what;
    QTimer m_beat;
    std::atomic<std::int64_t> m_lastBeat { 0 };
    std::atomic<std::int64_t> m_longest { 0 };
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<qint64> m_processes;
    std::thread m_thread;
};

} // namespace vell::test
