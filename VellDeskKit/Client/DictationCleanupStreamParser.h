#pragma once

#include "Client/DictationCleanupStreamEvent.h"
#include "Client/EventStreamFrame.h"
#include "Client/StreamFrameError.h"
#include "Foundation/AsyncStream.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace vell {

// Turns the frames of a streamed dictation clean-up into events. Stateless;
// same grammar and reader as the assistant stream, its own event table.
class DictationCleanupStreamParser final {
public:
    using Event = DictationCleanupStreamEvent;
    using FrameError = DictationCleanupStreamError;

    static std::optional<Event> parseFrame(QStringView frame);
    static std::optional<Event> parseFrameData(QByteArrayView frameData);
    static AsyncStream<Event> events(AsyncStream<QByteArray> bytes);
    static Event makeError(std::string code, std::string message);

private:
    static Event eventFor(const EventStreamFrame& frame);
};

} // namespace vell
