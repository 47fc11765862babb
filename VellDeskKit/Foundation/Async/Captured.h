#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vell {

// What an awaited operation ended with: its value, or the exception it threw.
template <class T> class Captured final {
public:
    explicit Captured(T value)
        : m_value(std::move(value))
    {
    }
    explicit Captured(std::exception_ptr error)
        : m_error(std::move(error))
    {
    }

    bool failed() const { return m_error != nullptr; }
    const std::exception_ptr& error() const { return m_error; }

    // The value; only when the operation did not fail.
    T& value() & { return *m_value; }
    T&& value() && { return std::move(*m_value); }

    // The value, or the operation's exception thrown again.
    T take() &&
    {
        if (m_error)
            std::rethrow_exception(m_error);
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
};

template <> class Captured<void> final {
public:
    Captured() = default;
    explicit Captured(std::exception_ptr error)
        : m_error(std::move(error))
    {
    }

    bool failed() const { return m_error != nullptr; }
    const std::exception_ptr& error() const { return m_error; }
    void take() &&
    {
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    std::exception_ptr m_error;
};

namespace detail {

template <class A>
concept HasMemberCoAwait = requires(A& a)
{
    a.operator co_await();
};

// What `operator co_await` gives for an `A`; nothing for an `A` that is its
// own awaiter.
template <class A> struct MemberAwaiter {
    using type = std::monostate;
};
template <HasMemberCoAwait A> struct MemberAwaiter<A> {
    using type = decltype(std::declval<A&>().operator co_await());
};

// Awaits `A` and hands back a Captured in place of throwing. Not itself a
// coroutine, so it adds no frame and no temporary to the caller's call.
// Movable, as the compiler may move it into the awaiting frame: a member
// awaiter only refers to the coroutine, never to the task object.
template <class A> class CapturingAwaiter final {
    static constexpr bool kHasMember = HasMemberCoAwait<A>;
    using Member = typename MemberAwaiter<A>::type;

public:
    explicit CapturingAwaiter(A&& awaitable)
        : m_awaitable(std::move(awaitable))
        , m_member(makeMember(m_awaitable))
    {
    }

    bool await_ready() { return inner().await_ready(); }
    template <class Handle> auto await_suspend(Handle handle) { return inner().await_suspend(handle); }

    auto await_resume() noexcept
    {
        using Value = std::remove_cvref_t<decltype(inner().await_resume())>;
        try {
            if constexpr (std::is_void_v<Value>) {
                inner().await_resume();
                return Captured<void>();
            } else {
                return Captured<Value>(inner().await_resume());
            }
        } catch (...) {
            return Captured<Value>(std::current_exception());
        }
    }

private:
    static Member makeMember(A& awaitable)
    {
        if constexpr (kHasMember)
            return awaitable.operator co_await();
        else
            return {};
    }
    auto& inner()
    {
        if constexpr (kHasMember)
            return m_member;
        else
            return m_awaitable;
    }

    A m_awaitable;
    Member m_member;
};

} // namespace detail

// Awaits a task (or any awaitable) and catches whatever it throws into the
// result, for code that must act on a failure after the await (co_await is
// not allowed inside a catch block):
//     auto outcome = co_await captured(send(request));
//     if (outcome.failed()) { ...; std::rethrow_exception(outcome.error()); }
template <class A> detail::CapturingAwaiter<std::remove_cvref_t<A>> captured(A&& awaitable)
{
    static_assert(!std::is_lvalue_reference_v<A>, "pass the awaitable by value (std::move a named task)");
    return detail::CapturingAwaiter<std::remove_cvref_t<A>>(std::forward<A>(awaitable));
}

} // namespace vell
