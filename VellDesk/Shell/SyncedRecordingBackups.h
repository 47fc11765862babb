#pragma once

#include "Core/StoredRecordingBackups.h"

namespace vell {

class PendingRecordingSyncCoordinator;

// The recording backups on disk and the coordinator that carries them to
// the service.
class SyncedRecordingBackups final : public StoredRecordingBackups {
public:
    explicit SyncedRecordingBackups(PendingRecordingSyncCoordinator& coordinator);

    QCoro::Task<void> requestSync(APIClient& client) override;

private:
    PendingRecordingSyncCoordinator& m_coordinator;
};

} // namespace vell
