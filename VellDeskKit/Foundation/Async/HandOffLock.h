#pragma once

#include <atomic>

namespace vell::detail {

// The lock of a hand-off between threads that hold it for a few
// instructions at a time (a push or a pop): taking and giving it back free
// is one atomic exchange each, inline, where a mutex costs two calls into
// the thread library. A thread that finds it held spins briefly, then sleeps
// in the kernel until it is given back (a futex, as a mutex would), so a
// holder that runs long costs the waiter no processor time.
class HandOffLock final {
public:
    HandOffLock() = default;
    HandOffLock(const HandOffLock&) = delete;
    HandOffLock& operator=(const HandOffLock&) = delete;

    void lock() noexcept
    {
        int expected = kFree;
        if (!m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            [[unlikely]]
            lockContended();
    }

    bool try_lock() noexcept
    {
        int expected = kFree;
        return m_state.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }

    void unlock() noexcept
    {
        if (m_state.exchange(kFree, std::memory_order_release) == kHeldWithSleepers) [[unlikely]]
            m_state.notify_one();
    }

private:
    static constexpr int kFree = 0;
    static constexpr int kHeld = 1;
    static constexpr int kHeldWithSleepers = 2;

    [[gnu::noinline, gnu::cold]] void lockContended() noexcept
    {
        for (int spin = 0; spin < 64; ++spin) {
            if (m_state.load(std::memory_order_relaxed) == kFree && try_lock())
                return;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        // Whoever takes it from here on marks it as having sleepers, so that
        // its unlock wakes the next one.
        while (m_state.exchange(kHeldWithSleepers, std::memory_order_acquire) != kFree)
            m_state.wait(kHeldWithSleepers, std::memory_order_relaxed);
    }

    std::atomic<int> m_state { kFree };
};

} // namespace vell::detail
