#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vell {

// One event of a streamed dictation clean-up: a piece of the cleaned text,
// the finished text with its figures, or an error.
class DictationCleanupStreamEvent final {
public:
    struct Token {
        std::string text;
        bool operator==(const Token&) const = default;
    };
    struct Done {
        std::string text;
        std::optional<std::string> model;
        std::int64_t latencyMs = 0;
        std::optional<std::int64_t> inputTokens;
        std::optional<std::int64_t> outputTokens;
        std::optional<std::int64_t> cachedTokens;
        bool operator==(const Done&) const = default;
    };
    struct Error {
        std::string code;
        std::string message;
        bool operator==(const Error&) const = default;
    };

    using Case = std::variant<Token, Done, Error>;

    template <class T>
    requires std::is_constructible_v<Case, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, DictationCleanupStreamEvent>)
        DictationCleanupStreamEvent(T&& value) // NOLINT(google-explicit-constructor): an event is its case
        : m_case(std::forward<T>(value))
    {
    }

    // The case built in place from its members' values.
    template <class C, class First, class... Rest>
    explicit DictationCleanupStreamEvent(std::in_place_type_t<C> which, First&& first, Rest&&... rest)
        : m_case(makeCase(which, std::forward<First>(first), std::forward<Rest>(rest)...))
    {
    }

    const Case& value() const noexcept { return m_case; }
    template <class T> const T* as() const noexcept { return std::get_if<T>(&m_case); }

    bool operator==(const DictationCleanupStreamEvent&) const = default;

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
