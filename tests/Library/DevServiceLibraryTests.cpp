#include "Client/APIClient.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

TEST(DevServiceLibrary, ServesTheDetailPageRoutes)
{
    DevService service;
    APIClient signIn(service.baseUrl());
    const auto account = service.seededAccount();
    const auto auth = awaitTask(signIn.login(account.email, account.password, std::nullopt));
    APIClient client(service.baseUrl(), QString::fromStdString(auth.accessToken));

    const auto recordings = awaitTask(client.listRecordings(0, 100, std::nullopt, std::nullopt, false));
    ASSERT_FALSE(recordings.empty());
    const QString id = QString::fromStdString(recordings.front().id);
    EXPECT_EQ(awaitTask(client.getRecording(id)).id, recordings.front().id);
    EXPECT_EQ(awaitTask(client.updateRecording(id, QStringLiteral("Renamed"), std::nullopt)).title,
        std::optional<std::string>("Renamed"));
    EXPECT_EQ(awaitTask(client.getRecording(id)).title, std::optional<std::string>("Renamed"));
    EXPECT_EQ(awaitTask(client.shareRecording(id)).url.toQUrl().scheme(), "https");
    EXPECT_EQ(awaitTask(client.exportRecording(id, QStringLiteral("markdown"), QStringLiteral("en"))), "# Renamed\n");
    EXPECT_EQ(awaitTask(client.generateSummaryAudio(id)).status, "succeeded");
    const auto detail = awaitTask(client.getRecording(id));
    ASSERT_TRUE(detail.summary && detail.summaryAudio);
    EXPECT_TRUE(awaitTask(client.downloadSummaryAudio(id)).startsWith("RIFF"));
    EXPECT_TRUE(awaitTask(client.listFolders()).empty());
}

} // namespace
