#pragma once

#include <QString>

namespace vell {

class AppSettings;

// The onboarding's stored progress: the completed flags and saved pages of
// each version of the flow, and the two steps it remembers on their own.
// Typed reads and writes of their keys in AppSettings' table; each change
// emits the key's signal of AppSettings. Reached as
// `AppSettings::onboarding()`.
class OnboardingSettings final {
public:
    explicit OnboardingSettings(AppSettings& settings)
        : m_settings(settings)
    {
    }

    bool v5PreAuthCompleted() const;
    void setV5PreAuthCompleted(bool completed);
    int v5PreAuthCurrentPage() const;
    void setV5PreAuthCurrentPage(int page);
    int v5PostAuthCurrentPage() const;
    void setV5PostAuthCurrentPage(int page);
    // Kept per user.
    bool v5PostAuthCompleted(const QString& userId) const;
    void setV5PostAuthCompleted(const QString& userId, bool completed);
    bool v4Completed() const;
    void setV4Completed(bool completed);
    int v4CurrentPage() const;
    bool v3Completed() const;
    bool v2Completed() const;
    bool micAcknowledged() const;
    void setMicAcknowledged(bool acknowledged);
    bool systemAudioSetupCompleted() const;
    void setSystemAudioSetupCompleted(bool completed);

private:
    AppSettings& m_settings;
};

} // namespace vell
