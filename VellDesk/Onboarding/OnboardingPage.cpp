#include "Onboarding/OnboardingPage.h"

#include "Onboarding/OnboardingText.h"

namespace vell::onboardingpage {

std::optional<OnboardingPage> fromRawValue(int raw)
{
    if (raw < 0 || raw > 6)
        return std::nullopt;
    return static_cast<OnboardingPage>(raw);
}

QString title(OnboardingPage page)
{
    //: Onboarding progress: step of the welcome page (short, shown in capitals)
    static const char* const keys[] = { QT_TRANSLATE_NOOP("Onboarding", "Welcome"),
        //: Onboarding progress: step of the page on what the app does (short, shown in capitals)
        QT_TRANSLATE_NOOP("Onboarding", "What"),
        //: Onboarding progress: step of the permissions page (short, shown in capitals)
        QT_TRANSLATE_NOOP("Onboarding", "Allow"),
        //: Onboarding progress: step of the dictation languages page (short, shown in capitals)
        QT_TRANSLATE_NOOP("Onboarding", "Languages"),
        //: Onboarding progress: step of the dictation key page (short, shown in capitals)
        QT_TRANSLATE_NOOP("Onboarding", "Hotkey"),
        //: Onboarding progress: step of the practice page (short, shown in capitals)
        QT_TRANSLATE_NOOP("Onboarding", "Try"),
        //: Onboarding progress: step of the voice sample page (short, shown in capitals)
        QT_TRANSLATE_NOOP("Onboarding", "Voice") };
    return onboardingText(keys[static_cast<int>(page)]);
}

const std::vector<OnboardingPage>& pages(OnboardingPhase phase)
{
    static const std::vector<OnboardingPage> preAuth { OnboardingPage::welcome, OnboardingPage::valueProps,
        OnboardingPage::permission, OnboardingPage::languages, OnboardingPage::hotkey };
    static const std::vector<OnboardingPage> postAuth { OnboardingPage::sandbox, OnboardingPage::voiceSetup };
    return phase == OnboardingPhase::preAuth ? preAuth : postAuth;
}

AppSettings::Key savedPageKey(OnboardingPhase phase)
{
    return phase == OnboardingPhase::preAuth ? AppSettings::Key::onboardingV5PreAuthCurrentPage
                                             : AppSettings::Key::onboardingV5PostAuthCurrentPage;
}

} // namespace vell::onboardingpage
