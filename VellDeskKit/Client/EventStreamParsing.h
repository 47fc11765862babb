#pragma once

#include "Client/EventStreamFrame.h"
#include "Client/EventStreamReader.h"
#include "Client/StreamFrameError.h"
#include "Foundation/AsyncStream.h"
#include "Foundation/JsonCodec.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace vell::eventstream {

// Decodes an event's JSON payload; a failure becomes the stream's
// malformedPayload error carrying the decoder's description.
template<class Payload, class FrameError>
Payload decodePayload(const QString& eventName, const std::string& data)
{
    try {
        return json::decode<Payload>(std::string_view(data));
    } catch (const StreamFrameError&) {
        throw;
    } catch (const vell::Error& error) {
        throw FrameError(StreamFrameError::Kind::malformedPayload, eventName, error.localizedDescription());
    } catch (const std::exception& error) {
        throw FrameError(StreamFrameError::Kind::malformedPayload, eventName, QString::fromUtf8(error.what()));
    }
}

// The grammar steps shared by both parsers, raising the stream's own error.
template<class FrameError>
std::optional<EventStreamFrame> parseFrameTextAs(QStringView frame)
{
    return parseFrameText(frame, [](const QString& detail) {
        throw FrameError(StreamFrameError::Kind::malformedFrame, detail);
    });
}

template<class FrameError>
std::optional<EventStreamFrame> parseFrameBytesAs(QByteArrayView frame)
{
    return parseFrameBytes(frame, [](const QString& detail) {
        throw FrameError(StreamFrameError::Kind::malformedFrame, detail);
    });
}

template<class Parser>
QCoro::Task<void> pumpByteStream(AsyncStream<QByteArray> bytes, AsyncStreamContinuation<typename Parser::Event> output)
{
    EventStreamReader<Parser> reader(std::move(output));
    while (auto chunk = co_await bytes.next()) {
        if (!reader.feed(*chunk))
            co_return;
    }
    reader.finishInput();
}

// The events of any byte stream, read by the same reader the client uses.
template<class Parser>
AsyncStream<typename Parser::Event> eventsFrom(AsyncStream<QByteArray> bytes)
{
    auto [stream, continuation] = makeStream<typename Parser::Event>(BufferingPolicy::unbounded());
    pumpByteStream<Parser>(std::move(bytes), std::move(continuation));
    return std::move(stream);
}

} // namespace vell::eventstream
