#pragma once

#include <type_traits>
#include <utility>
#include <variant>

namespace vell {

// One event of a stream that is exactly one of its cases. An event converts
// from each of its cases; a stream's own event type derives from it with its
// cases and inherits these constructors.
template <class... Cases> class StreamEvent {
public:
    using Case = std::variant<Cases...>;

    // A case, not an event: copies and moves of events are the copy and move
    // constructors' (the check below cannot read the constraint).
    template <class T>
    static constexpr bool isCase
        = std::is_constructible_v<Case, T&&> && !std::is_base_of_v<StreamEvent, std::remove_cvref_t<T>>;

    // An event is its case.
    template <class T>
    // NOLINTNEXTLINE(google-explicit-constructor,bugprone-forwarding-reference-overload)
    requires isCase<T> StreamEvent(T&& value)
        : m_case(std::forward<T>(value))
    {
    }

    // The case built in place from its members' values.
    template <class C, class First, class... Rest>
    explicit StreamEvent(std::in_place_type_t<C> which, First&& first, Rest&&... rest)
        : m_case(makeCase(which, std::forward<First>(first), std::forward<Rest>(rest)...))
    {
    }

    const Case& value() const noexcept { return m_case; }

    // The payload when the event is of case T, else nullptr.
    template <class T> const T* as() const noexcept { return std::get_if<T>(&m_case); }

    bool operator==(const StreamEvent&) const = default;

private:
    // Where the compiler cannot build an aggregate from parentheses, the case
    // is built from braces and moved in.
    template <class C, class... Args> static Case makeCase(std::in_place_type_t<C> which, Args&&... args)
    {
        if constexpr (std::is_constructible_v<C, Args&&...>)
            return Case(which, std::forward<Args>(args)...);
        else
            return Case(which, C { std::forward<Args>(args)... });
    }

    Case m_case;
};

} // namespace vell
