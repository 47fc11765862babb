#pragma once

#include <QLoggingCategory>

// The loggers of the Linux desktop implementations (see Foundation/Reporting/Log.h).
namespace vell::loggers {

Q_DECLARE_LOGGING_CATEGORY(x11) // the X connections: "is.dumari.velldesk.kit" "x11"
Q_DECLARE_LOGGING_CATEGORY(wayland) // the Wayland connection of the paste: "is.dumari.velldesk.kit" "wayland"
Q_DECLARE_LOGGING_CATEGORY(accessibility) // the accessibility worker: "is.dumari.velldesk.kit" "accessibility"
Q_DECLARE_LOGGING_CATEGORY(portal) // the desktop portals: "is.dumari.velldesk.kit" "portal"
Q_DECLARE_LOGGING_CATEGORY(soundServer) // the sound server's streams: "is.dumari.velldesk.kit" "sound-server"

} // namespace vell::loggers
