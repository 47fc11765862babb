#include "Platform/PlatformLog.h"

namespace vell::loggers {

// Each category can be switched on or off by its name through Qt's logging rules, independently of
// the others.
Q_LOGGING_CATEGORY(x11, "is.dumari.velldesk.kit.x11")
Q_LOGGING_CATEGORY(wayland, "is.dumari.velldesk.kit.wayland")
Q_LOGGING_CATEGORY(accessibility, "is.dumari.velldesk.kit.accessibility")
Q_LOGGING_CATEGORY(portal, "is.dumari.velldesk.kit.portal")
Q_LOGGING_CATEGORY(soundServer, "is.dumari.velldesk.kit.sound-server")

} // namespace vell::loggers
