#include "Foundation/Async/SerialQueue.h"

#include <QtGlobal>
#include <exception>
#include <pthread.h>

namespace vell {

SerialQueue::SerialQueue(std::string label)
    : m_label(std::move(label))
    , m_thread([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SerialQueue::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run()
{
    // Linux keeps 15 characters of a thread name: the label's tail is the telling part.
    const std::string name = m_label.size() > 15 ? m_label.substr(m_label.size() - 15) : m_label;
    pthread_setname_np(pthread_self(), name.c_str());
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // A job's failure is its own: it is logged, and the queue keeps
        // serving the others.
        try {
            job();
        } catch (const std::exception& error) {
            qWarning("Serial queue %s: a job failed: %s", m_label.c_str(), error.what());
        } catch (...) {
            qWarning("Serial queue %s: a job failed with an unknown exception", m_label.c_str());
        }
    }
}

} // namespace vell
