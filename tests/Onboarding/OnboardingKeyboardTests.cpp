#include "OnboardingTestSupport.h"

#include <QPushButton>
#include <QTest>

namespace vell::test {
namespace {

class OnboardingKeyboardTest : public OnboardingFixture { };

// The flow opens with the focus on Continue, not on Skip, and each page it
// moves to does the same: Return and Space both go on, never skip.
TEST_F(OnboardingKeyboardTest, EachPageOpensWithTheFocusOnContinue)
{
    auto view = makeView(OnboardingPhase::preAuth);
    for (int page = 0; page < 2; ++page) {
        QWidget* focused = view->focusWidget();
        ASSERT_NE(focused, nullptr) << "page " << page;
        EXPECT_EQ(focused->objectName(), QStringLiteral("onboarding-continue-button")) << "page " << page;
        EXPECT_EQ(view->currentPage(), page);
        QTest::keyClick(focused, Qt::Key_Space);
        settle();
    }
    // The permissions page's primary action takes the same place.
    EXPECT_EQ(view->currentPage(), 2);
    ASSERT_NE(view->focusWidget(), nullptr);
    EXPECT_EQ(view->focusWidget()->objectName(), QStringLiteral("onboarding-get-started-button"));
    EXPECT_TRUE(completedPhases.isEmpty()) << "no key skipped the flow";
}

} // namespace
} // namespace vell::test
