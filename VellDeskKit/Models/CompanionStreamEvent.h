#pragma once

#include "Models/CompanionJSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vell {

// A citation as it arrives while an answer streams (not the stored
// CompanionCitation of a finished message).
struct CompanionStreamCitation {
    std::int64_t index = 0;
    std::string segmentId;
    std::string recordingId;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::int64_t spanStart = 0;
    std::int64_t spanEnd = 0;

    bool operator==(const CompanionStreamCitation&) const = default;
};

// An action the assistant proposes. expiresAt is the service's text, never
// parsed.
struct CompanionActionProposal {
    std::string actionId;
    std::string kind;
    std::string tool;
    std::string preview;
    std::string expiresAt;
    std::optional<std::string> recipient;

    bool operator==(const CompanionActionProposal&) const = default;
};

// One event of a streamed assistant answer. In memory only: never decoded
// from or encoded to JSON by itself.
class CompanionStreamEvent final {
public:
    struct TurnStart {
        std::string messageId;
        std::string conversationId;
        bool operator==(const TurnStart&) const = default;
    };
    struct ToolCall {
        std::string callId;
        std::string tool;
        bool operator==(const ToolCall&) const = default;
    };
    struct ToolResult {
        std::string callId;
        std::string summary;
        bool operator==(const ToolResult&) const = default;
    };
    struct Token {
        std::string text;
        bool operator==(const Token&) const = default;
    };
    struct MemoryUpdated {
        std::string block;
        std::string operation;
        bool operator==(const MemoryUpdated&) const = default;
    };
    struct ActionResult {
        std::string actionId;
        std::string status;
        std::string detail;
        std::optional<std::string> undoToken;
        bool operator==(const ActionResult&) const = default;
    };
    struct Narration {
        std::string text;
        bool operator==(const Narration&) const = default;
    };
    struct DesktopAction {
        std::string actionId;
        CompanionJSONValue command;
        std::optional<std::string> deviceTarget;
        bool operator==(const DesktopAction&) const = default;
    };
    struct Done {
        std::string messageId;
        std::string model;
        std::int64_t latencyMs = 0;
        bool operator==(const Done&) const = default;
    };
    struct Error {
        std::string code;
        std::string message;
        bool operator==(const Error&) const = default;
    };

    // The twelve cases, in declaration order: turnStart, toolCall,
    // toolResult, token, citation, memoryUpdated, actionProposed,
    // actionResult, narration, desktopAction, done, error.
    using Case = std::variant<TurnStart, ToolCall, ToolResult, Token, CompanionStreamCitation, MemoryUpdated,
        CompanionActionProposal, ActionResult, Narration, DesktopAction, Done, Error>;

    template <class T>
    requires std::is_constructible_v<Case, T&&> &&(!std::is_same_v<std::remove_cvref_t<T>, CompanionStreamEvent>)
        CompanionStreamEvent(T&& value) // NOLINT(google-explicit-constructor): an event is its case
        : m_case(std::forward<T>(value))
    {
    }

    // The case built in place from its members' values.
    template <class C, class First, class... Rest>
    explicit CompanionStreamEvent(std::in_place_type_t<C> which, First&& first, Rest&&... rest)
        : m_case(makeCase(which, std::forward<First>(first), std::forward<Rest>(rest)...))
    {
    }

    const Case& value() const noexcept { return m_case; }

    // The payload when the event is of case T, else nullptr.
    template <class T> const T* as() const noexcept { return std::get_if<T>(&m_case); }

    bool operator==(const CompanionStreamEvent&) const = default;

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
