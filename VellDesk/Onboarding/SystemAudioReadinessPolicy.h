#pragma once

#include "Dictation/Engine/InputPermission.h"

namespace vell {

// Whether the system's audio output can be recorded by this process: the
// onboarding permission page and the settings window decide it the same way.
// "Supported" here means the default output has a monitor source.
class SystemAudioReadinessPolicy final {
public:
    enum class Status { unsupported, setupNeeded, restartRequired, ready };

    SystemAudioReadinessPolicy() = delete;

    // Not supported wins; then a check that received audio in this process;
    // then a visit to the system's settings for it; else setup is needed.
    static Status status(bool isSupported, bool preflightPassedInCurrentProcess, bool triggeredOpenSystemAudioSettings);
    // The readiness as a permission row shows it.
    static InputPermission::Status permissionStatus(Status status);
};

} // namespace vell
