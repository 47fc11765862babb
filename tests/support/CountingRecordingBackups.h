#pragma once

#include "Core/StoredRecordingBackups.h"

namespace vell::test {

// The recording backups in the test's data folder, with every wake of their
// upload counted instead of sent.
class CountingRecordingBackups : public StoredRecordingBackups {
public:
    int syncs = 0;

    QCoro::Task<void> requestSync(APIClient&) override
    {
        ++syncs;
        co_return;
    }
};

} // namespace vell::test
