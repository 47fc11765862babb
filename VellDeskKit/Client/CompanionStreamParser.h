#pragma once

#include "Client/EventStreamFrame.h"
#include "Client/StreamFrameError.h"
#include "Foundation/AsyncStream.h"
#include "Models/CompanionStreamEvent.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace vell {

// Turns the frames of a streamed assistant answer into events. Stateless.
class CompanionStreamParser final {
public:
    using Event = CompanionStreamEvent;
    using FrameError = CompanionStreamError;

    // The first frame delimiter in `buffer` (LF LF or CR LF CR LF).
    static std::optional<FrameDelimiter> frameBoundary(QByteArrayView buffer);

    // One frame's text: its event, nothing for a frame of comments and blank
    // lines, or a thrown CompanionStreamError.
    static std::optional<Event> parseFrame(QStringView frame);
    // One frame's bytes: nothing for an empty frame; invalid UTF-8 fails.
    static std::optional<Event> parseFrameData(QByteArrayView frameData);

    // The events of any byte stream, read exactly as the client reads a reply.
    static AsyncStream<Event> events(AsyncStream<QByteArray> bytes);

    static Event makeError(std::string code, std::string message);

private:
    static Event eventFor(const EventStreamFrame& frame);
};

} // namespace vell
