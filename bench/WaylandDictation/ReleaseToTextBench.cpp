// Release to text into a native Wayland window: the real executable in the
// session of the headless compositor scripts/with-test-compositor started
// (sway, KWin or mutter; inside scripts/with-test-services), the key let go
// as that desktop hears it, the development service's provider answering the
// end of the audio at once, the text landing in the tests' text-field program
// as a native Wayland client (read from its own report of its text). Beside
// it, in the same run and into the same field, a bare paste of the same text.
//  - sway: the hotkey is the compositor's key binding, `velldesk --dictation
//    press` and then `release`, started as sway's binding starts them (their
//    start is on the road); the bare paste is wtype's Ctrl+V of wl-copy's
//    clipboard (wtype's start included).
//  - KWin: the desktop portal's shortcut, Super+F9, held and let go through
//    KWin's own input; the bare paste is a Ctrl+V through a RemoteDesktop
//    portal session of the benchmark's own, of wl-copy's clipboard.
//  - mutter: GNOME runs a custom shortcut's command on the press only, so
//    the hold is two `velldesk --dictation toggle`, the second one the
//    release; GNOME's question is answered for the benchmark's own portal
//    session and for the application's (at its first paste, before the
//    rounds). The bare paste is a Ctrl+V through the benchmark's portal
//    session, of X's clipboard, which mutter hands to native windows (given
//    a moment, not timed).
// The figure is the whole wait from the release to the text in the field
// (p50, and p90 as a counter) beside the bare paste's. Where the whole goes,
// round by round (medians, as counters): the key's way to the engine (from
// the release to the engine's stop, as its log stamps it), the tail of audio
// the engine records by design, the provider's finish (from its Finalize to
// the close, the session's drain with it), the paste (from the engine's start
// of insertion, as its log stamps it, to the text in the field), and our own
// part: the whole less the tail, the finish and the paste. The log's stamps
// are the wall clock's to the millisecond. Clean-up is off, so no service
// call lies on the road.
#include "Client/AccountClient.h"
#include "ComposedApp/AppDriver.h"
#include "Dictation/Engine/DictationManager.h"
#include "Models/UpdateSettingsRequest.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/X11DesktopSession.h"
#include "WaylandSession/WaylandSessionSupport.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/CompositorKeys.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/GnomeConsent.h"
#include "support/NativeTextField.h"
#include "support/ProviderFinish.h"
#include "support/RealTimeWait.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using vell::bench::Better;
using vell::test::FakeService;

constexpr int kRounds = 10;
// X keycodes of the "us" map, as scripts/test-compositor-input takes them.
constexpr int kSuperL = 133;
constexpr int kF9 = 75;

enum class Desktop { sway, kwin, mutter };

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void pause(int milliseconds)
{
    FakeService::waitUntil([] { return false; }, milliseconds);
}

// When the first line of the application's log from `from` on that holds
// `text` was written, on this process's steady clock.
std::optional<Clock::time_point> loggedAt(const QByteArray& log, qsizetype from, const QByteArray& text)
{
    const qsizetype at = log.indexOf(text, from);
    if (at < 0)
        return std::nullopt;
    const qsizetype line = log.lastIndexOf('\n', at) + 1;
    const QDateTime stamp
        = QDateTime::fromString(QString::fromLatin1(log.mid(line, 23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (!stamp.isValid())
        return std::nullopt;
    const auto wallNow = std::chrono::system_clock::now();
    const auto steadyNow = Clock::now();
    const auto written = std::chrono::system_clock::time_point(std::chrono::milliseconds(stamp.toMSecsSinceEpoch()));
    return steadyNow - std::chrono::duration_cast<Clock::duration>(wallNow - written);
}

// One dictation's whole wait and its parts, in milliseconds.
struct Round {
    double total = 0;
    double keyToEngine = 0;
    double providerFinish = 0;
    double paste = 0;
};

// The application signed in and running in the compositor's session, the
// native field in front, and what the bare paste needs.
class Rig {
public:
    Desktop desktop = Desktop::sway;
    std::string failure;
    // The tail the engine records after the release, at the input's rate.
    double tailMs = 0;

    bool start(const QString& transcript)
    {
        const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
        if (!qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE")
            || (compositor != "sway" && compositor != "kwin" && compositor != "mutter"))
            return fail("no headless compositor (run under scripts/with-test-compositor sway|kwin|mutter)");
        desktop = compositor == "sway" ? Desktop::sway : compositor == "kwin" ? Desktop::kwin : Desktop::mutter;
        if (!vell::test::AppDriver::servicesAvailable())
            return fail("no accessibility bus or X display (run under scripts/with-test-services)");
        if (desktop != Desktop::sway && qgetenv("VELLDESK_TEST_PORTAL") != "running")
            return fail("no desktop portal: " + qgetenv("VELLDESK_TEST_PORTAL").toStdString());
        if (!m_home.isValid())
            return fail("no temporary folder");
        try {
            vell::APIClient client(m_service.baseUrl());
            const auto account = m_service.seededAccount();
            const auto tokens
                = vell::test::awaitTask(client.account().login(account.email, account.password, std::nullopt));
            client.setAccessToken(QString::fromStdString(tokens.accessToken));
            vell::UpdateSettingsRequest update;
            update.dictationCleanupLevel = "none";
            vell::test::awaitTask(client.account().updateSettings(update));
        } catch (const std::exception&) {
            return fail("sign-in at the development service failed");
        }
        m_service.realtime().onAudio = nullptr;
        m_service.realtime().setFinalizeTranscript(transcript);
        m_env = vell::test::waylandSessionLaunch(m_home.path(), m_service);
        // Only the lines the rounds read (the engine's stamps, the input's
        // rate, the portal's binding), unless VELLDESK_BENCH_LOGS asks for
        // all the application's events.
        m_env.insert(QStringLiteral("QT_LOGGING_RULES"),
            qEnvironmentVariableIsSet("VELLDESK_BENCH_LOGS")
                ? QStringLiteral("is.dumari.velldesk*.info=true")
                : QStringLiteral(
                    "is.dumari.velldesk*.info=false;is.dumari.velldesk.dictation.info=true;"
                    "is.dumari.velldesk.kit.audioEngineHost.info=true;is.dumari.velldesk.kit.portal.info=true"));
        if (desktop != Desktop::sway) {
            QString error;
            if (!m_keys.start(&error))
                return fail("no keys through the compositor: " + error.toStdString());
            if (!prepareBareKeyboard())
                return false;
        }
        if (!m_app.start(m_env))
            return fail("velldesk did not start");
        // A guard, not the start's time: mutter's software rendering is slow.
        if (!m_app.waitFor("sidebar-history", 90000))
            return fail("the main window never showed");
        if (desktop == Desktop::kwin
            && !FakeService::waitUntil(
                [&] { return m_app.output().contains("Push-to-talk bound through the portal"); }, 15000))
            return fail("the portal's shortcut was not bound");
        if (!m_field.start({ QStringLiteral("--kind"), QStringLiteral("line") }))
            return fail("the native text field never became active");
        // The microphone warms up and the dictation session is fetched ahead of the key.
        pause(3000);
        static const QRegularExpression native(QStringLiteral("native ([0-9.]+)Hz"));
        const auto rate = native.match(QString::fromUtf8(m_app.output()));
        if (!rate.hasMatch())
            return fail("the audio engine did not say its input's rate");
        tailMs = double(vell::dictationTailWait(vell::DictationManager::kTailFrames, rate.captured(1).toDouble()));
        return true;
    }

    // One dictation from the press to the text in the field. `beforeWaiting`,
    // if given, runs just after the release.
    std::optional<Round> dictate(const QString& expected, const std::function<void()>& beforeWaiting = {})
    {
        const QString before = m_field.text();
        const qsizetype from = m_app.output().size();
        if (!key(true))
            return giveUp("the key could not be pressed");
        if (!FakeService::waitUntil(
                [&] { return m_app.output().indexOf("DictationSession audio.first_chunk_sent", from) >= 0; }, 10000))
            return giveUp("the dictation did not start");
        pause(500);
        vell::bench::ProviderFinish finish(m_service.realtime());
        const auto released = Clock::now();
        if (!key(false))
            return giveUp("the key could not be let go");
        if (beforeWaiting)
            beforeWaiting();
        const auto finalize = finish.waitForFinalize();
        if (!finalize)
            return giveUp("no provider connection was finalized");
        const auto closed = finish.waitForClose();
        const auto shown = vell::test::spinUntilTrue(
            [&] {
                const QString now = m_field.text();
                return now.size() > before.size() && now.endsWith(expected);
            },
            20000);
        if (!closed)
            return giveUp("the dictation's provider connection was not closed");
        if (!shown)
            return giveUp("the dictated text did not reach the field: \"" + m_field.text().toStdString() + '"');
        if (!FakeService::waitUntil([&] { return m_app.output().indexOf("DictationSession end", from) >= 0; }, 5000))
            return giveUp("the dictation did not end");
        if (!commandsSucceeded())
            return giveUp("a dictation command failed");
        const auto stopped = loggedAt(m_app.output(), from, "DictationSession finalizing.start");
        const auto inserting = loggedAt(m_app.output(), from, "DictationSession insertion.start");
        if (!stopped || !inserting)
            return giveUp("the engine's log has no stop or insertion");
        Round round;
        round.total = millisecondsBetween(released, *shown);
        round.keyToEngine = millisecondsBetween(released, *stopped);
        round.providerFinish = millisecondsBetween(*finalize, *closed);
        round.paste = millisecondsBetween(*inserting, *shown);
        return round;
    }

    // The same text by a bare paste into the field; none when it did not land.
    std::optional<double> barePaste(const QString& text)
    {
        if (!takeClipboard(text))
            return giveUp("the reference text could not go on the clipboard");
        const QString before = m_field.text();
        const auto start = Clock::now();
        const bool sent = desktop == Desktop::sway
            ? QProcess::execute(QStringLiteral("wtype"),
                  { QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-k"), QStringLiteral("v"),
                      QStringLiteral("-m"), QStringLiteral("ctrl") })
                == 0
            : vell::test::awaitTask(
                m_keyboard->pressChord({ vell::PortalRemoteKeyboard::kLeftControl, vell::PortalRemoteKeyboard::kV }));
        const auto shown = sent ? vell::test::spinUntilTrue(
                               [&] {
                                   const QString now = m_field.text();
                                   return now.size() > before.size() && now.endsWith(text);
                               },
                               5000)
                                : std::nullopt;
        if (!shown)
            return giveUp("the bare paste did not reach the field");
        return millisecondsBetween(start, *shown);
    }

    // GNOME asks whether to allow the application's paste at its first one
    // into a native window: answered as a user would.
    void allowTheApplicationsPaste()
    {
        if (desktop != Desktop::mutter)
            return;
        if (FakeService::waitUntil(
                [&] { return m_app.output().contains("Asking the desktop for a remote keyboard to paste with"); },
                20000))
            allowRemoteInteraction();
    }

private:
    bool fail(std::string why)
    {
        failure = std::move(why);
        return false;
    }
    std::nullopt_t giveUp(std::string why)
    {
        failure = std::move(why);
        return std::nullopt;
    }

    // The benchmark's own portal session for the bare paste.
    bool prepareBareKeyboard()
    {
        m_keyboard = std::make_unique<vell::PortalRemoteKeyboard>(QDBusConnection::sessionBus());
        m_preparing = [](vell::PortalRemoteKeyboard* keyboard, bool* ready, bool* done) -> QCoro::Task<void> {
            *ready = co_await keyboard->prepare();
            *done = true;
        }(m_keyboard.get(), &m_keyboardReady, &m_keyboardAnswered);
        if (desktop == Desktop::mutter && !allowRemoteInteraction())
            return fail("GNOME's question could not be answered");
        if (!FakeService::waitUntil([&] { return m_keyboardAnswered; }, 30000) || !m_keyboardReady)
            return fail("the desktop gave the benchmark no remote keyboard");
        if (desktop == Desktop::mutter)
            m_xClipboard = std::make_unique<vell::X11DesktopSession>();
        // The first keys of a new remote keyboard may be lost: its first paste is not timed.
        return true;
    }

    bool allowRemoteInteraction()
    {
        return vell::bench::allowRemoteInteraction(
            [&](int keycode, bool press) { return m_keys.key(keycode, press); }, pause);
    }

    bool takeClipboard(const QString& text)
    {
        if (desktop != Desktop::mutter)
            return QProcess::execute(QStringLiteral("wl-copy"),
                       { QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8"), text })
                == 0;
        // mutter hands X's clipboard to its Wayland clients a moment later;
        // the wait is not timed.
        const bool taken = vell::test::awaitTask(m_xClipboard->setClipboardText(text));
        pause(300);
        return taken;
    }

    // The key pressed or let go as this desktop hears it. A command starts
    // as the compositor's binding starts it, without waiting for its end.
    bool key(bool press)
    {
        switch (desktop) {
        case Desktop::sway:
            return command(press ? "press" : "release");
        case Desktop::mutter:
            return command("toggle");
        case Desktop::kwin:
            return press ? m_keys.key(kSuperL, true) && m_keys.key(kF9, true)
                         : m_keys.key(kF9, false) && m_keys.key(kSuperL, false);
        }
        return false;
    }
    bool command(const char* verb)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(m_env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(
            QStringLiteral(VELLDESK_EXECUTABLE), { QStringLiteral("--dictation"), QString::fromLatin1(verb) });
        if (!process->waitForStarted(5000))
            return false;
        m_commands.push_back(std::move(process));
        return true;
    }
    bool commandsSucceeded()
    {
        bool succeeded = true;
        for (const auto& process : m_commands) {
            FakeService::waitUntil([&] { return process->state() == QProcess::NotRunning; }, 10000);
            succeeded = succeeded && process->state() == QProcess::NotRunning
                && process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        }
        m_commands.clear();
        return succeeded;
    }

    // Ended in reverse: the application before the service it talks to.
    QTemporaryDir m_home;
    vell::test::DevService m_service;
    QProcessEnvironment m_env;
    vell::test::CompositorKeys m_keys;
    std::unique_ptr<vell::PortalRemoteKeyboard> m_keyboard;
    bool m_keyboardReady = false;
    bool m_keyboardAnswered = false;
    std::optional<QCoro::Task<void>> m_preparing;
    std::unique_ptr<vell::X11DesktopSession> m_xClipboard;
    vell::test::AppDriver m_app;
    vell::test::NativeTextField m_field;
    std::vector<std::unique_ptr<QProcess>> m_commands;
};

void ReleaseToTextInANativeField(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(
        QStringLiteral("is.dumari.velldesk.*.info=false\nis.dumari.velldesk.*.debug=false\nqt.*=false"));
    const QString transcript = QStringLiteral("dictated words for the bench");
    Rig rig;
    if (!rig.start(transcript)) {
        vell::bench::skipRepetition(state, rig.failure);
        return;
    }
    // Not timed: the first dictation (where GNOME asks whether to allow its
    // paste), and the first keys of the benchmark's remote keyboard, which
    // may be lost.
    if (!rig.dictate(transcript, [&] { rig.allowTheApplicationsPaste(); })) {
        vell::bench::skipRepetition(state, "the first dictation: " + rig.failure);
        return;
    }
    bool warm = false;
    for (int attempt = 0; attempt < 5 && !warm; ++attempt)
        warm = rig.barePaste(transcript).has_value();
    if (!warm) {
        vell::bench::skipRepetition(state, rig.failure);
        return;
    }
    std::vector<double> ours, reference, keyToEngine, finishes, pastes, owns;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            pause(1000); // the next dictation's session is fetched
            const auto dictated = rig.dictate(transcript);
            if (!dictated) {
                state.SkipWithError(rig.failure.c_str());
                return;
            }
            const auto bare = rig.barePaste(transcript);
            if (!bare) {
                state.SkipWithError(rig.failure.c_str());
                return;
            }
            ours.push_back(dictated->total);
            reference.push_back(*bare);
            keyToEngine.push_back(dictated->keyToEngine);
            finishes.push_back(dictated->providerFinish);
            pastes.push_back(dictated->paste);
            owns.push_back(std::max(0.0, dictated->total - dictated->providerFinish - rig.tailMs - dictated->paste));
            if (qEnvironmentVariableIsSet("VELLDESK_BENCH_LOGS"))
                std::fprintf(stderr, "round %d: %.1f ms (key %.1f, finish %.1f, paste %.1f, own %.1f), bare %.1f\n",
                    round, dictated->total, dictated->keyToEngine, dictated->providerFinish, dictated->paste,
                    owns.back(), *bare);
        }
    }
    vell::bench::reportFigure(state, vell::bench::percentile(ours, 0.5), vell::bench::percentile(reference, 0.5),
        "ms p50 release to text", rig.desktop == Desktop::sway ? "bare wtype Ctrl+V" : "bare portal Ctrl+V",
        Better::lower);
    state.counters["ours_p90"] = vell::bench::percentile(ours, 0.9);
    state.counters["reference_p90"] = vell::bench::percentile(reference, 0.9);
    // Where the whole wait goes (medians).
    state.counters["key_to_engine_ms"] = vell::bench::percentile(keyToEngine, 0.5);
    state.counters["tail_wait_ms"] = rig.tailMs;
    state.counters["provider_finish_ms"] = vell::bench::percentile(finishes, 0.5);
    state.counters["paste_ms"] = vell::bench::percentile(pastes, 0.5);
    state.counters["paste_p90"] = vell::bench::percentile(pastes, 0.9);
    state.counters["own_part_ms"] = vell::bench::percentile(owns, 0.5);
    state.counters["own_part_p90"] = vell::bench::percentile(owns, 0.9);
}
BENCHMARK(ReleaseToTextInANativeField)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
