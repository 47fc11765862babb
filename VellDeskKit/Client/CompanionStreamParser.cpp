/*
 * Turns frames of the assistant's event stream into typed companion events. frameBoundary looks
 * for the end of a frame in the buffer, and eventFor picks a branch by the frame's event name.
 * Plain text events are filled in directly; the others are decoded into a payload struct whose
 * fields are then moved into the event. The JSON keys live in the payload structs and the one
 * hand-written codec, apart from the public event types, so a renamed key is changed there. A name
 * that matches no branch is reported as a failure.
 */
#include "Client/CompanionStreamParser.h"

#include "Client/EventStreamParsing.h"
#include "Foundation/Json/JsonCodec.h"

#include <tuple>

namespace vell {

namespace {

using CompanionEvent = CompanionStreamEvent;

// Both keys are required: a missing or null one fails the decoding, and no TurnStart event is
// made.
struct TurnStartPayload {
    std::string messageId;
    std::string conversationId;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("message_id", &TurnStartPayload::messageId),
            json::required("conversation_id", &TurnStartPayload::conversationId) };
    }
};

struct ToolCallPayload {
    std::string callId;
    std::string tool;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("call_id", &ToolCallPayload::callId),
            json::required("tool", &ToolCallPayload::tool) };
    }
};

// Carries no tool name; call_id is what ties a result to its tool_call.
struct ToolResultPayload {
    std::string callId;
    std::string summary;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("call_id", &ToolResultPayload::callId),
            json::required("summary", &ToolResultPayload::summary) };
    }
};

// The times may be absent but the span may not. {"index": 1, "segment_id": "s", "recording_id":
// "r", "span_start": 0, "span_end": 12} decodes with startMs and endMs empty, while the same
// object without span_end fails.
struct CitationPayload {
    std::int64_t index = 0;
    std::string segmentId;
    std::string recordingId;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::int64_t spanStart = 0;
    std::int64_t spanEnd = 0;
    static auto jsonFields()
    {
        using R = CitationPayload;
        return json::FieldTable { json::required("index", &R::index), json::required("segment_id", &R::segmentId),
            json::required("recording_id", &R::recordingId), json::optional("start_ms", &R::startMs),
            json::optional("end_ms", &R::endMs), json::required("span_start", &R::spanStart),
            json::required("span_end", &R::spanEnd) };
    }
};

// The zero is only a starting value: latency_ms is required, so a decoded payload holds the
// server's number.
struct CompanionDonePayload {
    std::string messageId;
    std::string model;
    std::int64_t latencyMs = 0;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("message_id", &CompanionDonePayload::messageId),
            json::required("model", &CompanionDonePayload::model),
            json::required("latency_ms", &CompanionDonePayload::latencyMs) };
    }
};

struct MemoryUpdatedPayload {
    std::string block;
    std::string operation;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("block", &MemoryUpdatedPayload::block),
            json::required("operation", &MemoryUpdatedPayload::operation) };
    }
};

// expires_at is kept as the text received and not parsed as a date here, so its format is left to
// whoever reads the event.
struct ActionProposedPayload {
    std::string actionId;
    std::string kind;
    std::string tool;
    std::string preview;
    std::string expiresAt;
    std::optional<std::string> recipient;
    static auto jsonFields()
    {
        using R = ActionProposedPayload;
        return json::FieldTable { json::required("action_id", &R::actionId), json::required("kind", &R::kind),
            json::required("tool", &R::tool), json::required("preview", &R::preview),
            json::required("expires_at", &R::expiresAt), json::optional("recipient", &R::recipient) };
    }
};

struct ActionResultPayload {
    std::string actionId;
    std::string status;
    std::string detail;
    std::optional<std::string> undoToken;
    static auto jsonFields()
    {
        using R = ActionResultPayload;
        return json::FieldTable { json::required("action_id", &R::actionId), json::required("status", &R::status),
            json::required("detail", &R::detail), json::optional("undo_token", &R::undoToken) };
    }
};

// Has no jsonFields because the Codec specialization below decodes it. That specialization must
// stay ahead of eventFor, whose decode call uses it.
struct DesktopActionPayload {
    std::string actionId;
    CompanionJSONValue command;
    std::optional<std::string> deviceTarget;
};

} // namespace
} // namespace vell

// "command" may be any JSON value, null included; only a missing key fails,
// which a plain required field (null refused) cannot say.
template <> struct vell::json::Codec<vell::DesktopActionPayload> {
    // {"action_id": "a", "command": null} gives a payload with a null command and no device
    // target; {"action_id": "a"} fails with "command" as the missing key.
    static vell::DesktopActionPayload decode(const Node& node)
    {
        // Checked first, so an array or a string is reported as a wrong type and not as a missing
        // key.
        if (!node.isObject())
            node.failTypeMismatch("an object");
        vell::DesktopActionPayload payload;
        // The lookup result is dereferenced right after the check, so this relies on
        // failMissingKey not returning.
        const auto actionId = node.member("action_id");
        if (!actionId)
            node.failMissingKey("action_id");
        payload.actionId = json::decode<std::string>(*actionId);
        const auto command = node.member("command");
        if (!command)
            node.failMissingKey("command");
        payload.command = json::decode<vell::CompanionJSONValue>(*command);
        // An absent device_target and a null one mean the same: deviceTarget stays empty.
        if (const auto target = node.member("device_target"); target && !target->isNull())
            payload.deviceTarget = json::decode<std::string>(*target);
        return payload;
    }
};

namespace vell {
namespace {

} // namespace

// Uses the shared event-stream helper, so this parser adds no framing rule of its own.
std::optional<FrameDelimiter> CompanionStreamParser::frameBoundary(QByteArrayView buffer)
{
    return eventstream::findDelimiter(buffer);
}

// Each branch must return, or control would run on to failUnknownEvent at the end. Where a payload
// is decoded, that happens before `out` is touched, so a failed decoding leaves `out` as it was. A
// new event needs its branch above that last call.
void CompanionStreamParser::eventFor(const EventStreamFrame& frame, std::optional<Event>& out)
{
    // A view into the frame's own text, valid only while the frame lives.
    const std::string_view name = frame.event;
    // An answer is mostly tokens.
    if (isNamed(name, "token")) {
        emplaceText<CompanionEvent::Token>(frame, out);
        return;
    }
    if (isNamed(name, "turn_start")) {
        auto p = decode<TurnStartPayload>(frame);
        out.emplace(CompanionEvent::TurnStart { std::move(p.messageId), std::move(p.conversationId) });
        return;
    }
    if (isNamed(name, "tool_call")) {
        auto p = decode<ToolCallPayload>(frame);
        out.emplace(CompanionEvent::ToolCall { std::move(p.callId), std::move(p.tool) });
        return;
    }
    if (isNamed(name, "tool_result")) {
        auto p = decode<ToolResultPayload>(frame);
        out.emplace(CompanionEvent::ToolResult { std::move(p.callId), std::move(p.summary) });
        return;
    }
    if (isNamed(name, "citation")) {
        auto p = decode<CitationPayload>(frame);
        // The values are matched by position. startMs and endMs share a type, as do spanStart and
        // spanEnd, so a swapped pair would still compile.
        out.emplace(CompanionStreamCitation {
            p.index, std::move(p.segmentId), std::move(p.recordingId), p.startMs, p.endMs, p.spanStart, p.spanEnd });
        return;
    }
    if (isNamed(name, "done")) {
        auto p = decode<CompanionDonePayload>(frame);
        out.emplace(CompanionEvent::Done { std::move(p.messageId), std::move(p.model), p.latencyMs });
        return;
    }
    if (isNamed(name, "error")) {
        // An error sent by the server becomes an ordinary event for the consumer; it is not thrown
        // here.
        auto p = decode<eventstream::ErrorPayload>(frame);
        out.emplace(CompanionEvent::Error { std::move(p.code), std::move(p.message) });
        return;
    }
    if (isNamed(name, "memory_updated")) {
        auto p = decode<MemoryUpdatedPayload>(frame);
        out.emplace(CompanionEvent::MemoryUpdated { std::move(p.block), std::move(p.operation) });
        return;
    }
    if (isNamed(name, "action_proposed")) {
        auto p = decode<ActionProposedPayload>(frame);
        // Also matched by position, and the first five are all strings, so the compiler would not
        // notice a wrong order.
        out.emplace(CompanionActionProposal { std::move(p.actionId), std::move(p.kind), std::move(p.tool),
            std::move(p.preview), std::move(p.expiresAt), std::move(p.recipient) });
        return;
    }
    if (isNamed(name, "action_result")) {
        auto p = decode<ActionResultPayload>(frame);
        out.emplace(CompanionEvent::ActionResult {
            std::move(p.actionId), std::move(p.status), std::move(p.detail), std::move(p.undoToken) });
        return;
    }
    if (isNamed(name, "narration")) {
        emplaceText<CompanionEvent::Narration>(frame, out);
        return;
    }
    if (isNamed(name, "desktop_action")) {
        auto p = decode<DesktopActionPayload>(frame);
        out.emplace(
            CompanionEvent::DesktopAction { std::move(p.actionId), std::move(p.command), std::move(p.deviceTarget) });
        return;
    }
    // Reached when no name above matched, so an unknown event is reported and not silently
    // skipped.
    failUnknownEvent(frame);
}

} // namespace vell
