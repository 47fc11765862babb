#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vell {

// A continuous clock with timers. Every wait, deadline and age in the kit goes
// through one, so tests run on virtual time. Times are offsets on the clock's
// own continuous time line (for the system clock: CLOCK_BOOTTIME, which keeps
// counting while the machine sleeps).
//
// Timers are scheduled and fire on the main thread.
class Clock {
public:
    using Duration = std::chrono::nanoseconds;
    using TimerId = std::uint64_t;

    virtual ~Clock() = default;

    virtual Duration now() const = 0;

    // Runs `callback` once on the main thread when `now()` reaches `deadline`
    // (at the next turn of the event loop when it already has). Never returns 0.
    virtual TimerId schedule(Duration deadline, std::function<void()> callback) = 0;

    // Cancels a timer that has not fired yet; unknown ids are ignored.
    virtual void cancel(TimerId id) = 0;

    TimerId scheduleAfter(Duration delay, std::function<void()> callback)
    {
        return schedule(now() + delay, std::move(callback));
    }

    // The process's real continuous clock.
    static Clock& system();
};

} // namespace vell
