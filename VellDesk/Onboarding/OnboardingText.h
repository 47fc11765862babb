#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>

namespace vell {

// The onboarding's English or Russian text of `key` (without its "onboarding."
// prefix) from the area's table, resources/strings/onboarding.json.
QString onboardingText(const char* key, SupportedLanguage language);

} // namespace vell
