#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vell {

// One worker thread that runs the jobs handed to it one at a time, in order.
// Destroying the queue runs the jobs already queued, then joins the thread.
class SerialQueue final {
public:
    // `label` names the thread (cut to the 15 characters Linux keeps).
    explicit SerialQueue(std::string label);
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job);
    // True on the queue's own thread.
    bool isCurrent() const;
    const std::string& label() const { return m_label; }

private:
    void run();

    const std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vell
