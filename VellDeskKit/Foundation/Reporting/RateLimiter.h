#pragma once

#include "Foundation/Async/Clock.h"

#include <QHash>
#include <QString>
#include <mutex>

namespace vell {

// Lets each key through at most once per window, counted from the last time
// it was let through (a refused attempt does not move the window). Keys older
// than the window are dropped on every call, so the table holds only the keys
// let through within the last window. One lock, one critical section per call:
// of two simultaneous calls with the same key exactly one passes.
class RateLimiter final {
public:
    explicit RateLimiter(Clock::Duration window);

    bool shouldSend(const QString& key, Clock::Duration now);
    void clear();
    qsizetype size() const;

private:
    const Clock::Duration m_window;
    mutable std::mutex m_mutex;
    QHash<QString, Clock::Duration> m_lastSent;
};

} // namespace vell
