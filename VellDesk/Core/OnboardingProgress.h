#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace vell {

class AppSettings;
class ProcessEnvironment;

// How far the onboarding has come: its phase before sign-in, its phase after
// sign-in, and the two together. Keeps the stored progress in AppSettings in
// step. Lives on the main thread; every change emits `changed`.
class OnboardingProgress final : public QObject {
    Q_OBJECT
public:
    // The launch switches that show the onboarding again, or pass it by.
    static inline const QString kForceSwitch = QStringLiteral("VELL_FORCE_ONBOARDING");
    static inline const QString kSkipSwitch = QStringLiteral("VELL_SKIP_ONBOARDING");

    explicit OnboardingProgress(AppSettings& settings, QObject* parent = nullptr);

    bool hasCompletedPreAuthOnboarding() const { return m_preAuth; }
    bool hasCompletedPostAuthOnboarding() const { return m_postAuth; }
    bool hasCompletedOnboarding() const { return m_preAuth && m_postAuth; }

    // The phases at launch: from the launch switches, else as stored.
    void applySwitches(const ProcessEnvironment& environment);
    // Sets both phases, and the whole from them.
    void setPhases(bool preAuth, bool postAuth);
    // Stores a phase as done (the phase after sign-in for `userId`, when
    // someone is signed in), or everything as never done.
    void completePreAuth();
    void completePostAuth(const std::optional<QString>& userId);
    void reset(const std::optional<QString>& userId);

Q_SIGNALS:
    void changed();

private:
    AppSettings& m_settings;
    bool m_preAuth = false;
    bool m_postAuth = false;
};

} // namespace vell
