// Dictation input against a real desktop: the tests' text-field program on a
// private Xvfb, read over the accessibility bus of scripts/with-test-services.
//  - Context capture from a focused 100 KB field (finding the field, reading
//    its caret and a bounded window of text around it) beside one bare
//    libatspi get_text of the whole field.
//  - A paste through the inserter (clipboard, the target's activation check,
//    the modifier check and the keystroke, until the field shows the text)
//    beside a bare XTest Ctrl+V of a text of the same length, until the field
//    shows it. The target is active already, so the inserter's one fixed
//    wait (the settle time after activating) does not arise.
// Both take wall time: the work is spread over processes.
#include "Dictation/Engine/DictationContextCapture.h"
#include "Dictation/Engine/TextInserter.h"
#include "Platform/AtspiAccessibilityReader.h"
#include "Platform/AtspiWorker.h"
#include "Platform/X11DesktopSession.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/PasteRounds.h"
#include "support/TextFieldClient.h"
#include "support/XvfbDisplay.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <atspi/atspi.h>
#include <chrono>
#include <future>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using vell::bench::Better;

constexpr int kRounds = 15;
constexpr int kFieldCharacters = 100 * 1000;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// About 100 KB of prose in lines, as a long document holds it.
QString documentText()
{
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, and the dog sleeps on.\n");
    QString text;
    while (text.size() < kFieldCharacters)
        text += line;
    return text.left(kFieldCharacters);
}

// The program's window on a private display, focused.
struct Desktop {
    vell::test::XvfbDisplay display;
    vell::test::TextFieldClient client;

    bool start(const vell::test::TextFieldClient::Options& options, bool windowManager)
    {
        if (!display.isRunning() || (windowManager && !display.startWindowManager()))
            return false;
        if (!client.start(display.name(), options))
            return false;
        client.focus();
        return client.waitUntilActive();
    }
};

// Runs `job` on the accessibility worker and waits for it here: libatspi is
// used from that one thread only.
template <class Job> auto onAccessibilityWorker(Job job) -> decltype(job())
{
    auto promise = std::make_shared<std::promise<decltype(job())>>();
    auto future = promise->get_future();
    vell::AtspiWorker::shared().post([promise, job] { promise->set_value(job()); });
    return future.get();
}

// The focused text element of process `pid`, found once; a reference the caller unrefs.
AtspiText* findFocusedText(AtspiAccessible* node, int depth)
{
    if (!node || depth > 48)
        return nullptr;
    AtspiStateSet* states = atspi_accessible_get_state_set(node);
    const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    if (states)
        g_object_unref(states);
    if (focused)
        if (AtspiText* text = atspi_accessible_get_text_iface(node))
            return text;
    GError* error = nullptr;
    const gint children = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (gint i = 0; i < children; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        g_clear_error(&error);
        AtspiText* found = findFocusedText(child, depth + 1);
        if (child)
            g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

AtspiText* focusedTextOf(qint64 pid)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    AtspiText* found = nullptr;
    for (gint i = 0; i < count && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (!app)
            continue;
        atspi_accessible_set_cache_mask(app, ATSPI_CACHE_NONE);
        if (qint64(atspi_accessible_get_process_id(app, &error)) == pid)
            found = findFocusedText(app, 0);
        g_clear_error(&error);
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// The inserter and the clipboard owner log each paste; not wanted here.
void quietInfoLogs()
{
    QLoggingCategory::setFilterRules(
        QStringLiteral("is.dumari.velldesk.*.info=false\nis.dumari.velldesk.*.debug=false"));
}

void ContextCaptureFrom100KBField(benchmark::State& state)
{
    quietInfoLogs();
    if (!vell::AtspiWorker::shared().isConnected()) {
        vell::bench::skipRepetition(state, "no accessibility bus (run under scripts/with-test-services)");
        return;
    }
    Desktop desktop;
    const QString text = documentText();
    if (!desktop.start({ .kind = QStringLiteral("plain"), .text = text, .cursor = kFieldCharacters / 2 }, false)) {
        vell::bench::skipRepetition(state, "the text-field program did not come up on a private Xvfb");
        return;
    }
    const qint64 pid = desktop.client.processId();
    vell::AtspiAccessibilityReader reader(vell::AtspiWorker::shared());
    vell::DictationContextCapture capture(reader, [] { return true; });
    vell::TargetApplication target;
    target.window.windowId = desktop.client.windowId();
    target.window.processId = pid;

    // The field is reachable before anything is timed (the toolkit registers it a moment after showing).
    AtspiText* field = nullptr;
    for (int attempt = 0; attempt < 50 && !field; ++attempt) {
        field = onAccessibilityWorker([pid] { return focusedTextOf(pid); });
        if (!field)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    }
    if (!field) {
        vell::bench::skipRepetition(state, "the focused field is not on the accessibility bus");
        return;
    }

    std::vector<double> ours, reference, ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double bare = onAccessibilityWorker([field] {
                const auto start = Clock::now();
                GError* error = nullptr;
                gchar* all = atspi_text_get_text(field, 0, kFieldCharacters, &error);
                const double elapsed = millisecondsSince(start);
                const bool whole = all && g_utf8_strlen(all, -1) == kFieldCharacters;
                g_free(all);
                g_clear_error(&error);
                return whole ? elapsed : -1.0;
            });
            const auto start = Clock::now();
            const auto context = vell::test::awaitTask(capture.captureTextboxContext(target));
            const double captured = millisecondsSince(start);
            if (bare <= 0 || !context || !context->beforeText || !context->afterText) {
                state.SkipWithError("the field's text or context could not be read");
                onAccessibilityWorker([field] {
                    g_object_unref(field);
                    return true;
                });
                return;
            }
            reference.push_back(bare);
            ours.push_back(captured);
            ratios.push_back(captured / bare);
        }
    }
    onAccessibilityWorker([field] {
        g_object_unref(field);
        return true;
    });
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms",
        "bare atspi get_text of the whole field", Better::lower, vell::bench::spreadOf(ratios));
    vell::bench::setGoal(state, 2.0);
}
BENCHMARK(ContextCaptureFrom100KBField)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Presses Ctrl+V through XTest on its own connection.
class BarePaste {
public:
    explicit BarePaste(const QByteArray& displayName)
        : m_display(XOpenDisplay(displayName.constData()))
    {
        if (m_display) {
            m_control = XKeysymToKeycode(m_display, XK_Control_L);
            m_v = XKeysymToKeycode(m_display, XK_v);
        }
    }
    ~BarePaste()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display && m_control && m_v; }
    void press()
    {
        XTestFakeKeyEvent(m_display, m_control, True, CurrentTime);
        XTestFakeKeyEvent(m_display, m_v, True, CurrentTime);
        XTestFakeKeyEvent(m_display, m_v, False, CurrentTime);
        XTestFakeKeyEvent(m_display, m_control, False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display* m_display = nullptr;
    KeyCode m_control = 0;
    KeyCode m_v = 0;
};

void PasteThroughTheInserter(benchmark::State& state)
{
    quietInfoLogs();
    Desktop desktop;
    if (!desktop.start({ .kind = QStringLiteral("plain") }, true)) {
        vell::bench::skipRepetition(state, "the text-field program did not come up on a private Xvfb with openbox");
        return;
    }
    vell::X11DesktopSession session(desktop.display.name());
    vell::TextInserter inserter(session, vell::Clock::system());
    BarePaste bare(desktop.display.name());
    vell::TargetApplication target;
    target.window.windowId = desktop.client.windowId();
    target.window.processId = desktop.client.processId();
    if (!bare.isOpen() || !vell::test::awaitTask(session.isWindowActive(target.window.windowId))) {
        vell::bench::skipRepetition(state, "the display or the program's active window is missing");
        return;
    }
    vell::bench::measurePastes(state, kRounds,
        { .takeClipboard = [&](const QString& text) { return vell::test::awaitTask(session.setClipboardText(text)); },
            .clipboardError = "the clipboard could not be taken",
            .barePaste =
                [&] {
                    bare.press();
                    return true;
                },
            .insert = [&](const QString& text) { vell::test::awaitTask(inserter.insertText(text, target)); },
            .shows =
                [&](const QString& expected) {
                    return desktop.client.waitForText([&](const QString& now) { return now.endsWith(expected); }, 5000);
                },
            .bareNotPasted = "a paste did not reach the field",
            .oursNotPasted = "a paste did not reach the field",
            .referenceName = "bare XTest Ctrl+V" });
}
BENCHMARK(PasteThroughTheInserter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
