/*
 * Collects interval begins and ends in one list, in the order in which the calls take the lock, so
 * a test can compare the whole sequence with events().
 */
#pragma once

#include "Foundation/Reporting/IntervalTracer.h"

#include <QString>
#include <mutex>
#include <vector>

namespace vell::test {

// Records every interval begun and ended, in order.
class RecordingSignposter final : public IntervalTracer {
public:
    struct Event {
        enum class Kind { begin, end };
        Kind kind;
        IntervalId id;
        QString name;
        bool operator==(const Event&) const = default;
    };

    IntervalId beginInterval(const QString& name) override
    {
        std::lock_guard lock(m_mutex);
        // Ids count up from 1 and are shared by all names, so two overlapping intervals of the
        // same name stay distinguishable.
        const IntervalId id = ++m_lastId;
        m_events.push_back({ Event::Kind::begin, id, name });
        return id;
    }

    void endInterval(IntervalId id, const QString& name) override
    {
        std::lock_guard lock(m_mutex);
        m_events.push_back({ Event::Kind::end, id, name });
    }

    std::vector<Event> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    IntervalId m_lastId = 0;
};

} // namespace vell::test
