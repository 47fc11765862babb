// The paste into a native Wayland window of a headless compositor
// (scripts/with-test-compositor sway|kwin|mutter): the tests' text-field
// program with QT_QPA_PLATFORM=wayland has the keyboard.
//  - sway: a paste through the inserter over the wlroots session (the
//    clipboard through wlr-data-control, the focus asked of sway's IPC, the
//    keymap and Ctrl+V through a virtual keyboard, until the field shows the
//    text) beside the fastest bare paste sway offers: a text of the same
//    length already on the clipboard (wl-copy) and Ctrl+V from a virtual
//    keyboard made beforehand with the "us" keymap. The field is active and
//    no modifier is held, so the inserter's fixed waits do not run.
//  - KWin and mutter: a paste through the inserter over the portal session
//    (the clipboard through KWin's wlr-data-control, or X's, which mutter
//    hands to native windows; the X session asked for the window in front;
//    Ctrl+V through the RemoteDesktop portal's keyboard) beside a bare Ctrl+V
//    through the same portal session of a text already on the clipboard
//    (wl-copy on KWin, X's on mutter, given a moment to reach the native
//    window). GNOME's consent dialog is answered from its keyboard, and one
//    paste lands untimed, before the rounds.
// Both take wall time: the work is spread over processes.
#include "Dictation/Engine/TextInserter.h"
#include "Platform/PortalDesktopSession.h"
#include "Platform/PortalRemoteKeyboard.h"
#include "Platform/WlrootsDesktopSession.h"
#include "Platform/X11DesktopSession.h"
#include "WaylandInput/BareVirtualKeyboard.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/GnomeConsent.h"
#include "support/NativeTextField.h"
#include "support/PasteRounds.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>

namespace {

constexpr int kRounds = 15;

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void PasteIntoANativeWindowThroughTheInserter(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(
        QStringLiteral("is.dumari.velldesk.*.info=false\nis.dumari.velldesk.*.debug=false"));
    if (qgetenv("VELLDESK_TEST_COMPOSITOR") != "sway"
        || !qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE")) {
        state.SkipWithError("no headless sway (run under scripts/with-test-compositor sway)");
        return;
    }
    // With XWayland's session beside it, as the application makes it.
    vell::WlrootsDesktopSession session(std::make_unique<vell::X11DesktopSession>());
    vell::test::NativeTextField field;
    if (!session.hasNativeInput() || !field.start({ QStringLiteral("--kind"), QStringLiteral("line") })) {
        state.SkipWithError("sway's protocols or the native field is missing");
        return;
    }
    // The keyboard's focus follows the window's activation.
    waitUntil([] { return false; }, 1000);
    vell::bench::BareVirtualKeyboard bare;
    if (!bare.isReady()) {
        state.SkipWithError("the bare virtual keyboard could not be made");
        return;
    }
    vell::TextInserter inserter(session, vell::Clock::system());
    const auto target = vell::test::awaitTask(session.activeWindow());
    std::optional<vell::TargetApplication> into;
    if (target) {
        into.emplace();
        into->window = *target;
    }
    vell::bench::measurePastes(state, kRounds,
        { .takeClipboard
            = [](const QString& text) { return QProcess::execute(QStringLiteral("wl-copy"), { text }) == 0; },
            .clipboardError = "wl-copy could not take the clipboard",
            .barePaste = [&bare] { return bare.pressControlV(); },
            .insert = [&](const QString& text) { vell::test::awaitTask(inserter.insertText(text, into)); },
            .shows =
                [&](const QString& expected) {
                    return field.waitForText([&](const QString& text) { return text.endsWith(expected); }, 5000);
                },
            .bareNotPasted = "the bare paste did not reach the field",
            .oursNotPasted = "the inserter's paste did not reach the field",
            .referenceName = "wl-copy, bare virtual-keyboard Ctrl+V" });
    vell::bench::setGoal(state, 1.3);
}
BENCHMARK(PasteIntoANativeWindowThroughTheInserter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

namespace {

// GNOME's question answered with keys typed through the compositor
// (scripts/test-compositor-input).
bool answerConsentDialog()
{
    QProcess input;
    input.start(qEnvironmentVariable("VELLDESK_TEST_COMPOSITOR_INPUT"), {});
    const auto answer = [&input] {
        const bool answered
            = waitUntil([&input] { return input.canReadLine() || input.state() == QProcess::NotRunning; }, 30000);
        return answered ? input.readLine().trimmed() : QByteArray();
    };
    if (answer() != "ready")
        return false;
    const bool typed = vell::bench::allowRemoteInteraction(
        [&](int keycode, bool press) {
            input.write(QStringLiteral("key %1 %2\n").arg(keycode).arg(press ? "press" : "release").toUtf8());
            return answer() == "ok";
        },
        [](int milliseconds) { waitUntil([] { return false; }, milliseconds); });
    input.write("quit\n");
    if (!input.waitForFinished(5000))
        input.kill();
    return typed;
}

void PasteIntoANativeWindowThroughThePortal(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(
        QStringLiteral("is.dumari.velldesk.*.info=false\nis.dumari.velldesk.*.debug=false"));
    const QByteArray compositor = qgetenv("VELLDESK_TEST_COMPOSITOR");
    if ((compositor != "kwin" && compositor != "mutter")
        || !qEnvironmentVariableIsEmpty("VELLDESK_TEST_COMPOSITOR_UNAVAILABLE")
        || qgetenv("VELLDESK_TEST_PORTAL") != "running") {
        vell::bench::skipRepetition(
            state, "no headless KWin or mutter with its portal (run under scripts/with-test-compositor kwin|mutter)");
        return;
    }
    vell::X11DesktopSession xSession;
    vell::PortalRemoteKeyboard keyboard(QDBusConnection::sessionBus());
    // KWin hands X's clipboard to native windows only while an X window is
    // active: there the text goes through its wlr-data-control, as the
    // application sends it.
    std::unique_ptr<vell::WlrootsDesktopSession> waylandClipboard;
    vell::PortalDesktopSession::ClipboardWriter writer;
    if (compositor == "kwin") {
        waylandClipboard = std::make_unique<vell::WlrootsDesktopSession>(nullptr);
        writer = [clipboard = waylandClipboard.get()](QString text) -> QCoro::Task<bool> {
            co_return co_await clipboard->setClipboardText(std::move(text));
        };
    }
    vell::PortalDesktopSession session(xSession, keyboard, writer);
    bool prepared = false;
    bool finished = false;
    auto preparing = [](vell::PortalRemoteKeyboard* remote, bool* ready, bool* done) -> QCoro::Task<void> {
        *ready = co_await remote->prepare();
        *done = true;
    }(&keyboard, &prepared, &finished);
    if (compositor == "mutter" && !answerConsentDialog()) {
        vell::bench::skipRepetition(state, "GNOME's consent dialog could not be answered");
        return;
    }
    if (!waitUntil([&] { return finished; }, 30000) || !prepared) {
        vell::bench::skipRepetition(state, "the desktop gave no remote keyboard");
        return;
    }
    vell::test::NativeTextField field;
    if (!field.start({ QStringLiteral("--kind"), QStringLiteral("line") })) {
        vell::bench::skipRepetition(state, "the native field never became active");
        return;
    }
    waitUntil([] { return false; }, 1000);
    vell::TextInserter inserter(session, vell::Clock::system());
    const std::vector<int> paste { vell::PortalRemoteKeyboard::kLeftControl, vell::PortalRemoteKeyboard::kV };
    // The first keys of a new remote keyboard may be lost (and mutter hands
    // the clipboard over late the first time): one paste, not timed, until
    // it lands.
    const QString warmUp = QStringLiteral(" warm-up.");
    vell::test::awaitTask(xSession.setClipboardText(warmUp));
    if (waylandClipboard)
        vell::test::awaitTask(waylandClipboard->setClipboardText(warmUp));
    bool warm = false;
    for (int attempt = 0; attempt < 5 && !warm; ++attempt) {
        vell::test::awaitTask(keyboard.pressChord(paste));
        warm = field.waitForText([&](const QString& text) { return text.endsWith(warmUp); }, 2000);
    }
    if (!warm) {
        vell::bench::skipRepetition(state, "no paste through the portal reached the field");
        return;
    }
    vell::bench::measurePastes(state, kRounds,
        { .takeClipboard =
                [&](const QString& text) {
                    if (compositor == "kwin")
                        return QProcess::execute(QStringLiteral("wl-copy"),
                                   { QStringLiteral("--type"), QStringLiteral("text/plain;charset=utf-8"), text })
                            == 0;
                    // mutter hands X's clipboard to its Wayland clients a
                    // moment later; the wait is not timed.
                    const bool taken = vell::test::awaitTask(xSession.setClipboardText(text));
                    waitUntil([] { return false; }, 300);
                    return taken;
                },
            .clipboardError = "the reference text could not go on the clipboard",
            .barePaste = [&] { return vell::test::awaitTask(keyboard.pressChord(paste)); },
            .insert = [&](const QString& text) { vell::test::awaitTask(inserter.insertText(text, std::nullopt)); },
            .shows =
                [&](const QString& expected) {
                    return field.waitForText([&](const QString& text) { return text.endsWith(expected); }, 5000);
                },
            .bareNotPasted = "the bare paste did not reach the field",
            .oursNotPasted = "the inserter's paste did not reach the field",
            .referenceName = "bare portal Ctrl+V" });
}
BENCHMARK(PasteIntoANativeWindowThroughThePortal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
