/*
 * Looks the text up anew at each call, storing nothing.
 */
#include "Onboarding/OnboardingText.h"

#include "Onboarding/OnboardingTr.h"

namespace vell {

QString onboardingText(const char* source)
{
    return OnboardingTr::tr(source);
}

} // namespace vell
