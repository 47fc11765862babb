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

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProcess>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using vell::bench::Better;

constexpr int kRounds = 15;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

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

// The text field on native Wayland, reporting its text as it changes.
class NativeField final {
public:
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(env);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("text "))
                    m_text = QString::fromUtf8(QByteArray::fromBase64(line.mid(5)));
                else if (line == "active")
                    m_active = true;
            }
        });
        m_process.start(
            QStringLiteral(VELLDESK_TEXT_FIELD_PROGRAM), { QStringLiteral("--kind"), QStringLiteral("line") });
        return m_process.waitForStarted() && waitUntil([this] { return m_active; }, 15000);
    }
    ~NativeField()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool shows(const QString& expected)
    {
        return waitUntil([&] { return m_text.endsWith(expected); }, 5000);
    }

private:
    QProcess m_process;
    QString m_text;
    bool m_active = false;
};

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
    NativeField field;
    if (!session.hasNativeInput() || !field.start()) {
        state.SkipWithError("sway's protocols or the native field is missing");
        return;
    }
    // The keyboard's focus follows the window's activation.
    waitUntil([] { return false; }, 1000);
    vell::TextInserter inserter(session, vell::Clock::system());
    const auto target = vell::test::awaitTask(session.activeWindow());
    std::vector<double> ours, reference, ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const QString referenceText
                = QStringLiteral(" reference words, round %1.").arg(round, 3, 10, QLatin1Char('0'));
            const QString oursText = QStringLiteral(" dictated  words, round %1.").arg(round, 3, 10, QLatin1Char('0'));
            if (QProcess::execute(QStringLiteral("wl-copy"), { referenceText }) != 0) {
                state.SkipWithError("wl-copy could not take the clipboard");
                return;
            }
            auto start = Clock::now();
            const bool keysSent = QProcess::execute(QStringLiteral("wtype"),
                                      { QStringLiteral("-M"), QStringLiteral("ctrl"), QStringLiteral("-k"),
                                          QStringLiteral("v"), QStringLiteral("-m"), QStringLiteral("ctrl") })
                == 0;
            const bool referencePasted = keysSent && field.shows(referenceText);
            const double bareMs = millisecondsSince(start);

            std::optional<vell::TargetApplication> into;
            if (target) {
                into.emplace();
                into->window = *target;
            }
            start = Clock::now();
            bool inserted = true;
            try {
                vell::test::awaitTask(inserter.insertText(oursText, into));
            } catch (const std::exception&) {
                inserted = false;
            }
            const bool oursPasted = inserted && field.shows(oursText);
            const double oursMs = millisecondsSince(start);
            if (!referencePasted || !oursPasted) {
                state.SkipWithError(referencePasted ? "the inserter's paste did not reach the field"
                                                    : "the bare paste did not reach the field");
                return;
            }
            reference.push_back(bareMs);
            ours.push_back(oursMs);
            ratios.push_back(oursMs / bareMs);
        }
    }
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms",
        "bare wtype Ctrl+V", Better::lower, vell::bench::spreadOf(ratios));
}
BENCHMARK(PasteIntoANativeWindowThroughTheInserter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
