/*
 * Maps each onboarding value to its key in AppSettings: reads go through flag() or integer(),
 * writes through write(). No value is cached here, so a read after a reset or a restore sees what
 * AppSettings holds then. The setters neither check ranges nor touch related keys;
 * OnboardingProgress is where several keys are moved together.
 */
#include "Core/OnboardingSettings.h"

#include "Core/AppSettings.h"

namespace vell {

using Key = AppSettings::Key;

bool OnboardingSettings::v5PreAuthCompleted() const
{
    return m_settings.flag(Key::onboardingV5PreAuthCompleted);
}

void OnboardingSettings::setV5PreAuthCompleted(bool completed)
{
    m_settings.write(Key::onboardingV5PreAuthCompleted, completed);
}

int OnboardingSettings::v5PreAuthCurrentPage() const
{
    return m_settings.integer(Key::onboardingV5PreAuthCurrentPage);
}

void OnboardingSettings::setV5PreAuthCurrentPage(int page)
{
    m_settings.write(Key::onboardingV5PreAuthCurrentPage, page);
}

int OnboardingSettings::v5PostAuthCurrentPage() const
{
    return m_settings.integer(Key::onboardingV5PostAuthCurrentPage);
}

void OnboardingSettings::setV5PostAuthCurrentPage(int page)
{
    m_settings.write(Key::onboardingV5PostAuthCurrentPage, page);
}

bool OnboardingSettings::v5PostAuthCompleted(const QString& userId) const
{
    // The user id goes along with the key, so one user's flag says nothing about another's.
    return m_settings.flag(Key::onboardingV5PostAuthCompleted, userId);
}

void OnboardingSettings::setV5PostAuthCompleted(const QString& userId, bool completed)
{
    // The user id comes after the value here, whereas flag() takes it right after the key.
    m_settings.write(Key::onboardingV5PostAuthCompleted, completed, userId);
}

bool OnboardingSettings::v4Completed() const
{
    // A true value also counts as the phase before sign-in being done, through
    // onboarding::storedPreAuthCompleted.
    return m_settings.flag(Key::onboardingV4Completed);
}

void OnboardingSettings::setV4Completed(bool completed)
{
    m_settings.write(Key::onboardingV4Completed, completed);
}

int OnboardingSettings::v4CurrentPage() const
{
    return m_settings.integer(Key::onboardingV4CurrentPage);
}

bool OnboardingSettings::v3Completed() const
{
    // The V3 and V2 flags have no setter here; OnboardingProgress::completePreAuth clears them
    // through AppSettings::reset.
    return m_settings.flag(Key::onboardingV3Completed);
}

bool OnboardingSettings::v2Completed() const
{
    return m_settings.flag(Key::onboardingV2Completed);
}

bool OnboardingSettings::micAcknowledged() const
{
    return m_settings.flag(Key::onboardingMicAcknowledged);
}

void OnboardingSettings::setMicAcknowledged(bool acknowledged)
{
    m_settings.write(Key::onboardingMicAcknowledged, acknowledged);
}

bool OnboardingSettings::systemAudioSetupCompleted() const
{
    return m_settings.flag(Key::onboardingSystemAudioSetupCompleted);
}

void OnboardingSettings::setSystemAudioSetupCompleted(bool completed)
{
    m_settings.write(Key::onboardingSystemAudioSetupCompleted, completed);
}

} // namespace vell
