#include "Client/DictationCleanupStreamParser.h"

#include "Client/EventStreamParsing.h"
#include "Foundation/JsonCodec.h"

#include <tuple>

namespace vell {

namespace {

using E = DictationCleanupStreamEvent;

struct TokenPayload {
    std::string text;
    static auto jsonFields() { return std::tuple { json::required("text", &TokenPayload::text) }; }
};

struct DonePayload {
    std::string text;
    std::optional<std::string> model;
    std::int64_t latencyMs = 0;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<std::int64_t> cachedTokens;
    static auto jsonFields()
    {
        using R = DonePayload;
        return std::tuple { json::required("text", &R::text), json::optional("model", &R::model),
            json::required("latency_ms", &R::latencyMs), json::optional("input_tokens", &R::inputTokens),
            json::optional("output_tokens", &R::outputTokens), json::optional("cached_tokens", &R::cachedTokens) };
    }
};

struct ErrorPayload {
    std::string code;
    std::string message;
    static auto jsonFields()
    {
        return std::tuple { json::required("code", &ErrorPayload::code),
            json::required("message", &ErrorPayload::message) };
    }
};

template<class Payload>
Payload decode(const EventStreamFrame& frame)
{
    return eventstream::decodePayload<Payload, DictationCleanupStreamError>(frame.event, frame.data);
}

} // namespace

std::optional<DictationCleanupStreamEvent> DictationCleanupStreamParser::parseFrame(QStringView frame)
{
    if (auto parsed = eventstream::parseFrameTextAs<DictationCleanupStreamError>(frame))
        return eventFor(*parsed);
    return std::nullopt;
}

std::optional<DictationCleanupStreamEvent> DictationCleanupStreamParser::parseFrameData(QByteArrayView frameData)
{
    if (auto parsed = eventstream::parseFrameBytesAs<DictationCleanupStreamError>(frameData))
        return eventFor(*parsed);
    return std::nullopt;
}

AsyncStream<DictationCleanupStreamEvent> DictationCleanupStreamParser::events(AsyncStream<QByteArray> bytes)
{
    return eventstream::eventsFrom<DictationCleanupStreamParser>(std::move(bytes));
}

DictationCleanupStreamEvent DictationCleanupStreamParser::makeError(std::string code, std::string message)
{
    return E::Error { std::move(code), std::move(message) };
}

DictationCleanupStreamEvent DictationCleanupStreamParser::eventFor(const EventStreamFrame& frame)
{
    const QString& name = frame.event;
    if (name == QLatin1String("token"))
        return E::Token { decode<TokenPayload>(frame).text };
    if (name == QLatin1String("done")) {
        auto p = decode<DonePayload>(frame);
        return E::Done { std::move(p.text), std::move(p.model), p.latencyMs, p.inputTokens, p.outputTokens,
            p.cachedTokens };
    }
    if (name == QLatin1String("error")) {
        auto p = decode<ErrorPayload>(frame);
        return E::Error { std::move(p.code), std::move(p.message) };
    }
    throw DictationCleanupStreamError(StreamFrameError::Kind::unknownEventType, name);
}

} // namespace vell
