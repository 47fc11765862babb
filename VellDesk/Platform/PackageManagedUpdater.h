#pragma once

#include "Core/SoftwareUpdater.h"

namespace vell {

class ShellPresenter;

// The updater on Linux: VellDesk comes with the system's packages, and the
// package manager updates it as it updates everything else. There is no
// schedule of its own and no update to offer, so the delegates are never
// asked; a check the user asks for says where the updates come from.
class PackageManagedUpdater final : public SoftwareUpdater {
public:
    explicit PackageManagedUpdater(ShellPresenter& presenter)
        : m_presenter(presenter)
    {
    }

    void start(Delegates delegates) override;
    void checkForUpdates() override;
    void resetUpdateCycle() override;

private:
    ShellPresenter& m_presenter;
};

} // namespace vell
