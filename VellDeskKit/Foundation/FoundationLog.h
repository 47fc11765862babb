#pragma once

#include <QLoggingCategory>

// The loggers of Foundation's classes, one per owner (see Reporting/Log.h).
namespace vell::loggers {

Q_DECLARE_LOGGING_CATEGORY(network) // NetworkMonitor: "is.dumari.velldesk" "network"
Q_DECLARE_LOGGING_CATEGORY(sessionStore) // SessionStore: "is.dumari.velldesk.auth" "session-store"
Q_DECLARE_LOGGING_CATEGORY(languageManager) // LanguageManager: "is.dumari.velldesk.localization" "language-manager"

} // namespace vell::loggers
