#pragma once

#include "Core/AppSettings.h"
#include "Foundation/Text/SupportedLanguage.h"

#include <QString>
#include <optional>
#include <vector>

namespace vell {

// The two phases of the first run: before sign-in and after it.
enum class OnboardingPhase { preAuth, postAuth };

// The seven pages of the first run, by their raw values.
enum class OnboardingPage {
    welcome = 0,
    valueProps = 1,
    permission = 2,
    languages = 3,
    hotkey = 4,
    sandbox = 5,
    voiceSetup = 6
};

namespace onboardingpage {
// Exactly 0 to 6, else none.
std::optional<OnboardingPage> fromRawValue(int raw);
// The step title ("Welcome", ...) in the interface language, as written (the indicator upper-cases it).
QString title(OnboardingPage page);
// The phase's pages in order.
const std::vector<OnboardingPage>& pages(OnboardingPhase phase);
// The setting that keeps the phase's current page.
AppSettings::Key savedPageKey(OnboardingPhase phase);
} // namespace onboardingpage

} // namespace vell
