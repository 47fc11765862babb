/*
 * Applies the onboarding language rule to the shared manager's choice at each call.
 */
#include "Foundation/Text/OnboardingL10n.h"

#include "Foundation/Text/LanguageManager.h"

namespace vell {

OnboardingL10n::Language OnboardingL10n::current()
{
    return language(LanguageManager::shared().current());
}

} // namespace vell
