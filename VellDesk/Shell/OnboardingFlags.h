#pragma once

#include "Settings/AppSettings.h"

#include <QString>
#include <optional>
#include <vector>

namespace vell {

// The onboarding progress that a sign-out keeps across the wipe.
namespace onboarding {
// "nativeOnboardingV5PreAuthCompleted" or "nativeOnboardingV4Completed" reads true.
bool storedPreAuthCompleted(const AppSettings& settings);

struct Snapshot {
    struct Flag {
        AppSettings::Key key;
        QString userId;
        bool value = false;
    };
    std::vector<Flag> flags;
};
// The stored ones of the kept flags (and the user's own one), each read as a Bool.
Snapshot snapshotFlags(const AppSettings& settings, const std::optional<QString>& userId);
void restoreFlags(AppSettings& settings, const Snapshot& snapshot);
} // namespace onboarding

} // namespace vell
