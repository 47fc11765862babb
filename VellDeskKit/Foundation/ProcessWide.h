#pragma once

#include <mutex>
#include <utility>

namespace vell {

// Ends the process: `what` was installed after something had used it, so
// part of the program would run on another implementation than the rest.
[[noreturn]] void refuseLateInstall(const char* what);
// Ends the process: `what` was used before the composition root installed it.
[[noreturn]] void refuseUseBeforeInstall(const char* what);

// An implementation that the composition root installs once at start-up for
// a process-wide instance, before anything uses it. Nothing is picked
// silently: using it before it is installed, or installing it after first
// use, ends the process with a message that names it. Thread-safe.
template <class T> class ProcessWide final {
public:
    explicit ProcessWide(const char* what)
        : m_what(what)
    {
    }
    ProcessWide(const ProcessWide&) = delete;
    ProcessWide& operator=(const ProcessWide&) = delete;

    void install(T value)
    {
        std::lock_guard lock(m_mutex);
        if (m_used)
            refuseLateInstall(m_what);
        m_value = std::move(value);
        m_installed = true;
    }

    bool isInstalled() const
    {
        std::lock_guard lock(m_mutex);
        return m_installed;
    }

    // The installed value; from now on it can no longer be replaced.
    T& use()
    {
        std::lock_guard lock(m_mutex);
        if (!m_installed)
            refuseUseBeforeInstall(m_what);
        m_used = true;
        return m_value;
    }

private:
    const char* m_what;
    mutable std::mutex m_mutex;
    T m_value {};
    bool m_installed = false;
    bool m_used = false;
};

} // namespace vell
