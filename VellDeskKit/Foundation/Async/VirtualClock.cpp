/*
 * Simulates time with an ordered map of callbacks that advanceTo runs on the caller's thread.
 * m_timers is keyed by deadline and then id; m_deadlines recovers that key from an id alone, so
 * schedule, cancel and advanceTo change both maps together.
 */
#include "Foundation/Async/VirtualClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace vell {

VirtualClock::VirtualClock(Duration start)
    : m_now(start)
{
}

Clock::TimerId VirtualClock::schedule(Duration deadline, std::function<void()> callback)
{
    const TimerId id = m_nextId++;
    m_timers.emplace(Key { deadline, id }, std::move(callback));
    m_deadlines.emplace(id, deadline);
    return id;
}

void VirtualClock::cancel(TimerId id)
{
    const auto it = m_deadlines.find(id);
    if (it == m_deadlines.end())
        return;
    m_timers.erase(Key { it->second, id });
    m_deadlines.erase(it);
}

std::optional<Clock::Duration> VirtualClock::nextDeadline() const
{
    if (m_timers.empty())
        return std::nullopt;
    return m_timers.begin()->first.first;
}

void VirtualClock::drainEvents()
{
    if (!QCoreApplication::instance())
        return;
    auto* dispatcher = QThread::currentThread()->eventDispatcher();
    // Work posted by a delivered event is delivered too; the bound keeps a
    // test that posts forever from hanging.
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::sendPostedEvents();
        if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

void VirtualClock::advance(Duration delta)
{
    advanceTo(m_now + delta);
}

void VirtualClock::advanceTo(Duration target)
{
    drainEvents();
    while (!m_timers.empty()) {
        // Looked up afresh each round, since a callback or a drained event may schedule or cancel
        // timers. Advancing from 0 to 10 s, a timer at 4 s that schedules another for 7 s has both
        // run in this call.
        auto it = m_timers.begin();
        const auto [deadline, id] = it->first;
        if (deadline > target)
            break;
        auto callback = std::move(it->second);
        m_timers.erase(it);
        m_deadlines.erase(id);
        // A timer scheduled for a past deadline runs without moving time backwards.
        if (deadline > m_now)
            m_now = deadline;
        callback();
        drainEvents();
    }
    if (target > m_now)
        m_now = target;
    drainEvents();
}

} // namespace vell
