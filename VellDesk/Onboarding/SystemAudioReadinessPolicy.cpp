#include "Onboarding/SystemAudioReadinessPolicy.h"

namespace vell {

SystemAudioReadinessPolicy::Status SystemAudioReadinessPolicy::status(
    bool isSupported, bool preflightPassedInCurrentProcess, bool triggeredOpenSystemAudioSettings)
{
    if (!isSupported)
        return Status::unsupported;
    if (preflightPassedInCurrentProcess)
        return Status::ready;
    if (triggeredOpenSystemAudioSettings)
        return Status::restartRequired;
    return Status::setupNeeded;
}

MacInputPermission::Status SystemAudioReadinessPolicy::permissionStatus(Status status)
{
    switch (status) {
    case Status::ready:
        return MacInputPermission::Status::granted;
    case Status::restartRequired:
        return MacInputPermission::Status::staleNeedsRestart;
    case Status::setupNeeded:
    case Status::unsupported:
        break;
    }
    return MacInputPermission::Status::denied;
}

} // namespace vell
