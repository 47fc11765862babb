#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>

namespace vell {

// The onboarding's text in `language`, from its English source (written
// with QT_TRANSLATE_NOOP("Onboarding", ...)).
QString onboardingText(const char* source, SupportedLanguage language);

} // namespace vell
