#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace vell {

class Defaults;

// The onboarding progress keys of the user defaults, and the snapshot that a
// sign-out keeps across the wipe.
namespace onboarding {
inline const QString kV5PreAuthCompleted = QStringLiteral("nativeOnboardingV5PreAuthCompleted");
inline const QString kV5PreAuthCurrentPage = QStringLiteral("nativeOnboardingV5PreAuthCurrentPage");
inline const QString kV5PostAuthCurrentPage = QStringLiteral("nativeOnboardingV5PostAuthCurrentPage");
inline const QString kV5PostAuthCompletedPrefix = QStringLiteral("nativeOnboardingV5PostAuthCompleted.");
inline const QString kV4Completed = QStringLiteral("nativeOnboardingV4Completed");
inline const QString kV4CurrentPage = QStringLiteral("nativeOnboardingV4CurrentPage");
inline const QString kV3Completed = QStringLiteral("nativeOnboardingV3Completed");
inline const QString kV2Completed = QStringLiteral("nativeOnboardingV2Completed");
inline const QString kMicAcknowledged = QStringLiteral("onboardingMicAcknowledged");
inline const QString kSystemAudioSetupCompleted = QStringLiteral("onboardingSystemAudioSetupCompleted");

inline QString postAuthKey(const QString& userId)
{
    return kV5PostAuthCompletedPrefix + userId;
}
// "nativeOnboardingV5PreAuthCompleted" or "nativeOnboardingV4Completed" reads true.
bool storedPreAuthCompleted(const Defaults& defaults);

using Snapshot = QMap<QString, bool>;
// The stored ones of the kept keys (and the user's own key), each read as a Bool.
Snapshot snapshotFlags(const Defaults& defaults, const std::optional<QString>& userId);
void restoreFlags(Defaults& defaults, const Snapshot& snapshot);
} // namespace onboarding

} // namespace vell
