/*
 * Answers an update check with one log line and contacts nothing.
 */
#include "Shell/SoftwareUpdater.h"

#include "Shell/ShellLog.h"

namespace vell {

void UnavailableUpdater::checkForUpdates()
{
    qCInfo(shelllog::lifecycle, "[AppLifecycle] Update check not available: updates come from the system's packages");
}

} // namespace vell
