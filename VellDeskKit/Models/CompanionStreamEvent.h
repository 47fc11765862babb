#pragma once

#include "Foundation/StreamEvent.h"
#include "Models/CompanionJSONValue.h"

#include <cstdint>
#include <optional>
#include <string>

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

namespace companionevent {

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

} // namespace companionevent

// One event of a streamed assistant answer. In memory only: never decoded
// from or encoded to JSON by itself. The twelve cases, in declaration order:
// turnStart, toolCall, toolResult, token, citation, memoryUpdated,
// actionProposed, actionResult, narration, desktopAction, done, error.
class CompanionStreamEvent final
    : public StreamEvent<companionevent::TurnStart, companionevent::ToolCall, companionevent::ToolResult,
          companionevent::Token, CompanionStreamCitation, companionevent::MemoryUpdated, CompanionActionProposal,
          companionevent::ActionResult, companionevent::Narration, companionevent::DesktopAction, companionevent::Done,
          companionevent::Error> {
public:
    using TurnStart = companionevent::TurnStart;
    using ToolCall = companionevent::ToolCall;
    using ToolResult = companionevent::ToolResult;
    using Token = companionevent::Token;
    using MemoryUpdated = companionevent::MemoryUpdated;
    using ActionResult = companionevent::ActionResult;
    using Narration = companionevent::Narration;
    using DesktopAction = companionevent::DesktopAction;
    using Done = companionevent::Done;
    using Error = companionevent::Error;

    using StreamEvent::StreamEvent;

    bool operator==(const CompanionStreamEvent&) const = default;
};

} // namespace vell
