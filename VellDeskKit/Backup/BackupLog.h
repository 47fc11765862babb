#pragma once

#include <QLoggingCategory>

// The loggers of Backup's classes, one per owner (see Foundation/Reporting/Log.h).
namespace vell::loggers {

Q_DECLARE_LOGGING_CATEGORY(sync) // PendingRecordingSyncCoordinator: "is.dumari.velldesk" "sync"
Q_DECLARE_LOGGING_CATEGORY(backup) // RecordingBackupStore: "is.dumari.velldesk" "backup"

} // namespace vell::loggers
