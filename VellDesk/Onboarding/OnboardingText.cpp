#include "Onboarding/OnboardingText.h"

#include "Core/TextContexts.h"

namespace vell {

QString onboardingText(const char* source)
{
    return OnboardingTr::tr(source);
}

} // namespace vell
