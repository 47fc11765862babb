#include "Client/APIClient.h"
#include "Foundation/Async/VirtualClock.h"
#include "Library/RecordingDetailViewModel.h"
#include "Platform/PulseSummaryAudioPlayer.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/HeldRecordingBackups.h"
#include "support/MonitorRecorder.h"
#include "support/SoundServer.h"
#include "support/ToneWav.h"

#include <QCoroSignal>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using namespace std::chrono_literals;

namespace {

void spinFor(std::chrono::milliseconds wait)
{
    FakeService::waitUntil([] { return false; }, static_cast<int>(wait.count()));
}

TEST(SummaryAudioPlayer, PlaysAWavIntoTheDefaultOutputAndReportsItsEnd)
{
    MonitorRecorder monitor;
    ASSERT_TRUE(monitor.started());
    spinFor(300ms);
    auto player = awaitTask(PulseSummaryAudioPlayer::load(toneWav(1.0, 0.5)));
    ASSERT_TRUE(player);
    EXPECT_NEAR(player->duration(), 1.0, 0.05);
    EXPECT_TRUE(player->prepareToPlay());
    bool ended = false;
    QObject::connect(player.get(), &PulseSummaryAudioPlayer::finished, [&ended] { ended = true; });
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(FakeService::waitUntil([&] { return ended; }, 6000));
    // The recorder reaches its file a little after the sound server hears the
    // tone, later still on a loaded machine: wait for what was heard to arrive.
    EXPECT_TRUE(FakeService::waitUntil([&] { return monitor.heardSeconds() > 0.6; }, 4000)) << monitor.heardSeconds();
    EXPECT_FALSE(player->isPlaying());
}

TEST(SummaryAudioPlayer, AStopSilencesAtOnceAndAPlayAfterItStartsAgainFromTheBeginning)
{
    MonitorRecorder monitor;
    ASSERT_TRUE(monitor.started());
    spinFor(300ms);
    auto player = awaitTask(PulseSummaryAudioPlayer::load(toneWav(1.0, 0.5, 24000)));
    int ended = 0;
    QObject::connect(player.get(), &PulseSummaryAudioPlayer::finished, [&ended] { ++ended; });
    ASSERT_TRUE(player->play());
    ASSERT_TRUE(FakeService::waitUntil([&] { return monitor.heardSeconds() > 0.3; }, 4000)) << monitor.heardSeconds();
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    // What the server held when it was stopped still reaches the recorder's
    // file: let it settle, then nothing more may arrive.
    spinFor(500ms);
    const double stoppedAt = monitor.heardSeconds();
    spinFor(500ms);
    EXPECT_NEAR(monitor.heardSeconds(), stoppedAt, 0.03);
    EXPECT_LT(stoppedAt, 0.8);
    EXPECT_EQ(ended, 0);

    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(FakeService::waitUntil([&] { return ended == 1; }, 6000));
    EXPECT_TRUE(FakeService::waitUntil([&] { return monitor.heardSeconds() > stoppedAt + 0.7; }, 4000))
        << monitor.heardSeconds() << " after " << stoppedAt;
    EXPECT_FALSE(player->isPlaying());
}

// Players let go of at every stage of a play, the end's drain included, never
// hear from the sound server again (the process would end if they did).
TEST(SummaryAudioPlayer, PlayersDestroyedWhilePlayingOrDrainingHearNothingMore)
{
    for (const auto wait : { 0ms, 20ms, 60ms, 120ms, 200ms, 400ms }) {
        bool ended = false;
        {
            auto player = awaitTask(PulseSummaryAudioPlayer::load(toneWav(0.15, 0.5)));
            QObject::connect(player.get(), &PulseSummaryAudioPlayer::finished, [&ended] { ended = true; });
            ASSERT_TRUE(player->play());
            spinFor(wait);
        }
        const bool endedBefore = ended;
        spinFor(300ms);
        EXPECT_EQ(ended, endedBefore) << wait.count();
    }
    // A clip shorter than the server's buffer, whose end is asked for before
    // it starts, is still heard to its end.
    auto player = awaitTask(PulseSummaryAudioPlayer::load(toneWav(0.15, 0.5)));
    bool ended = false;
    QObject::connect(player.get(), &PulseSummaryAudioPlayer::finished, [&ended] { ended = true; });
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(FakeService::waitUntil([&] { return ended; }, 4000));
}

TEST(SummaryAudioPlayer, BytesThatAreNoAudioFailToLoad)
{
    for (const QByteArray& bytes : { QByteArray(), QByteArray("not audio at all, just text", 27) })
        EXPECT_ANY_THROW(awaitTask(PulseSummaryAudioPlayer::load(bytes))) << bytes.size();
}

TEST(SummaryAudioPlayer, TheDetailPlaysADownloadedWavThroughTheDefaultPlayer)
{
    FakeService fake;
    APIClient client(fake.baseUrl(), QStringLiteral("token"));
    fake.on("GET", "/api/recordings/r1")
        .reply(200, R"({"id":"r1","title":"T","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z"})");
    fake.on("GET", "/api/recordings/r1/summary/audio/file")
        .reply(FakeResponse::text(200, toneWav(0.8, 0.5), "audio/wav"));
    VirtualClock clock;
    test::HeldRecordingBackups noBackups;
    RecordingDetailViewModel model(std::nullopt, makeDefaultSummaryAudioPlayer(), clock, noBackups);
    awaitTask(model.loadRecording("r1", &client, {}, false));

    MonitorRecorder monitor;
    ASSERT_TRUE(monitor.started());
    spinFor(300ms);
    awaitTask(model.downloadAndPlaySummaryAudio("r1", &client));
    EXPECT_FALSE(model.error()) << model.error().value_or(QString()).toStdString();
    EXPECT_EQ(model.playingSummaryAudioRecordingId(), QStringLiteral("r1"));
    EXPECT_TRUE(FakeService::waitUntil([&] { return monitor.heardSeconds() > 0.45; }, 5000)) << monitor.heardSeconds();
    // The watcher ends the playback a quarter second after the audio's length.
    clock.advance(1000ms);
    EXPECT_TRUE(model.playingSummaryAudioRecordingId());
    clock.advance(60ms);
    EXPECT_FALSE(model.playingSummaryAudioRecordingId());
}

} // namespace
