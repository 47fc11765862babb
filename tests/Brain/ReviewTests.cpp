/*
 * Tests the review queue from its widgets down to the requests it sends, with a fake service
 * scripted per test. Proposals load into cards, and accepting or rejecting one removes its card
 * once the service agrees. When no card is left, the stack turns to an empty page whose title
 * tells a finished queue from a failed load.
 */
#include "Brain/BrainTestSupport.h"
#include "Brain/ReviewView.h"
#include "Client/APIClient.h"
#include "Foundation/Text/LanguageManager.h"
#include "UI/EmptyStateView.h"
#include "support/AwaitTask.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {
class ReviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        client = std::make_unique<APIClient>(fake.baseUrl(), QStringLiteral("token"));
    }
    // Comes before the client so that it is destroyed after it.
    FakeService fake;
    std::unique_ptr<APIClient> client;
};
} // namespace

TEST_F(ReviewTest, CardsDecisionsAndTheEmptyState)
{
    answer(fake, "GET", "/api/memory/proposals", 200,
        QByteArray(R"({"proposals":[)") + proposalJson("m1", "high", 0.125) + "," + proposalJson("m2")
            + R"(],"pending_count":120})");
    auto gate = std::make_shared<FakeGate>();
    answer(fake, "POST", "/api/memory/proposals/m1/accept", FakeResponse::json(200, proposalJson("m1")).after(gate));
    answer(fake, "POST", "/api/memory/proposals/m2/reject", 500, R"({"detail":"x"})");
    ReviewView view(client.get());
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return !view.model().loading(); }));
    // The total comes from the service's pending_count, not from the two proposals in the reply.
    EXPECT_EQ(view.model().pendingCount(), 120);
    auto* first = view.findChild<QWidget*>(QStringLiteral("review-card-m1"));
    ASSERT_TRUE(first);
    // 0.125 is 12.5 percent, which is shown rounded up to 13.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("review-confidence"))->text(), "· 13%");

    view.findChild<QPushButton*>(QStringLiteral("review-accept-m1"))->click();
    view.findChild<QPushButton*>(QStringLiteral("review-accept-m1"))->click();
    // Two requests are the load and one accept. The gate still holds the accept reply, so the
    // button must be disabled at this point.
    ASSERT_TRUE(fake.waitForRequests(2));
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("review-accept-m1"))->isEnabled());
    gate->open();
    ASSERT_TRUE(FakeService::waitUntil([&] { return view.model().actingIds().empty(); }));
    EXPECT_EQ(fake.requests("POST", "/api/memory/proposals/m1/accept").size(), 1);
    // One accepted proposal takes the total from 120 to 119.
    EXPECT_EQ(view.model().pendingCount(), 119);
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("review-card-m1")));

    // Awaiting this does not throw although the service answers 500: the model keeps the failure
    // and the view shows it as text.
    awaitTask(view.model().reject(QStringLiteral("m2")));
    EXPECT_EQ(fake.requests("POST", "/api/memory/proposals/m2/reject")[0].body, "{}");
    EXPECT_EQ(
        view.findChild<QLabel*>(QStringLiteral("review-error"))->text(), "That action didn't go through. Try again.");
    answer(fake, "POST", "/api/memory/proposals/m2/reject", 200, proposalJson("m2"));
    awaitTask(view.model().reject(QStringLiteral("m2")));
    auto* empty = view.findChild<EmptyStateView*>(QStringLiteral("review-empty"));
    // Comparing with the current page proves that the empty state is visible, since findChild also
    // finds pages the stack is hiding.
    EXPECT_EQ(view.findChild<QStackedWidget*>()->currentWidget(), empty);
    EXPECT_EQ(empty->title(), "All caught up");
}

TEST_F(ReviewTest, AFailedLoadWithNothingShownIsNotAllCaughtUp)
{
    answer(fake, "GET", "/api/memory/proposals", 503, R"({"detail":"down"})");
    ReviewView view(client.get());
    view.show();
    ASSERT_TRUE(FakeService::waitUntil([&] { return !view.model().loading(); }));
    // The same empty widget serves both cases, so the model's error has to decide its title;
    // otherwise a service that is down would read as a finished queue.
    EXPECT_EQ(view.model().error(), ReviewViewModel::ReviewError::load);
    auto* empty = view.findChild<EmptyStateView*>(QStringLiteral("review-empty"));
    EXPECT_EQ(empty->title(), "Couldn't load the review queue. Try again.");
}
