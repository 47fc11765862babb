#include "Shell/SyncedRecordingBackups.h"

#include "Backup/PendingRecordingSyncCoordinator.h"
#include "Backup/RecordingBackupStore.h"
#include "Core/ShellLog.h"

namespace vell {

SyncedRecordingBackups::SyncedRecordingBackups(PendingRecordingSyncCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

int SyncedRecordingBackups::pendingCount() const
{
    std::vector<RecordingBackup> backups;
    try {
        backups = RecordingBackupStore::listBackups();
    } catch (...) {
        qCWarning(shelllog::lifecycle, "[Backups] Could not list the pending recording backups");
        return 0;
    }
    int pending = 0;
    for (const RecordingBackup& backup : backups) {
        std::optional<RecordingBackupManifest> manifest;
        try {
            manifest = RecordingBackupStore::loadManifest(backup.recordingId);
        } catch (...) {
            ++pending;
            continue;
        }
        const bool onService = manifest
            && (manifest->syncState == RecordingBackupSyncState::serverProcessing
                || manifest->syncState == RecordingBackupSyncState::remoteReady);
        if (!onService)
            ++pending;
    }
    return pending;
}

void SyncedRecordingBackups::removeAll()
{
    RecordingBackupStore::removeAll();
}

QCoro::Task<void> SyncedRecordingBackups::requestSync(APIClient& client)
{
    m_coordinator.requestSync(&client);
    co_return;
}

} // namespace vell
