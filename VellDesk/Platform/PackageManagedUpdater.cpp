#include "Platform/PackageManagedUpdater.h"

#include "Core/Detached.h"
#include "Core/ShellPresenter.h"

namespace vell {

void PackageManagedUpdater::start(Delegates /*delegates*/)
{
    // Nothing is scheduled, so nothing will ask them.
}

void PackageManagedUpdater::checkForUpdates()
{
    startDetached(m_presenter.tellUpdatesComeWithPackages());
}

void PackageManagedUpdater::resetUpdateCycle()
{
    // No schedule to start afresh: the package manager keeps its own.
}

} // namespace vell
