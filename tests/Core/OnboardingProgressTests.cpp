#include "Core/AppSettings.h"
#include "Core/OnboardingProgress.h"
#include "Shell/ShellFixture.h"

#include <QSignalSpy>

using namespace vell;
using namespace vell::test;

using OnboardingProgressTest = ShellFixture;

// Each phase is stored as done (the phase after sign-in for its user alone),
// the whole follows the two, and a reset takes every stored step back.
TEST_F(OnboardingProgressTest, PhasesAreStoredAndResetTogether)
{
    OnboardingProgress progress(*appSettings);
    QSignalSpy changes(&progress, &OnboardingProgress::changed);
    defaults->setValue(QStringLiteral("nativeOnboardingV5PreAuthCurrentPage"), 2);

    progress.completePreAuth();
    EXPECT_TRUE(progress.hasCompletedPreAuthOnboarding());
    EXPECT_FALSE(progress.hasCompletedOnboarding());
    EXPECT_TRUE(appSettings->onboarding().v5PreAuthCompleted());
    EXPECT_FALSE(defaults->hasStoredObject(QStringLiteral("nativeOnboardingV5PreAuthCurrentPage")));

    progress.completePostAuth(QStringLiteral("user-1"));
    EXPECT_TRUE(progress.hasCompletedOnboarding());
    EXPECT_TRUE(appSettings->onboarding().v5PostAuthCompleted(QStringLiteral("user-1")));
    EXPECT_FALSE(appSettings->onboarding().v5PostAuthCompleted(QStringLiteral("user-2")));
    EXPECT_TRUE(appSettings->onboarding().v4Completed());
    EXPECT_GE(changes.count(), 2);

    progress.reset(QStringLiteral("user-1"));
    EXPECT_FALSE(progress.hasCompletedPreAuthOnboarding());
    EXPECT_FALSE(progress.hasCompletedPostAuthOnboarding());
    EXPECT_FALSE(progress.hasCompletedOnboarding());
    EXPECT_FALSE(appSettings->onboarding().v5PreAuthCompleted());
    EXPECT_FALSE(appSettings->onboarding().v5PostAuthCompleted(QStringLiteral("user-1")));
    EXPECT_FALSE(appSettings->onboarding().v4Completed());
}

// Without a signed-in user the phase after sign-in is done for this run and
// the older flag is stored, but no user's own flag.
TEST_F(OnboardingProgressTest, APhaseAfterSignInWithoutAUserStoresNoUsersFlag)
{
    OnboardingProgress progress(*appSettings);
    progress.setPhases(true, false);
    progress.completePostAuth(std::nullopt);
    EXPECT_TRUE(progress.hasCompletedOnboarding());
    EXPECT_TRUE(appSettings->onboarding().v4Completed());
    EXPECT_FALSE(appSettings->onboarding().v5PostAuthCompleted(QString()));
}
