#pragma once

#include <QCoreApplication>

namespace vell {

// The catalogue's context "Onboarding", which several sources here share:
// OnboardingTr::tr("...") looks the text up under "Onboarding" in the interface
// language's installed translator.
struct OnboardingTr {
    Q_DECLARE_TR_FUNCTIONS(Onboarding)
};

} // namespace vell
