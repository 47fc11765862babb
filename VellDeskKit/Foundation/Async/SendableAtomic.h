#pragma once

#include <mutex>
#include <utility>

namespace vell {

// A value behind its own lock: every read copies it out and every write
// replaces it, each under the lock. For flags and callbacks shared between a
// few threads; never hold the value's lock while calling what it holds.
template <class T> class SendableAtomic final {
public:
    explicit SendableAtomic(T initial = T {})
        : m_value(std::move(initial))
    {
    }

    SendableAtomic(const SendableAtomic&) = delete;
    SendableAtomic& operator=(const SendableAtomic&) = delete;

    T load() const
    {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }

    void store(T value)
    {
        const std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }

    // Stores `value` and returns the previous one, in one step.
    T exchange(T value)
    {
        const std::lock_guard lock(m_mutex);
        std::swap(m_value, value);
        return value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

} // namespace vell
