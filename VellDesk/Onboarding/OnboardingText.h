#pragma once

#include <QString>

namespace vell {

// The onboarding's text in the interface language, from its English source
// (written with QT_TRANSLATE_NOOP("Onboarding", ...)).
QString onboardingText(const char* source);

} // namespace vell
