#pragma once

#include <atomic>
#include <memory>

namespace vell {

// Tells a coroutine whether the object it belongs to still exists. Keep one
// as a member and check it after every co_await of a coroutine that uses
// `this`:
//     auto alive = m_lifetime.alive();
//     co_await something();
//     if (!alive) co_return;
class LifetimeGuard final {
public:
    class Alive {
    public:
        Alive() = default;
        explicit operator bool() const { return m_flag && m_flag->load(std::memory_order_acquire); }

    private:
        friend class LifetimeGuard;
        explicit Alive(std::shared_ptr<const std::atomic<bool>> flag)
            : m_flag(std::move(flag))
        {
        }
        std::shared_ptr<const std::atomic<bool>> m_flag;
    };

    LifetimeGuard()
        : m_flag(std::make_shared<std::atomic<bool>>(true))
    {
    }
    ~LifetimeGuard() { m_flag->store(false, std::memory_order_release); }
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    Alive alive() const { return Alive(m_flag); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace vell
