/*
 * Carries one snapshot of the permission states from the flow to its page. The stored fields are
 * plain values, and the two questions are worked out from them on each call, so no answer can go
 * stale.
 */
#pragma once

#include "Core/SessionCapabilities.h"
#include "Dictation/Engine/InputPermission.h"
#include "Onboarding/OnboardingPermissionPrimaryActionPolicy.h"
#include "Onboarding/SystemAudioReadinessPolicy.h"

#include <functional>

namespace vell {

// The permission states the onboarding flow hands its permission page, as
// last refreshed.
struct OnboardingPermissionState {
    using MicrophoneStatus = OnboardingPermissionPrimaryActionPolicy::MicrophoneStatus;

    // Before the first refresh the snapshot reads as nothing granted yet.
    MicrophoneStatus microphoneStatus = MicrophoneStatus::requestable;
    InputPermission::Status accessibilityStatus = InputPermission::Status::denied;
    // The session and where dictation input reaches in it.
    SessionCapabilities session { SessionCapabilities::DisplayServer::x11, SessionCapabilities::Desktop::other, true };
    SystemAudioReadinessPolicy::Status systemAudioReadiness = SystemAudioReadinessPolicy::Status::setupNeeded;
    bool isRequestingSystemAudioPermission = false;
    bool showSettingsRestartHint = false;

    bool hasMicrophonePermission() const { return microphoneStatus == MicrophoneStatus::granted; }
    // Derived from the readiness, so the two can't disagree.
    InputPermission::Status systemAudioStatus() const
    {
        return SystemAudioReadinessPolicy::permissionStatus(systemAudioReadiness);
    }
    // Compares every field, so one changed flag makes two snapshots differ.
    friend bool operator==(const OnboardingPermissionState&, const OnboardingPermissionState&) = default;
};

} // namespace vell
