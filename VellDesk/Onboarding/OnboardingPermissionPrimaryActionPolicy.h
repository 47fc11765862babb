#pragma once

#include "Core/PermissionProbe.h"
#include "Dictation/Engine/InputPermission.h"
#include "Foundation/Text/SupportedLanguage.h"
#include "Onboarding/SystemAudioReadinessPolicy.h"

#include <QString>

namespace vell {

// The microphone's three-way status and the one action the onboarding
// permission page offers for the first thing missing. Pure.
class OnboardingPermissionPrimaryActionPolicy final {
public:
    enum class MicrophoneStatus { granted, requestable, settingsRequired };
    enum class PrimaryAction { proceed, restartApp, grantMicrophone, openMicrophonePane, openAccessibilityPane };

    OnboardingPermissionPrimaryActionPolicy() = delete;

    // Not determined can be asked; authorised is granted; everything else
    // (restricted, denied, a value this program does not know) needs settings.
    static MicrophoneStatus microphoneStatus(PermissionProbe::MicrophoneStatus authorization);
    // Microphone and accessibility granted; system audio never counts.
    static bool requiredPermissionsGranted(MicrophoneStatus microphone, InputPermission::Status accessibility);
    static bool needsRestart(InputPermission::Status accessibility, SystemAudioReadinessPolicy::Status systemAudio);
    static PrimaryAction primaryAction(MicrophoneStatus microphone, InputPermission::Status accessibility,
        SystemAudioReadinessPolicy::Status systemAudio);
    // The button's label in `language`.
    static QString label(PrimaryAction action);
};

} // namespace vell
