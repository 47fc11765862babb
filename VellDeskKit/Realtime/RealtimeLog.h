#pragma once

#include <QLoggingCategory>

// The loggers of Realtime's classes, one per owner (see Foundation/Reporting/Log.h).
namespace vell::loggers {

Q_DECLARE_LOGGING_CATEGORY(dictationSession) // DictationSession: "is.dumari.velldesk.kit" "dictationSession"
Q_DECLARE_LOGGING_CATEGORY(
    providerRealtime) // ProviderBackedRealtimeSession: "is.dumari.velldesk.kit" "providerRealtime"
Q_DECLARE_LOGGING_CATEGORY(wsHandshake) // WebSocketHandshakeCoordinator: "is.dumari.velldesk.kit" "wsHandshake"
Q_DECLARE_LOGGING_CATEGORY(websocket) // WebSocketManager: "is.dumari.velldesk.kit" "websocket"

} // namespace vell::loggers
