/*
 * Decides whether a key may pass now, from a mutex-guarded table of last passing times; expiry
 * runs first, so a key still present is refused.
 */
#include "Foundation/Reporting/RateLimiter.h"

namespace vell {

RateLimiter::RateLimiter(Clock::Duration window)
    : m_window(window)
{
}

bool RateLimiter::shouldSend(const QString& key, Clock::Duration now)
{
    const Clock::Duration cutoff = now - m_window;
    const std::lock_guard lock(m_mutex);
    // With a window of 60 and now at 100, an entry from 40 goes and 41 stays.
    m_lastSent.removeIf([cutoff](const auto& entry) { return entry.value() <= cutoff; });
    if (m_lastSent.contains(key))
        return false;
    m_lastSent.insert(key, now);
    return true;
}

void RateLimiter::clear()
{
    const std::lock_guard lock(m_mutex);
    m_lastSent.clear();
}

qsizetype RateLimiter::size() const
{
    const std::lock_guard lock(m_mutex);
    return m_lastSent.size();
}

} // namespace vell
