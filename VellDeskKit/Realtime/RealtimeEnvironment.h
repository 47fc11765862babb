#pragma once

#include "Foundation/Async/Clock.h"
#include "Realtime/RandomSource.h"
#include "Realtime/WebSocketTransport.h"

namespace vell {

// What the realtime clients are built on; tests pass a virtual clock, a fixed
// random source or scripted sockets. Absent parts are the system clock,
// QWebSocket and the system random generator.
struct RealtimeEnvironment {
    Clock* clock = nullptr;
    WebSocketTransportFactory transports;
    RandomSource random;

    Clock& clockOrSystem() const { return clock ? *clock : Clock::system(); }
    WebSocketTransportFactory transportsOrDefault() const
    {
        return transports ? transports : qtWebSocketTransportFactory();
    }
    RandomSource randomOrSystem() const { return random ? random : systemRandomSource(); }
};

} // namespace vell
