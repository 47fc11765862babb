/*
 * Loads an item panel from a fake service, plays its summary audio and checks two separate things:
 * that sound reaches the default output, and that the panel's playing state ends with the virtual
 * clock. The monitor listens in real time, while the panel counts in virtual time.
 */
#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Text/LanguageManager.h"
#include "Inbox/InboxItemDetail.h"
#include "Inbox/InboxTestSupport.h"
#include "support/AwaitTask.h"
#include "support/MonitorRecorder.h"
#include "support/ToneWav.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

// The item's summary audio, downloaded and played through the application's
// player into the test sound server's default output.
TEST(InboxPlayback, TheItemPanelPlaysItsSummaryAudioIntoTheDefaultOutput)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    FakeService fake;
    APIClient client(fake.baseUrl(), QStringLiteral("token"));
    fake.on("GET", QStringLiteral("/api/items/i1"))
        .reply(200,
            itemJson("i1", "ready", R"(,"summary":{"summary":"S"},"summary_audio":)" + summaryAudioJson("succeeded")));
    fake.on("GET", QStringLiteral("/api/items/i1/summary/audio/file"))
        .reply(FakeResponse::text(200, toneWav(0.8, 0.5), "audio/wav"));
    VirtualClock clock;
    InboxItemDetail::Services services;
    services.client = &client;
    services.clock = &clock;
    InboxItemDetail panel(QStringLiteral("i1"), std::move(services));
    awaitTask(panel.loadAndPoll({}));

    MonitorRecorder monitor;
    ASSERT_TRUE(monitor.started());
    // The predicate never holds, so this waits out its whole limit and gives the monitor time to
    // listen before the sound starts.
    FakeService::waitUntil([] { return false; }, 300);
    awaitTask(panel.playOrStopSummaryAudio());
    EXPECT_FALSE(panel.errorMessage()) << panel.errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(panel.isPlayingSummaryAudio());
    EXPECT_TRUE(FakeService::waitUntil([&] { return monitor.heardSeconds() > 0.45; }, 5000)) << monitor.heardSeconds();
    // Hearing the tone does not end playback: after 1000 ms of virtual time the panel still plays,
    // and at 1060 ms it has stopped and let its player go.
    clock.advance(1000ms);
    EXPECT_TRUE(panel.isPlayingSummaryAudio());
    clock.advance(60ms);
    EXPECT_FALSE(panel.isPlayingSummaryAudio());
    EXPECT_FALSE(panel.hasPlayer());
}
