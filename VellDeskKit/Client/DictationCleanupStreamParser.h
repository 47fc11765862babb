#pragma once

#include "Client/DictationCleanupStreamEvent.h"
#include "Client/EventStreamFrame.h"
#include "Client/EventStreamParsing.h"
#include "Client/StreamFrameError.h"
#include "Foundation/Async/AsyncStream.h"

#include <QByteArray>
#include <optional>
#include <string>

namespace vell {

// Turns the frames of a streamed dictation clean-up into events. Stateless;
// same grammar and reader as the assistant stream, its own event table.
class DictationCleanupStreamParser final : public EventStreamParserBase<DictationCleanupStreamParser,
                                               DictationCleanupStreamEvent, DictationCleanupStreamError> {
public:
    // Builds the frame's event in `out`; throws the stream's frame error.
    static void eventFor(const EventStreamFrame& frame, std::optional<Event>& out);
};

} // namespace vell
