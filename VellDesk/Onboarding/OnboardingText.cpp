#include "Onboarding/OnboardingText.h"

#include "Foundation/Text/Translations.h"

namespace vell {

QString onboardingText(const char* source, SupportedLanguage language)
{
    return Translations::in(language).translate("Onboarding", source);
}

} // namespace vell
