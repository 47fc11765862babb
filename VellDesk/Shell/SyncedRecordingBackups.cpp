/*
 * Passes sync requests to a coordinator held by reference, which must outlive this object.
 */
#include "Shell/SyncedRecordingBackups.h"

#include "Backup/PendingRecordingSyncCoordinator.h"

namespace vell {

SyncedRecordingBackups::SyncedRecordingBackups(PendingRecordingSyncCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

QCoro::Task<void> SyncedRecordingBackups::requestSync(APIClient& client)
{
    m_coordinator.requestSync(&client);
    // Nothing is awaited; this makes the function a coroutine.
    co_return;
}

} // namespace vell
