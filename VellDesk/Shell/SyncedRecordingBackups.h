#pragma once

#include "Core/RecordingBackups.h"

namespace vell {

class PendingRecordingSyncCoordinator;

// The recording backups on disk and the coordinator that carries them to
// the service, as the shell asks for them.
class SyncedRecordingBackups final : public RecordingBackups {
public:
    explicit SyncedRecordingBackups(PendingRecordingSyncCoordinator& coordinator);

    // Every backup folder whose manifest does not say the service has the
    // recording; a folder whose manifest cannot be read counts, since its
    // audio is only here.
    int pendingCount() const override;
    void removeAll() override;
    QCoro::Task<void> requestSync(APIClient& client) override;

private:
    PendingRecordingSyncCoordinator& m_coordinator;
};

} // namespace vell
