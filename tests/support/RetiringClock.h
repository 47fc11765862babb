#pragma once

#include "Foundation/Async/VirtualClock.h"

namespace vell::test {

// A virtual clock that counts what is asked of it after `retire()`: stands in
// for a clock whose owner is gone, so a use after that shows in any build.
class RetiringClock final : public Clock {
public:
    Duration now() const override
    {
        note();
        return m_clock.now();
    }
    TimerId schedule(Duration deadline, std::function<void()> callback) override
    {
        note();
        return m_clock.schedule(deadline, std::move(callback));
    }
    void cancel(TimerId id) override
    {
        note();
        m_clock.cancel(id);
    }
    void retire() { m_retired = true; }
    int usesAfterRetiring() const { return m_usesAfterRetiring; }

private:
    void note() const { m_usesAfterRetiring += m_retired ? 1 : 0; }

    VirtualClock m_clock;
    bool m_retired = false;
    mutable int m_usesAfterRetiring = 0;
};

} // namespace vell::test
