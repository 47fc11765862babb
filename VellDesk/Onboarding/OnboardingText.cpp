#include "Onboarding/OnboardingText.h"

#include "Core/KeyedTextTable.h"

namespace vell {

QString onboardingText(const char* key, SupportedLanguage language)
{
    return KeyedTextTable::text(QStringLiteral("onboarding.") + QString::fromLatin1(key), language);
}

} // namespace vell
