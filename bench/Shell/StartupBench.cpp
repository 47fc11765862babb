// Start-up of the application: the time from launch until its main window is
// mapped on the display, and the resident memory once it sits idle, each
// beside a bare Qt window (bench/reference/BareQtWindow.cpp) measured in the
// same run. Needs an X display (scripts/bench runs it under Xvfb). The
// application runs in private folders against an address where nothing
// listens, signed out, as on a first launch.
#include "support/BenchFigure.h"
#include "support/PrivateFolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <optional>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 5;
constexpr auto kMapTimeout = std::chrono::seconds(20);
constexpr auto kIdleSettle = std::chrono::milliseconds(1500);

// Watches the display for top-level windows being mapped.
class MapWatcher {
public:
    MapWatcher()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XSync(m_display, False);
    }
    ~MapWatcher()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // Waits until a window of process `pid` is mapped; the moment, or nothing at the deadline.
    std::optional<Clock::time_point> waitForMap(qint64 pid)
    {
        const auto deadline = Clock::now() + kMapTimeout;
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == MapNotify && pidOf(event.xmap.window) == pid)
                    return Clock::now();
            }
            pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&descriptor, 1, 50);
        }
        return std::nullopt;
    }

private:
    qint64 pidOf(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        qint64 pid = -1;
        if (XGetWindowProperty(
                m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data)
                == 0
            && data && count == 1 && format == 32)
            pid = qint64(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    Display* m_display = nullptr;
    Atom m_pidAtom = 0;
};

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
    double idleMegabytes = -1;
};

// One fresh run of `program` in private folders: the time until its window
// maps and, after it has settled, its resident memory.
Launch launchOnce(const QString& program, bool measureMemory)
{
    Launch result;
    QTemporaryDir home;
    MapWatcher watcher;
    if (!home.isValid() || !watcher.isOpen())
        return result;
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
    if (process.waitForStarted(10000)) {
        if (const auto mapped = watcher.waitForMap(process.processId())) {
            result.millisecondsToWindow = std::chrono::duration<double, std::milli>(*mapped - start).count();
            if (measureMemory) {
                QThread::msleep(static_cast<unsigned long>(kIdleSettle.count()));
                result.idleMegabytes = residentMegabytes(process.processId());
            }
        }
        ::kill(pid_t(process.processId()), SIGTERM);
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
void measurePairs(
    benchmark::State& state, int rounds, bool measureMemory, double Launch::*figure, const std::string& unit)
{
    std::vector<double> ours;
    std::vector<double> reference;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const double bare = launchOnce(kBareWindow, measureMemory).*figure;
            const double app = launchOnce(kApplication, measureMemory).*figure;
            if (bare <= 0 || app <= 0) {
                state.SkipWithError("no window was mapped (is there an X display?)");
                return;
            }
            reference.push_back(bare);
            ours.push_back(app);
            ratios.push_back(app / bare);
        }
    }
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), unit, "bare Qt window",
        vell::bench::Better::lower, vell::bench::spreadOf(ratios));
}

void TimeToFirstWindow(benchmark::State& state)
{
    measurePairs(state, kRounds, false, &Launch::millisecondsToWindow, "ms");
}
BENCHMARK(TimeToFirstWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void IdleMemory(benchmark::State& state)
{
    measurePairs(state, 3, true, &Launch::idleMegabytes, "MiB resident");
}
BENCHMARK(IdleMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
