/*
 * Turns three yes/no facts into one readiness status, the first match winning, and maps that
 * status to a permission status; both functions are pure and keep no state.
 */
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

InputPermission::Status SystemAudioReadinessPolicy::permissionStatus(Status status)
{
    switch (status) {
    case Status::ready:
        return InputPermission::Status::granted;
    case Status::restartRequired:
        return InputPermission::Status::staleNeedsRestart;
    // Neither has a permission status of its own, so both show as denied.
    case Status::setupNeeded:
    case Status::unsupported:
        break;
    }
    return InputPermission::Status::denied;
}

} // namespace vell
