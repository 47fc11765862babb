// Every page of both onboarding phases, in every variant of the screen check.

#include "Onboarding/OnboardingPage.h"
#include "Onboarding/OnboardingTestSupport.h"
#include "Onboarding/OnboardingView.h"
#include "Screens/ScreenRunner.h"
#include "Settings/AppSettings.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace vell::test::screens;

namespace {

class OnboardingScreens : public OnboardingFixture { };

} // namespace

TEST_F(OnboardingScreens, EveryPageOfBothPhases)
{
    ScreenRunner runner(*appSettings, *language);
    for (const Variant& variant : allVariants()) {
        runner.apply(variant);
        for (const OnboardingPhase phase : { OnboardingPhase::preAuth, OnboardingPhase::postAuth }) {
            defaults->remove(AppSettings::storedName(onboardingpage::savedPageKey(phase)));
            auto view = makeView(phase, false);
            const std::size_t count = view->pages().size();
            for (std::size_t page = 0; page < count; ++page) {
                if (page > 0) {
                    view->moveToNextPage();
                    settle();
                }
                const QString name
                    = QStringLiteral("onboarding-%1-%2")
                          .arg(phase == OnboardingPhase::preAuth ? QStringLiteral("pre") : QStringLiteral("post"))
                          .arg(page + 1);
                runner.inspect(name, *view, QSize(1200, 800));
            }
        }
    }
}
