/*
 * Holds the two onboarding phases in memory and writes the matching keys of AppSettings.
 * applySwitches gives the phases their launch values, and the complete and reset methods move them
 * later. Each of these changes the store first and ends in setPhases, so a listener of changed
 * finds the stored keys already in step.
 */
#include "Core/OnboardingProgress.h"

#include "Core/AppSettings.h"
#include "Core/OnboardingFlags.h"
#include "Core/ProcessEnvironment.h"

namespace vell {

OnboardingProgress::OnboardingProgress(AppSettings& settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
{
}

void OnboardingProgress::applySwitches(const ProcessEnvironment& env)
{
    bool preAuth = false;
    bool postAuth = false;
    // The force switch wins when both are on. It leaves both phases false, while the skip switch
    // marks both done but stores only the one before sign-in.
    if (env.isOn(kForceSwitch)) {
        m_settings.onboarding().setV5PreAuthCompleted(false);
        const bool pagePassed = env.passesDefault(AppSettings::storedName(AppSettings::Key::onboardingV4CurrentPage))
            || env.passesDefault(AppSettings::storedName(AppSettings::Key::onboardingV5PreAuthCurrentPage))
            || env.passesDefault(AppSettings::storedName(AppSettings::Key::onboardingV5PostAuthCurrentPage));
        // The saved pages are cleared so that the forced flow starts over, unless a launch
        // argument names one of the three page keys; then both stay as stored.
        if (!pagePassed) {
            m_settings.reset(AppSettings::Key::onboardingV5PreAuthCurrentPage);
            m_settings.reset(AppSettings::Key::onboardingV5PostAuthCurrentPage);
        }
    } else if (env.isOn(kSkipSwitch)) {
        m_settings.onboarding().setV5PreAuthCompleted(true);
        preAuth = true;
        postAuth = true;
    } else {
        // The phase after sign-in stays false here: its flag is kept per user, and this method is
        // given no user.
        preAuth = onboarding::storedPreAuthCompleted(m_settings);
    }
    setPhases(preAuth, postAuth);
}

void OnboardingProgress::setPhases(bool preAuth, bool postAuth)
{
    m_preAuth = preAuth;
    m_postAuth = postAuth;
    // Emitted even when neither value moved.
    Q_EMIT changed();
}

void OnboardingProgress::completePreAuth()
{
    m_settings.onboarding().setV5PreAuthCompleted(true);
    for (AppSettings::Key key :
        { AppSettings::Key::onboardingV5PreAuthCurrentPage, AppSettings::Key::onboardingV4CurrentPage,
            AppSettings::Key::onboardingV2Completed, AppSettings::Key::onboardingV3Completed })
        m_settings.reset(key);
    setPhases(true, m_postAuth);
}

void OnboardingProgress::completePostAuth(const std::optional<QString>& userId)
{
    if (userId)
        m_settings.onboarding().setV5PostAuthCompleted(*userId, true);
    m_settings.reset(AppSettings::Key::onboardingV5PostAuthCurrentPage);
    // Written even without a user. storedPreAuthCompleted accepts this flag too, so the phase
    // before sign-in also reads as done at a later launch.
    m_settings.onboarding().setV4Completed(true);
    setPhases(m_preAuth, true);
}

void OnboardingProgress::reset(const std::optional<QString>& userId)
{
    m_settings.onboarding().setV4Completed(false);
    m_settings.reset(AppSettings::Key::onboardingV4CurrentPage);
    m_settings.onboarding().setV5PreAuthCompleted(false);
    m_settings.reset(AppSettings::Key::onboardingV5PreAuthCurrentPage);
    m_settings.reset(AppSettings::Key::onboardingV5PostAuthCurrentPage);
    // Only this user's flag is removed; those of other users stay stored.
    if (userId)
        m_settings.reset(AppSettings::Key::onboardingV5PostAuthCompleted, *userId);
    m_settings.reset(AppSettings::Key::onboardingSystemAudioSetupCompleted);
    setPhases(false, false);
}

} // namespace vell

#include "moc_OnboardingProgress.cpp"
