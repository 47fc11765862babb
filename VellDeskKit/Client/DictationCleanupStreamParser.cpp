/*
 * Maps one frame of a dictation clean-up stream to a token, done or error event, picked by the
 * frame's event name. Done and error frames are decoded into a payload struct first, whose texts
 * are then moved into the event, while token frames go through the shared text helper. A name
 * outside these three ends in the base's unknown-event failure.
 */
#include "Client/DictationCleanupStreamParser.h"

#include "Client/EventStreamParsing.h"
#include "Foundation/Json/JsonCodec.h"

#include <tuple>

namespace vell {

namespace {

using CleanupEvent = DictationCleanupStreamEvent;

struct CleanupDonePayload {
    std::string text;
    std::optional<std::string> model;
    std::int64_t latencyMs = 0;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<std::int64_t> cachedTokens;
    // The table ties snake_case keys to members. A done frame needs text and latency_ms; the model
    // and the three token counts may be missing.
    static auto jsonFields()
    {
        using R = CleanupDonePayload;
        return json::FieldTable { json::required("text", &R::text), json::optional("model", &R::model),
            json::required("latency_ms", &R::latencyMs), json::optional("input_tokens", &R::inputTokens),
            json::optional("output_tokens", &R::outputTokens), json::optional("cached_tokens", &R::cachedTokens) };
    }
};

} // namespace

void DictationCleanupStreamParser::eventFor(const EventStreamFrame& frame, std::optional<Event>& out)
{
    const std::string_view name = frame.event;
    if (isNamed(name, "token")) {
        emplaceText<CleanupEvent::Token>(frame, out);
        return;
    }
    if (isNamed(name, "done")) {
        auto p = decode<CleanupDonePayload>(frame);
        // Filled by position, so the order must follow Done's members: the three token counts
        // share one type, and a swap would still compile.
        out.emplace(CleanupEvent::Done {
            std::move(p.text), std::move(p.model), p.latencyMs, p.inputTokens, p.outputTokens, p.cachedTokens });
        return;
    }
    if (isNamed(name, "error")) {
        auto p = decode<eventstream::ErrorPayload>(frame);
        out.emplace(CleanupEvent::Error { std::move(p.code), std::move(p.message) });
        return;
    }
    failUnknownEvent(frame);
}

} // namespace vell
