#include "Onboarding/OnboardingText.h"

#include "Shell/BundleStrings.h"

namespace vell {

QString onboardingText(const char* key, SupportedLanguage language)
{
    return BundleStrings::text(QStringLiteral("onboarding.") + QString::fromLatin1(key), language);
}

} // namespace vell
