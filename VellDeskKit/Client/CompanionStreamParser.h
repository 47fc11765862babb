#pragma once

#include "Client/EventStreamFrame.h"
#include "Client/EventStreamParsing.h"
#include "Client/StreamFrameError.h"
#include "Foundation/Async/AsyncStream.h"
#include "Models/CompanionStreamEvent.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace vell {

// Turns the frames of a streamed assistant answer into events. Stateless.
class CompanionStreamParser final
    : public EventStreamParserBase<CompanionStreamParser, CompanionStreamEvent, CompanionStreamError> {
public:
    // The first frame delimiter in `buffer` (LF LF or CR LF CR LF).
    static std::optional<FrameDelimiter> frameBoundary(QByteArrayView buffer);

    // Builds the frame's event in `out`; throws the stream's frame error.
    static void eventFor(const EventStreamFrame& frame, std::optional<Event>& out);
};

} // namespace vell
