#pragma once

#include <QString>

namespace vell {

// The software-update component: a user-initiated check and a reset of its
// schedule. Where the system has no updater, `isAvailable` is false and the
// shell hides "Check for Updates…".
class SoftwareUpdater {
public:
    virtual ~SoftwareUpdater() = default;
    virtual bool isAvailable() const = 0;
    virtual void checkForUpdates() = 0;
    virtual void resetUpdateCycle() = 0;
};

// This system's updater: packages are updated by the system's package
// manager, so there is none of the application's own.
class UnavailableUpdater final : public SoftwareUpdater {
public:
    bool isAvailable() const override { return false; }
    void checkForUpdates() override;
    void resetUpdateCycle() override { }
};

} // namespace vell
