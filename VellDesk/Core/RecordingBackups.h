#pragma once

#include <QCoroTask>

namespace vell {

class APIClient;

// The local safety copies of finished recordings and their upload, as the
// shell uses them.
class RecordingBackups {
public:
    virtual ~RecordingBackups() = default;
    // How many recordings are saved locally and not yet on the service.
    virtual int pendingCount() const = 0;
    // Deletes every pending backup; throws the first removal error.
    virtual void removeAll() = 0;
    // Wakes the background upload with this client; returns at once.
    virtual QCoro::Task<void> requestSync(APIClient& client) = 0;
};

} // namespace vell
