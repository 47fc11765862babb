#include "Core/OnboardingFlags.h"

#include "Foundation/Defaults.h"

namespace vell::onboarding {

bool storedPreAuthCompleted(const Defaults& defaults)
{
    return defaults.boolValue(kV5PreAuthCompleted) || defaults.boolValue(kV4Completed);
}

Snapshot snapshotFlags(const Defaults& defaults, const std::optional<QString>& userId)
{
    QStringList keys { kV4Completed, kV5PreAuthCompleted, kMicAcknowledged, kSystemAudioSetupCompleted, kV2Completed,
        kV3Completed };
    if (userId)
        keys << postAuthKey(*userId);
    Snapshot snapshot;
    for (const QString& key : keys) {
        if (defaults.hasStoredObject(key))
            snapshot.insert(key, defaults.boolValue(key));
    }
    return snapshot;
}

void restoreFlags(Defaults& defaults, const Snapshot& snapshot)
{
    for (auto it = snapshot.constBegin(); it != snapshot.constEnd(); ++it)
        defaults.setValue(it.key(), it.value());
    defaults.sync();
}

} // namespace vell::onboarding
