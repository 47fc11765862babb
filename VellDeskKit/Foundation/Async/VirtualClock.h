#pragma once

#include "Foundation/Async/Clock.h"

#include <map>
#include <optional>
#include <utility>

namespace vell {

// A clock for tests: time moves only when the test advances it. Advancing
// runs every due timer in deadline order (ties in scheduling order), setting
// `now()` to each timer's deadline first, and delivers posted Qt events before
// and after each one so queued work and resumed coroutines make progress.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(Duration start = std::chrono::hours(1));

    Duration now() const override { return m_now; }
    TimerId schedule(Duration deadline, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    void advance(Duration delta);
    void advanceTo(Duration target);

    // Delivers posted events until none are left (bounded).
    static void drainEvents();

    std::size_t pendingCount() const { return m_timers.size(); }
    // The deadline of the next timer, if any.
    std::optional<Duration> nextDeadline() const;

private:
    using Key = std::pair<Duration, TimerId>;
    Duration m_now;
    TimerId m_nextId = 1;
    std::map<Key, std::function<void()>> m_timers;
    std::map<TimerId, Duration> m_deadlines;
};

} // namespace vell
