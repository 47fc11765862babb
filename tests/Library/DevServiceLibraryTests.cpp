/*
 * Drives the client classes and two view models against a running DevService, so that what the
 * client asks and what the development service answers are checked against each other. Both tests
 * start a service of their own, sign in with its seeded account through a client without a token,
 * and build a second client from the access token they get. The first walks through the recording
 * routes one after another; the second covers search and summary generation, with a virtual clock
 * in place of real waiting between polls.
 */
#include "Client/AccountClient.h"
#include "Client/RecordingsClient.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/VirtualClock.h"
#include "Library/RecordingDetailViewModel.h"
#include "Library/SearchViewModel.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/HeldRecordingBackups.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

TEST(DevServiceLibrary, ServesTheDetailPageRoutes)
{
    DevService service;
    APIClient signIn(service.baseUrl());
    const auto account = service.seededAccount();
    const auto auth = awaitTask(signIn.account().login(account.email, account.password, std::nullopt));
    APIClient client(service.baseUrl(), QString::fromStdString(auth.accessToken));

    const auto recordings = awaitTask(client.recordings().listRecordings(0, 100, std::nullopt, std::nullopt, false));
    ASSERT_FALSE(recordings.empty());
    const QString id = QString::fromStdString(recordings.front().id);
    EXPECT_EQ(awaitTask(client.recordings().getRecording(id)).id, recordings.front().id);
    // The new title must be stored and not just echoed: the next read and the markdown export, "#
    // Renamed", both rest on this step.
    EXPECT_EQ(awaitTask(client.recordings().updateRecording(id, QStringLiteral("Renamed"), std::nullopt)).title,
        std::optional<std::string>("Renamed"));
    EXPECT_EQ(awaitTask(client.recordings().getRecording(id)).title, std::optional<std::string>("Renamed"));
    EXPECT_EQ(awaitTask(client.recordings().shareRecording(id)).url.toQUrl().scheme(), "https");
    EXPECT_EQ(awaitTask(client.recordings().exportRecording(id, QStringLiteral("markdown"), QStringLiteral("en"))),
        "# Renamed\n");
    EXPECT_EQ(awaitTask(client.recordings().generateSummaryAudio(id)).status, "succeeded");
    // Read again after the audio was made, since the detail fetched earlier could not show it.
    // Both fields are optional and must be present before the download is tried.
    const auto detail = awaitTask(client.recordings().getRecording(id));
    ASSERT_TRUE(detail.summary && detail.summaryAudio);
    // WAV data starts with the bytes "RIFF".
    EXPECT_TRUE(awaitTask(client.recordings().downloadSummaryAudio(id)).startsWith("RIFF"));
    EXPECT_TRUE(awaitTask(client.recordings().listFolders()).empty());
}

// What scripts/run offers against the development service: the search page
// and the detail page's "Generate Summary", through their view models.
TEST(DevServiceLibrary, SearchesAndGeneratesASummary)
{
    using namespace std::chrono_literals;
    DevService service;
    APIClient signIn(service.baseUrl());
    const auto account = service.seededAccount();
    const auto auth = awaitTask(signIn.account().login(account.email, account.password, std::nullopt));
    APIClient client(service.baseUrl(), QString::fromStdString(auth.accessToken));
    const auto recordings = awaitTask(client.recordings().listRecordings(0, 100, std::nullopt, std::nullopt, false));
    // Gives an empty string when no title matches, so a caller has to check before using it as an
    // id. It searches the list fetched above, not the service.
    const auto named = [&recordings](const char* title) {
        for (const auto& recording : recordings)
            if (recording.title == std::optional<std::string>(title))
                return QString::fromStdString(recording.id);
        return QString();
    };
    const QString planning = named("Weekly planning");
    ASSERT_FALSE(planning.isEmpty());

    SearchViewModel search;
    // Outer spaces and capitals must not matter: this still finds "Weekly planning".
    search.setQuery(QStringLiteral("  PLANNING "));
    awaitTask(search.search(&client));
    ASSERT_FALSE(search.error()) << search.error()->toStdString();
    ASSERT_EQ(search.results().size(), 1u);
    EXPECT_EQ(search.results()[0].recordingId, planning.toStdString());
    EXPECT_EQ(search.results()[0].content, "Weekly planning");
    EXPECT_EQ(search.totalResults(), 1);
    // This scope fills unifiedResults and leaves results empty, the reverse of the search before
    // it.
    search.setScope(SearchScope::everything);
    search.setQuery(QStringLiteral("e")); // in every seeded title
    awaitTask(search.search(&client));
    EXPECT_EQ(search.unifiedResults().size(), 3u);
    EXPECT_TRUE(search.results().empty());
    EXPECT_EQ(search.unifiedResults()[0].parentId, planning.toStdString()) << "newest first";

    // The detail model waits between polls on this clock, so time passes only when the test
    // advances it.
    VirtualClock clock;
    test::HeldRecordingBackups noBackups;
    RecordingDetailViewModel detail(std::nullopt, {}, clock, noBackups);
    awaitTask(detail.loadRecording(planning, &client, {}, false));
    ASSERT_TRUE(detail.recordingDetail());
    // No summary yet, so the one seen at the end can only come from the job started below.
    EXPECT_FALSE(detail.recordingDetail()->summary);
    // Not awaited here, because the job can't finish until the loop has moved the clock on.
    auto job = detail.generateSummary(planning, &client);
    // Queued when asked, running at the first poll, done at the second.
    for (const char* status : { "queued", "running", "succeeded" }) {
        SCOPED_TRACE(status);
        // Waits for the status and also for one pending timer, because advancing the clock before
        // the job has begun its wait would wake nothing. Once "succeeded" is shown no timer is
        // expected. The clock is therefore advanced twice, after "queued" and after "running", 4
        // seconds in all.
        ASSERT_TRUE(FakeService::waitUntil([&] {
            const auto& shown = detail.recordingDetail();
            return shown && shown->summaryGeneration && shown->summaryGeneration->status == status
                && (std::string_view(status) == "succeeded" || clock.pendingCount() == 1);
        })) << detail.error().value_or(QStringLiteral("no error")).toStdString();
        if (std::string_view(status) != "succeeded")
            clock.advance(2s);
    }
    awaitTask(std::move(job));
    ASSERT_TRUE(detail.recordingDetail()->summary);
    EXPECT_EQ(detail.recordingDetail()->summary->summary,
        std::optional<std::string>("A short summary of \"Weekly planning\"."));
    EXPECT_FALSE(detail.generatingSummaryRecordingId());
    EXPECT_FALSE(detail.error());

    // The summary is searched too; the trash is not.
    search.setScope(SearchScope::recordings);
    // The phrase is in the generated text and not in the title. The hit's segment id is the
    // recording's id with "-summary" added.
    search.setQuery(QStringLiteral("short summary"));
    awaitTask(search.search(&client));
    ASSERT_EQ(search.results().size(), 1u);
    EXPECT_EQ(search.results()[0].segmentId, planning.toStdString() + "-summary");
    awaitTask(client.recordings().deleteRecording(planning, false));
    // The query is still set from before, so the deletion alone accounts for the empty result,
    // which is no error.
    awaitTask(search.search(&client));
    EXPECT_TRUE(search.results().empty());
    EXPECT_FALSE(search.error());

    // Refusals: a recording still processing, a blank or unbounded query, no sign-in.
    // The status of a refused request; -1 when the client itself gave up
    // (unauthorized), 0 when nothing was refused.
    const auto refusal = [](auto task) {
        // Only an APIError is turned into a number; another exception passes through and fails the
        // test.
        try {
            awaitTask(std::move(task));
        } catch (const APIError& error) {
            return error.kind() == APIErrorKind::unauthorized ? -1 : error.statusCode();
        }
        return 0;
    };
    EXPECT_EQ(refusal(client.recordings().startSummaryGeneration(named("Customer call"))), 409);
    EXPECT_EQ(refusal(client.recordings().search(QStringLiteral(" "), 20, 0)), 422);
    // The query is fine here, so the refusal is due to the limit of 1000.
    EXPECT_EQ(refusal(client.recordings().search(QStringLiteral("call"), 1000, 0)), 422);
    // Built without a token, which gives the -1 case.
    APIClient signedOut(service.baseUrl());
    EXPECT_EQ(refusal(signedOut.recordings().searchAll(QStringLiteral("call"), 20)), -1);
}

} // namespace
