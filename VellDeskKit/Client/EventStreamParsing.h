#pragma once

#include "Client/EventStreamFrame.h"
#include "Client/EventStreamReader.h"
#include "Client/StreamFrameError.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Json/JsonCodec.h"

#include <QCoroTask>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace vell::eventstream {

// The frame's own error for data that is not valid UTF-8, if it is not.
template <class FrameError> void failUnlessDataIsUtf8(const EventStreamFrame& frame)
{
    if (!dataIsValidUtf8(frame))
        throw FrameError(StreamFrameError::Kind::malformedFrame, utf8Failure(frame.frameBytes));
}

// Reads an event's JSON payload with read(const json::Node& root) while its
// document lives; a failure becomes the stream's malformedPayload error
// carrying the decoder's description, or the frame's UTF-8 error when the
// data is not valid UTF-8 (the parse checks it).
template <class FrameError, class Read> decltype(auto) readPayload(const EventStreamFrame& frame, Read&& read)
{
    const std::string_view eventName = frame.event;
    try {
        if (frame.padded && frame.parser)
            return read(json::Document(json::PaddedText { frame.data }, *frame.parser).root());
        if (frame.padded)
            return read(json::Document(json::PaddedText { frame.data }).root());
        return read(json::Document(frame.data).root());
    } catch (const StreamFrameError&) {
        throw;
    } catch (const vell::Error& error) {
        failUnlessDataIsUtf8<FrameError>(frame);
        throw FrameError(StreamFrameError::Kind::malformedPayload,
            QString::fromUtf8(eventName.data(), qsizetype(eventName.size())), error.localizedDescription());
    } catch (const std::exception& error) {
        failUnlessDataIsUtf8<FrameError>(frame);
        throw FrameError(StreamFrameError::Kind::malformedPayload,
            QString::fromUtf8(eventName.data(), qsizetype(eventName.size())), QString::fromUtf8(error.what()));
    }
}

// Decodes an event's JSON payload, failing as readPayload does.
template <class Payload, class FrameError> Payload decodePayload(const EventStreamFrame& frame)
{
    return readPayload<FrameError>(frame, [](const json::Node& root) { return json::decode<Payload>(root); });
}

// The grammar steps shared by both parsers, raising the stream's own error.
template <class FrameError>
std::optional<EventStreamFrame> parseFrameBytesAs(QByteArrayView frame, std::string& scratch, const FrameCut& cut)
{
    auto parsed = parseFrameBytes(
        frame, scratch, [](const QString& detail) { throw FrameError(StreamFrameError::Kind::malformedFrame, detail); },
        cut.padded, cut.lastLineStart, cut.firstLineEnd);
    if (parsed)
        parsed->parser = cut.parser;
    return parsed;
}

template <class Parser>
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
template <class Parser> AsyncStream<typename Parser::Event> eventsFrom(AsyncStream<QByteArray> bytes)
{
    auto [stream, continuation] = makeStream<typename Parser::Event>(BufferingPolicy::unbounded());
    pumpByteStream<Parser>(std::move(bytes), std::move(continuation));
    return std::move(stream);
}

// Payloads both streams share.
struct TextPayload {
    std::string text;
    static auto jsonFields() { return json::FieldTable { json::required("text", &TextPayload::text) }; }
};

// The text of a TextPayload, handed to make(std::string_view) while the
// payload's document lives, so that the event is built from it in place.
// The payload of nearly every frame of an answer, {"text": <string>} with no
// other member, is read straight off the tape; any other shape goes through
// the codec, which says what is wrong with it.
template <class FrameError, class Make> void readTextPayload(const EventStreamFrame& frame, Make&& make)
{
    readPayload<FrameError>(frame, [&make](const json::Node& root) {
        if (const auto member = root.soleStringMember(); member && member->key == "text") {
            make(member->text);
            return;
        }
        make(std::string_view(json::decode<TextPayload>(root).text));
    });
}

struct ErrorPayload {
    std::string code;
    std::string message;
    static auto jsonFields()
    {
        return json::FieldTable { json::required("code", &ErrorPayload::code),
            json::required("message", &ErrorPayload::message) };
    }
};

} // namespace vell::eventstream

namespace vell {

// What both stream parsers share: the grammar, the byte-stream reader and the
// reader's own error events. `Derived::eventFor` applies the event table.
template <class Derived, class EventType, class FrameErrorType> class EventStreamParserBase {
public:
    using Event = EventType;
    using FrameError = FrameErrorType;

    // One frame's text: its event, nothing for a frame of comments and blank
    // lines, or a thrown FrameError.
    static std::optional<Event> parseFrame(QStringView frame)
    {
        const QByteArray bytes = frame.toUtf8();
        std::string scratch;
        return parseFrameData(bytes, scratch);
    }

    // One frame's bytes: nothing for an empty frame; invalid UTF-8 fails.
    static std::optional<Event> parseFrameData(QByteArrayView frameData)
    {
        std::string scratch;
        return parseFrameData(frameData, scratch);
    }

    // As above, with scratch text that a reader keeps from frame to frame;
    // `padded`: the memory after the frame stays readable for
    // json::kParsePadding bytes.
    static std::optional<Event> parseFrameData(QByteArrayView frameData, std::string& scratch, bool padded = false)
    {
        std::optional<Event> event;
        parseFrameInto(frameData, scratch, FrameCut { padded }, event);
        return event;
    }

    // As above, the event built in `out` (left empty for no event), with
    // what the reader knows of the frame.
    static void parseFrameInto(
        QByteArrayView frameData, std::string& scratch, const FrameCut& cut, std::optional<Event>& out)
    {
        if (auto parsed = eventstream::parseFrameBytesAs<FrameError>(frameData, scratch, cut))
            Derived::eventFor(*parsed, out);
    }

    // The events of any byte stream, read exactly as the client reads a reply.
    static AsyncStream<Event> events(AsyncStream<QByteArray> bytes)
    {
        return eventstream::eventsFrom<Derived>(std::move(bytes));
    }

    static Event makeError(std::string code, std::string message)
    {
        return typename Event::Error { std::move(code), std::move(message) };
    }

protected:
    template <class Payload> static Payload decode(const EventStreamFrame& frame)
    {
        return eventstream::decodePayload<Payload, FrameError>(frame);
    }

    // The event case `Case`, built in `out` from the frame's TextPayload.
    template <class Case> static void emplaceText(const EventStreamFrame& frame, std::optional<Event>& out)
    {
        // Converts to the text where the case's member lies: copied once.
        struct Text {
            std::string_view text;
            operator std::string() const { return std::string(text); } // NOLINT(google-explicit-constructor)
        };
        eventstream::readTextPayload<FrameError>(
            frame, [&out](std::string_view text) { out.emplace(std::in_place_type<Case>, Text { text }); });
    }

    // Whether the event's name is `name`.
    template <std::size_t N> static bool isNamed(std::string_view event, const char (&name)[N])
    {
        return event.size() == N - 1 && std::memcmp(event.data(), name, N - 1) == 0;
    }

    [[noreturn]] static void failUnknownEvent(const EventStreamFrame& frame)
    {
        eventstream::failUnlessDataIsUtf8<FrameError>(frame);
        throw FrameError(StreamFrameError::Kind::unknownEventType,
            QString::fromUtf8(frame.event.data(), qsizetype(frame.event.size())));
    }
};

} // namespace vell
