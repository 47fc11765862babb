/*
 * Defines the logging categories that the header declares, one for sync and one for backup.
 */
#include "Backup/BackupLog.h"

namespace vell::loggers {

Q_LOGGING_CATEGORY(sync, "is.dumari.velldesk.sync")
Q_LOGGING_CATEGORY(backup, "is.dumari.velldesk.backup")

} // namespace vell::loggers
