// Dictation with every real part: XTest holds the push-to-talk key on a
// private Xvfb, a spoken phrase plays into the test sound server's
// microphone from 0.3 s before the key goes down, the shared engine's lease
// carries it through the startup buffer to the fake provider, the
// development service mints the session and cleans the text up, and the
// paste lands in the text-field program.
#include "Audio/AudioEngineHost.h"
#include "Client/AccountClient.h"
#include "Core/AppSettings.h"
#include "Dictation/Engine/DesktopDictationPlatform.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Models/UpdateSettingsRequest.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/PulseDeviceBackend.h"
#include "Platform/X11DesktopSession.h"
#include "Platform/X11KeyMonitor.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/GrantedPermissionProbe.h"
#include "support/RealTimeWait.h"
#include "support/RecordingCrashBackend.h"
#include "support/TextFieldClient.h"
#include "support/TonePlayer.h"
#include "support/XvfbDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;
using State = DictationEngine::State;

namespace {

// 10 ms windows of 16 kHz 16-bit mono audio whose level is above the threshold.
std::vector<bool> voicedWindows(const QByteArray& pcm, double threshold = 0.02)
{
    constexpr qsizetype kWindow = 160;
    std::vector<bool> voiced;
    const qsizetype samples = pcm.size() / 2;
    for (qsizetype at = 0; at + kWindow <= samples; at += kWindow) {
        double sum = 0;
        for (qsizetype i = at; i < at + kWindow; ++i) {
            const auto low = std::uint8_t(pcm[2 * i]);
            const auto high = std::uint8_t(pcm[2 * i + 1]);
            const double x = double(std::int16_t(std::uint16_t(low | high << 8))) / 32768.0;
            sum += x * x;
        }
        voiced.push_back(std::sqrt(sum / double(kWindow)) > threshold);
    }
    return voiced;
}

// The desktop dictation's parts as the application makes them, on the test
// display and the shared sound server, with a client signed in to the
// service as its seeded account. The cues it plays are listed in `cues`.
struct DesktopDictationRig {
    DesktopDictationRig(DevService& service, const XvfbDisplay& display, const QString& folder)
        : client(service.baseUrl())
        , defaults(folder + QStringLiteral("/settings.ini"), { QStringLiteral("test") })
        , language(defaults, QStringLiteral("global"))
        , appSettings(defaults)
        , host(std::make_shared<PulseDeviceBackend>())
        , desktop(display.name())
        , accessibility(AtspiWorker::shared())
        , keys(display.name())
        , hotkeys(
              keys, [] { return true; }, Clock::system())
        , platform(parts(folder))
    {
        const auto account = service.seededAccount();
        const AuthResponse tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
        client.setAccessToken(QString::fromStdString(tokens.accessToken));
    }

    APIClient client;
    Defaults defaults;
    LanguageManager language;
    AppSettings appSettings;
    AudioEngineHost host;
    GrantedPermissionProbe permissions;
    X11DesktopSession desktop;
    AtspiAccessibilityReader accessibility;
    X11KeyMonitor keys;
    GlobalHotkeyManager hotkeys;
    QStringList cues;
    DesktopDictationPlatform platform;

private:
    DesktopDictationPlatform::Parts parts(const QString& folder)
    {
        DesktopDictationPlatform::Parts parts;
        parts.audio = &host;
        parts.permissions = &permissions;
        parts.desktop = &desktop;
        parts.accessibility = &accessibility;
        parts.playSound = [this](const QString& name) { cues << name; };
        parts.dataFolder = folder;
        return parts;
    }
};

} // namespace

TEST(DictationEndToEnd, HeldHotkeySpeechLandsCleanedInTheTextField)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE") || qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
        GTEST_SKIP() << "needs the test sound server and X (scripts/with-test-services)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString speech = TonePlayer::writeSpeechWav(dir.path(), QStringLiteral("Remind me to call Anna"));
    ASSERT_FALSE(speech.isEmpty());
    const double speechSeconds = TonePlayer::wavSeconds(speech);
    ASSERT_GT(speechSeconds, 0.5);

    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    TextFieldClient field;
    ASSERT_TRUE(field.start(display.name(), {}));
    field.focus();
    ASSERT_TRUE(field.waitUntilActive());

    auto crash = RecordingCrashBackend::install();
    DevService service;
    FakeRealtimeProvider& provider = service.realtime();
    provider.onAudio = nullptr; // no development lines while dictating
    provider.setKeepsAudio(true);
    const QString transcript = QStringLiteral("remind me to call anna");
    provider.setFinalizeTranscript(transcript);
    DesktopDictationRig rig(service, display, dir.path());
    DictationFileWriter writer;
    DictationHistoryStore history(writer, dir.path() + QStringLiteral("/history"));
    {
        DictationManager manager(rig.platform, rig.hotkeys, rig.appSettings, rig.language);
        manager.attachStores({ &history, nullptr, nullptr });
        manager.configure(
            rig.client, [] { return true; }, [] { return QString(); });
        ASSERT_TRUE(manager.isEnabled());
        ASSERT_TRUE(spinUntilTrue([&] { return rig.host.isPreWarmed() && rig.keys.isRunning(); }, 10000));
        // The prefetched session is ready before the key goes down.
        QTest::qWait(500);

        // Speech starts 0.3 s before the key.
        QProcess player;
        player.start(QStringLiteral("paplay"),
            { QStringLiteral("--device=") + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK"), speech });
        ASSERT_TRUE(player.waitForStarted());
        QTest::qWait(300);
        ASSERT_TRUE(display.key("Super_R", true));
        ASSERT_TRUE(spinUntilTrue([&] { return manager.state() == State::listening; }, 10000))
            << "state " << stateName(manager.state()).toStdString() << ", error "
            << manager.error().value_or(QString()).toStdString();
        ASSERT_TRUE(spinUntilTrue([&] { return player.state() == QProcess::NotRunning; }, 15000));
        QTest::qWait(400);
        ASSERT_TRUE(display.key("Super_R", false));

        EXPECT_TRUE(field.waitForText(
            [](const QString& text) { return text == QStringLiteral("Remind me to call anna."); }, 15000))
            << field.text().toStdString() << " / " << manager.error().value_or(QString()).toStdString();
        ASSERT_TRUE(spinUntilTrue([&] { return manager.state() == State::idle; }, 5000));
        EXPECT_FALSE(manager.error()) << manager.error().value_or(QString()).toStdString();
        EXPECT_EQ(rig.cues, (QStringList { QStringLiteral("Morse"), QStringLiteral("Pop") }));
        manager.disable();
    }

    ASSERT_EQ(history.entries().size(), 1U);
    EXPECT_EQ(history.entries().front().rawText, transcript.toStdString());
    EXPECT_EQ(history.entries().front().cleanedText, std::optional<std::string>("Remind me to call anna."));

    // The provider heard the onset in its first audio: the pre-roll held it.
    ASSERT_GE(provider.connections().size(), 1U);
    const auto& connection = provider.connections().back();
    const std::vector<bool> heard = voicedWindows(connection.audio());
    const auto onset = std::find(heard.begin(), heard.end(), true);
    ASSERT_NE(onset, heard.end());
    EXPECT_LT(std::distance(heard.begin(), onset), 50) << "speech began in the first half second";
    // And all of it, in order: as many voiced windows as the phrase has.
    const double voicedSeconds = double(std::count(heard.begin(), heard.end(), true)) / 100.0;
    EXPECT_GT(voicedSeconds, speechSeconds * 0.4);
    EXPECT_LT(double(heard.size()) / 100.0, speechSeconds + 3.0);
    // Signing out stopped the engine; the lease went back to it, so the next one is handed out.
    awaitTask(rig.host.preWarm());
    EXPECT_NO_THROW(awaitTask(rig.host.acquireLease()));
    awaitTask(rig.host.shutdown());
}

// The first press after the engine is made, before any pre-roll: the
// lease's capture starts at the press, and what is captured while the
// provider connects is sent once it is open, all before the release.
TEST(DictationEndToEnd, TheFirstPressAfterStartStreamsItsAudioFromThePress)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE") || qEnvironmentVariableIsEmpty("VELLDESK_TEST_X11"))
        GTEST_SKIP() << "needs the test sound server and X (scripts/with-test-services)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.startWindowManager());
    TextFieldClient field;
    ASSERT_TRUE(field.start(display.name(), {}));
    field.focus();
    ASSERT_TRUE(field.waitUntilActive());

    DevService service;
    FakeRealtimeProvider& provider = service.realtime();
    provider.setKeepsAudio(true);
    provider.setFinalizeTranscript(QStringLiteral("first words"));
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<qint64, qsizetype>> frames; // arrival (ms), bytes
    provider.onAudio = [&](int, const QByteArray& frame) { frames.emplace_back(clock.elapsed(), frame.size()); };
    DesktopDictationRig rig(service, display, dir.path());
    UpdateSettingsRequest update;
    update.dictationCleanupLevel = "none";
    awaitTask(rig.client.account().updateSettings(update));
    DictationFileWriter writer;
    DictationHistoryStore history(writer, dir.path() + QStringLiteral("/history"));
    DictationManager manager(rig.platform, rig.hotkeys, rig.appSettings, rig.language);
    manager.attachStores({ &history, nullptr, nullptr });
    manager.preferences().setCleanupLevel(QStringLiteral("none"));
    manager.configure(
        rig.client, [] { return true; }, [] { return QString(); });
    ASSERT_TRUE(spinUntilTrue([&] { return rig.keys.isRunning(); }, 10000));

    // At once, as a user who dictates the moment the application is up.
    constexpr qint64 kHoldMs = 600;
    ASSERT_TRUE(display.key("Super_R", true));
    const qint64 pressed = clock.elapsed();
    spinUntilTrue([] { return false; }, int(kHoldMs));
    const qint64 released = clock.elapsed();
    ASSERT_TRUE(display.key("Super_R", false));
    ASSERT_TRUE(spinUntilTrue([&] { return manager.state() == State::idle; }, 15000));
    manager.disable();

    ASSERT_FALSE(frames.empty()) << "no audio reached the provider";
    EXPECT_LT(frames.front().first, released)
        << "first audio " << frames.front().first - pressed << " ms after the press";
    // 16 kHz 16-bit mono. The whole hold reached the provider, and most of
    // it while the key was still down, not in one chunk after the release.
    qsizetype bytes = 0;
    qsizetype whileHeld = 0;
    for (const auto& [arrival, size] : frames) {
        bytes += size;
        if (arrival < released)
            whileHeld += size;
    }
    const double seconds = double(bytes) / 32000.0;
    const double heldSeconds = double(whileHeld) / 32000.0;
    // A source may take a moment to give its first audio after the engine
    // opens it (about 0.2 s on PipeWire), hence the margin.
    EXPECT_GE(seconds, double(kHoldMs - 200) / 1000.0) << seconds << " s of audio for a " << kHoldMs << " ms hold";
    EXPECT_GT(heldSeconds, 0.25) << heldSeconds << " s sent while the key was held";
    awaitTask(rig.host.shutdown());
}
