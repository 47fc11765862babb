// Start-up of the application, as a user sees it: the time from launch until
// its main window is mapped on the display, until its first paint reaches the
// window, and until the window has settled (the last paint before half a
// second without any), and the resident memory once it sits idle, each beside
// a bare Qt window (bench/reference/BareQtWindow.cpp) measured in the
// same run. Needs an X display (scripts/bench runs it under Xvfb). The
// application runs in private folders against an address where nothing
// listens, signed out, as on a first launch.
#include "support/BenchFigure.h"
#include "support/PrivateFolders.h"
#include "support/WindowWatcher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using vell::bench::kMapTimeout;
using vell::bench::WindowWatcher;

constexpr int kRounds = 5;
constexpr auto kIdleSettle = std::chrono::milliseconds(1500);

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

struct Launch {
    double millisecondsToWindow = -1;
    double millisecondsToFirstPaint = -1;
    double millisecondsToSettled = -1;
    double idleMegabytes = -1;
    // What went wrong where a figure is missing.
    std::string failure;
};

// One fresh run of `program` in private folders: the time until its window
// maps, is first painted and has settled, and then its resident memory.
Launch launchOnce(const QString& program, bool measureMemory)
{
    Launch result;
    QTemporaryDir home;
    WindowWatcher watcher;
    if (!home.isValid() || !watcher.isOpen()) {
        result.failure = !home.isValid() ? "no private folder" : "no X display with DAMAGE";
        return result;
    }
    QProcessEnvironment env
        = vell::test::withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home.path()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VELL_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        result.failure = "the process did not start: " + process.errorString().toStdString();
    else {
        const auto times = watcher.watch(process.processId());
        if (!times)
            result.failure = process.state() == QProcess::NotRunning || process.waitForFinished(0)
                ? "the process ended before it mapped a window"
                : "no window of the process was mapped within " + std::to_string(kMapTimeout.count()) + " s";
        else if (!times->firstPaint)
            result.failure = "its window was mapped but no paint of it was seen";
        if (times) {
            const auto since = [start](Clock::time_point moment) {
                return std::chrono::duration<double, std::milli>(moment - start).count();
            };
            result.millisecondsToWindow = since(times->mapped);
            if (times->firstPaint)
                result.millisecondsToFirstPaint = since(*times->firstPaint);
            if (times->settled)
                result.millisecondsToSettled = since(*times->settled);
            if (measureMemory) {
                QThread::msleep(static_cast<unsigned long>(kIdleSettle.count()));
                result.idleMegabytes = residentMegabytes(process.processId());
                if (result.idleMegabytes <= 0)
                    result.failure = "its resident memory could not be read";
            }
        }
        // An ended process has no id: kill(0) would end this one's whole group.
        if (const qint64 pid = process.processId(); pid > 0)
            ::kill(pid_t(pid), SIGTERM);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    return result;
}

const QString kApplication = QStringLiteral(VELLDESK_EXECUTABLE);
const QString kBareWindow = QStringLiteral(VELLDESK_BARE_WINDOW);

// Runs `rounds` pairs of launches, the bare window first, and reports the
// medians of `figure` with the spread of the ratios.
void measurePairs(benchmark::State& state, int rounds, bool measureMemory, double Launch::*figure,
    const std::string& unit, std::optional<double> goal = std::nullopt)
{
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const Launch bareLaunch = launchOnce(kBareWindow, measureMemory);
            const Launch appLaunch = launchOnce(kApplication, measureMemory);
            const double bare = bareLaunch.*figure;
            const double app = appLaunch.*figure;
            if (bare <= 0 || app <= 0) {
                const std::string which = bare <= 0 ? "the bare window" : "the application";
                const std::string why = (bare <= 0 ? bareLaunch : appLaunch).failure;
                state.SkipWithError((which + " in round " + std::to_string(round + 1) + ": "
                    + (why.empty() ? std::string("no figure") : why))
                                        .c_str());
                return;
            }
            reference.push_back(bare);
            ours.push_back(app);
            ratios.push_back(app / bare);
        }
    }
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), unit, "bare Qt window",
        vell::bench::Better::lower, vell::bench::spreadOf(ratios));
    if (goal)
        vell::bench::setGoal(state, *goal);
}

void TimeToFirstWindow(benchmark::State& state)
{
    measurePairs(state, kRounds, false, &Launch::millisecondsToWindow, "ms to map", 1.5);
}
BENCHMARK(TimeToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TimeToFirstPaint(benchmark::State& state)
{
    measurePairs(state, kRounds, false, &Launch::millisecondsToFirstPaint, "ms to first paint", 1.3);
}
BENCHMARK(TimeToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TimeToSettledWindow(benchmark::State& state)
{
    measurePairs(state, kRounds, false, &Launch::millisecondsToSettled, "ms to settled", 2.0);
}
BENCHMARK(TimeToSettledWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdleMemory(benchmark::State& state)
{
    measurePairs(state, 3, true, &Launch::idleMegabytes, "MiB resident", 1.5);
}
BENCHMARK(IdleMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
