/*
 * Reads the onboarding flags from AppSettings and carries them across a wipe: snapshotFlags has to
 * run before the settings are removed, and restoreFlags writes its result back afterwards. The
 * saved page numbers are not among the kept keys.
 */
#include "Core/OnboardingFlags.h"

namespace vell::onboarding {

bool storedPreAuthCompleted(const AppSettings& settings)
{
    return settings.onboarding().v5PreAuthCompleted() || settings.onboarding().v4Completed();
}

Snapshot snapshotFlags(const AppSettings& settings, const std::optional<QString>& userId)
{
    using Key = AppSettings::Key;
    std::vector<std::pair<Key, QString>> kept { { Key::onboardingV4Completed, {} },
        { Key::onboardingV5PreAuthCompleted, {} }, { Key::onboardingMicAcknowledged, {} },
        { Key::onboardingSystemAudioSetupCompleted, {} }, { Key::onboardingV2Completed, {} },
        { Key::onboardingV3Completed, {} } };
    if (userId)
        kept.emplace_back(Key::onboardingV5PostAuthCompleted, *userId);
    Snapshot snapshot;
    for (const auto& [key, user] : kept) {
        // Only stored flags are kept, so one that was never set stays unset after the restore
        // instead of turning into a stored false.
        if (settings.isStored(key, user))
            snapshot.flags.push_back({ key, user, settings.flag(key, user) });
    }
    return snapshot;
}

void restoreFlags(AppSettings& settings, const Snapshot& snapshot)
{
    for (const Snapshot::Flag& flag : snapshot.flags)
        settings.setFlag(flag.key, flag.value, flag.userId);
}

} // namespace vell::onboarding
