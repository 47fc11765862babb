/*
 * Defines the logging categories that the header declares; each string is a category's runtime
 * name.
 */
#include "Foundation/FoundationLog.h"

namespace vell::loggers {

Q_LOGGING_CATEGORY(network, "is.dumari.velldesk.network")
Q_LOGGING_CATEGORY(sessionStore, "is.dumari.velldesk.auth.session-store")
Q_LOGGING_CATEGORY(languageManager, "is.dumari.velldesk.localization.language-manager")

} // namespace vell::loggers
