/*
 * Signs in to a seeded development service and runs the brain and review models against it, to
 * check that decisions change what the service returns later. The access token must be set on the
 * client before either model loads. Both models share that one client.
 */
#include "Brain/BrainViewModel.h"
#include "Brain/ReviewViewModel.h"
#include "Client/AccountClient.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

TEST(DevServiceBrain, TheBrainLoadsAndDecisionsStick)
{
    DevService service;
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const auto tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    client.setAccessToken(QString::fromStdString(tokens.accessToken));

    BrainViewModel model(&client);
    awaitTask(model.load());
    EXPECT_FALSE(model.errorMessage());
    ASSERT_TRUE(model.graph());
    EXPECT_EQ(model.selectedSpaceId(), "personal");
    ASSERT_TRUE(model.spaceHome());
    EXPECT_EQ(model.spaceReviewPacks().size(), 2u);
    EXPECT_EQ(model.entityGroups().size(), 3u);
    awaitTask(model.acceptReviewPack(QStringLiteral("pack-1")));
    EXPECT_EQ(model.spaceReviewPacks().size(), 1u);
    EXPECT_FALSE(model.spaceError());
    model.openEntity(QStringLiteral("person:ann"), QStringLiteral("Ann Lee"));
    // openEntity is not awaited like the other calls, so the page is polled for.
    ASSERT_TRUE(FakeService::waitUntil([&] { return model.entityPage().has_value(); }));
    EXPECT_FALSE(model.entityPage()->related.empty());

    ReviewViewModel review(&client);
    awaitTask(review.load());
    ASSERT_EQ(review.proposals().size(), 3u);
    // The second load asks the service again, so the drop from 3 to 2 proposals shows that the
    // rejection was stored there.
    awaitTask(review.reject(QStringLiteral("mem-2")));
    awaitTask(review.load());
    EXPECT_EQ(review.proposals().size(), 2u);
    EXPECT_FALSE(review.error());
}
