/*
 * Reduces the states of three permissions to the single action a button offers, and gives that
 * action its text. The functions keep no state, so the result depends on the arguments and, for
 * the label, on the translation. Raw microphone authorization goes through microphoneStatus()
 * first, because the other functions take the reduced status.
 */
#include "Onboarding/OnboardingPermissionPrimaryActionPolicy.h"

#include "Onboarding/OnboardingText.h"
#include "Onboarding/OnboardingTr.h"

namespace vell {

using Policy = OnboardingPermissionPrimaryActionPolicy;

Policy::MicrophoneStatus Policy::microphoneStatus(PermissionProbe::MicrophoneStatus authorization)
{
    // Without a default case, a compiler can warn when a new enumerator is not handled here.
    switch (authorization) {
    case PermissionProbe::MicrophoneStatus::notDetermined:
        return MicrophoneStatus::requestable;
    case PermissionProbe::MicrophoneStatus::authorized:
        return MicrophoneStatus::granted;
    case PermissionProbe::MicrophoneStatus::restricted:
    case PermissionProbe::MicrophoneStatus::denied:
        break;
    }
    return MicrophoneStatus::settingsRequired;
}

bool Policy::requiredPermissionsGranted(MicrophoneStatus microphone, InputPermission::Status accessibility)
{
    return microphone == MicrophoneStatus::granted && accessibility == InputPermission::Status::granted;
}

bool Policy::needsRestart(InputPermission::Status accessibility, SystemAudioReadinessPolicy::Status systemAudio)
{
    return accessibility == InputPermission::Status::staleNeedsRestart
        || systemAudio == SystemAudioReadinessPolicy::Status::restartRequired;
}

Policy::PrimaryAction Policy::primaryAction(
    MicrophoneStatus microphone, InputPermission::Status accessibility, SystemAudioReadinessPolicy::Status systemAudio)
{
    // Tested before the restart, so system audio cannot hold the user back: with microphone and
    // accessibility granted and system audio at restartRequired, the result is proceed.
    if (requiredPermissionsGranted(microphone, accessibility))
        return PrimaryAction::proceed;
    // Comes before the microphone: with accessibility at staleNeedsRestart and the microphone
    // still requestable, the result is restartApp, not grantMicrophone.
    if (needsRestart(accessibility, systemAudio))
        return PrimaryAction::restartApp;
    if (microphone == MicrophoneStatus::requestable)
        return PrimaryAction::grantMicrophone;
    if (microphone == MicrophoneStatus::settingsRequired)
        return PrimaryAction::openMicrophonePane;
    // Reached only with the microphone granted and accessibility neither granted nor waiting for a
    // restart.
    return PrimaryAction::openAccessibilityPane;
}

QString OnboardingPermissionPrimaryActionPolicy::label(PrimaryAction action)
{
    switch (action) {
    case PrimaryAction::proceed:
        //: Onboarding permissions: button to the next page
        return OnboardingTr::tr("Continue");
    case PrimaryAction::restartApp:
        return OnboardingTr::tr("Restart VellDesk");
    case PrimaryAction::grantMicrophone:
        return OnboardingTr::tr("Grant Microphone");
    case PrimaryAction::openMicrophonePane:
        return OnboardingTr::tr("Open Microphone Settings");
    case PrimaryAction::openAccessibilityPane:
        // Leaves the switch for the final return, which also gives a value outside the enumeration
        // a label.
        break;
    }
    return OnboardingTr::tr("Open Accessibility Settings");
}

} // namespace vell
