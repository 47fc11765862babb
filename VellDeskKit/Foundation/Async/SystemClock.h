#pragma once

#include "Foundation/Async/Clock.h"

#include <QObject>
#include <map>

namespace vell {

// The real clock: CLOCK_BOOTTIME for the time line, Qt timers for waking up.
// Qt's timers run on the monotonic clock, which stops while the machine
// sleeps, so a timer waits in slices of at most `kMaxSlice` and re-checks the
// continuous time line: after a resume a deadline is never missed by more than
// one slice. Each wait is a plain timer of this object (no timer object is
// made or deleted per wait, so a wake-up costs the loop nothing more).
class SystemClock final : public QObject, public Clock {
    Q_OBJECT
public:
    static constexpr Duration kMaxSlice = std::chrono::seconds(5);

    explicit SystemClock(QObject* parent = nullptr);
    ~SystemClock() override;

    Duration now() const override;
    TimerId schedule(Duration deadline, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    // The continuous time of the machine, readable from any thread.
    static Duration continuousNow();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Entry {
        Duration deadline;
        std::function<void()> callback;
        int qtTimer = 0; // 0: not armed
    };

    void arm(TimerId id);
    void disarm(Entry& entry);
    void fire(TimerId id);

    TimerId m_nextId = 1;
    std::map<TimerId, Entry> m_entries;
    std::map<int, TimerId> m_armed; // Qt timer id -> entry
};

} // namespace vell
