/*
 * Defines the logging categories declared in the header; Qt's logging rules select each by its
 * string name.
 */
#include "Realtime/RealtimeLog.h"

namespace vell::loggers {

Q_LOGGING_CATEGORY(dictationSession, "is.dumari.velldesk.kit.dictationSession")
Q_LOGGING_CATEGORY(providerRealtime, "is.dumari.velldesk.kit.providerRealtime")
Q_LOGGING_CATEGORY(wsHandshake, "is.dumari.velldesk.kit.wsHandshake")
Q_LOGGING_CATEGORY(websocket, "is.dumari.velldesk.kit.websocket")

} // namespace vell::loggers
