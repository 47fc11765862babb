#pragma once

#include "Foundation/WebSocketConnectionError.h"
#include "Models/LiveTranscriptSegment.h"

#include <optional>

namespace vell {

// What the recording socket tells its owner, in order, through its event stream.
struct WebSocketEvent {
    enum class Kind {
        transcript, // `segment`: a new interim one, or a newly committed one
        disconnected, // `error`: why; none when the owner asked for it
        reconnecting, // `attempt` of `maxAttempts`
        reconnectionFailed, // `error`: why reconnection gave up
        connected, // a receive loop started listening on a new socket
        reconnected,
    };

    Kind kind = Kind::connected;
    std::optional<LiveTranscriptSegment> segment;
    std::optional<WebSocketConnectionError> error;
    int attempt = 0;
    int maxAttempts = 0;

    static WebSocketEvent transcript(LiveTranscriptSegment segment)
    {
        WebSocketEvent event;
        event.kind = Kind::transcript;
        event.segment = std::move(segment);
        return event;
    }
    static WebSocketEvent disconnected(std::optional<WebSocketConnectionError> error)
    {
        WebSocketEvent event;
        event.kind = Kind::disconnected;
        event.error = std::move(error);
        return event;
    }
    static WebSocketEvent reconnecting(int attempt, int maxAttempts)
    {
        WebSocketEvent event;
        event.kind = Kind::reconnecting;
        event.attempt = attempt;
        event.maxAttempts = maxAttempts;
        return event;
    }
    static WebSocketEvent reconnectionFailed(std::optional<WebSocketConnectionError> error)
    {
        WebSocketEvent event;
        event.kind = Kind::reconnectionFailed;
        event.error = std::move(error);
        return event;
    }
    static WebSocketEvent connected() { return WebSocketEvent {}; }
    static WebSocketEvent reconnected()
    {
        WebSocketEvent event;
        event.kind = Kind::reconnected;
        return event;
    }
};

} // namespace vell
