#pragma once

#include "Foundation/Text/SupportedLanguage.h"

namespace vell {

// The language an onboarding text is shown in: Russian exactly when the
// interface-language choice picks Russian texts.
class OnboardingL10n final {
public:
    enum class Language { english, russian };

    OnboardingL10n() = delete;

    static Language language(SupportedLanguage choice)
    {
        return choice.isRussian() ? Language::russian : Language::english;
    }
    // For the shared language manager's current choice.
    static Language current();
};

} // namespace vell
