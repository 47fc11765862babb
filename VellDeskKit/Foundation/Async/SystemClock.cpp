/*
 * Turns deadlines on the boot-time line into one-shot callbacks. schedule stores an entry and arm
 * starts a Qt timer for it; timerEvent maps that timer's id back to the entry, and fire runs the
 * callback or arms the next slice. m_armed mirrors the running Qt timers, so it must change
 * together with m_entries.
 */
#include "Foundation/Async/SystemClock.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>
#include <ctime>

namespace vell {

SystemClock::SystemClock(QObject* parent)
    : QObject(parent)
{
}

SystemClock::~SystemClock() = default;

Clock::Duration SystemClock::continuousNow()
{
    timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

Clock::Duration SystemClock::now() const
{
    return continuousNow();
}

Clock::TimerId SystemClock::schedule(Duration deadline, std::function<void()> callback)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const TimerId id = m_nextId++;
    m_entries.emplace(id, Entry { deadline, std::move(callback), 0 });
    arm(id);
    return id;
}

void SystemClock::cancel(TimerId id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Erasing the entry alone would leave its id in m_armed, and the next timerEvent would throw
    // from at().
    disarm(it->second);
    m_entries.erase(it);
}

void SystemClock::disarm(Entry& entry)
{
    if (!entry.qtTimer)
        return;
    killTimer(entry.qtTimer);
    m_armed.erase(entry.qtTimer);
    entry.qtTimer = 0;
}

void SystemClock::arm(TimerId id)
{
    auto& entry = m_entries.at(id);
    disarm(entry);
    // A past deadline clamps to zero, so its callback still comes from the event loop, not from
    // inside schedule. With 12 s left, the slices are about 5, 5 and 2 s.
    const Duration remaining = std::max(Duration::zero(), entry.deadline - now());
    const Duration slice = std::min(remaining, kMaxSlice);
    // Round up so a timer never fires before its deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(slice);
    entry.qtTimer = startTimer(std::chrono::milliseconds(ms), Qt::PreciseTimer);
    m_armed.emplace(entry.qtTimer, id);
}

void SystemClock::timerEvent(QTimerEvent* event)
{
    const auto armed = m_armed.find(event->timerId());
    if (armed == m_armed.end()) {
        killTimer(event->timerId());
        return;
    }
    const TimerId id = armed->second;
    // Every wait fires once: the timer stops here, and re-arms below when
    // the machine slept through part of the wait.
    disarm(m_entries.at(id));
    fire(id);
}

void SystemClock::fire(TimerId id)
{
    const auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    if (now() < it->second.deadline) {
        arm(id);
        return;
    }
    // Moved out and erased before the call, so the callback may schedule or cancel, even its own
    // id, without invalidating anything used here.
    auto callback = std::move(it->second.callback);
    m_entries.erase(it);
    callback();
}

Clock& Clock::system()
{
    // Lives as long as the process; created on first use on the main thread.
    static SystemClock* clock = [] {
        auto* created = new SystemClock();
        if (auto* app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *clock;
}

} // namespace vell
