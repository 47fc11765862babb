// The paste into a native Wayland window of headless sway
// (scripts/with-test-compositor sway): the tests' text-field program with
// QT_QPA_PLATFORM=wayland has the keyboard.
//  - A paste through the inserter over the wlroots session (the clipboard
//    through wlr-data-control, the focus asked of sway's IPC, the keymap
//    and Ctrl+V through a virtual keyboard, until the field shows the text)
//    beside a bare Ctrl+V of a text of the same length already on the
//    clipboard (wl-copy), sent by wtype (its start included).
// Both take wall time: the work is spread over processes.
#include "Dictation/TextInserter.h"
#include "Platform/WlrootsDesktopSession.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/NativeTextField.h"
#include "support/PasteRounds.h"

#include <QCoreApplication>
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
    vell::WlrootsDesktopSession session(nullptr);
    vell::test::NativeTextField field;
    if (!session.hasNativeInput() || !field.start({ QStringLiteral("--kind"), QStringLiteral("line") })) {
        state.SkipWithError("sway's protocols or the native field is missing");
        return;
    }
    // The keyboard's focus follows the window's activation.
    waitUntil([] { return false; }, 1000);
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
            .barePaste =
                [] {
                    return QProcess::execute(QStringLiteral("wtype"),
                               { QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-k"),
                                   QStringLiteral("v"), QStringLiteral("-m"), QStringLiteral("ctrl") })
                        == 0;
                },
            .insert = [&](const QString& text) { vell::test::awaitTask(inserter.insertText(text, into)); },
            .shows =
                [&](const QString& expected) {
                    return field.waitForText([&](const QString& text) { return text.endsWith(expected); }, 5000);
                },
            .bareNotPasted = "the bare paste did not reach the field",
            .oursNotPasted = "the inserter's paste did not reach the field",
            .referenceName = "bare wtype Ctrl+V" });
}
BENCHMARK(PasteIntoANativeWindowThroughTheInserter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
