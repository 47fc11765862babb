// What a day in the tray costs: the real executable, signed in to the
// development service with its main window open and nothing happening, over
// 60 s after a 10-s settle, once with dictation on (the microphone kept warm
// for its pre-roll) and once with it off. Its CPU time and its wake-ups
// (context switches, voluntary and not, of every thread, from /proc) sit
// beside references that run over the same 60 s: a bare `parecord` of the
// same microphone at the same rate, channels and fragment as the warm
// stream, and a bare Qt window. CPU time is the scheduler's own count, to the
// nanosecond. Needs the test services' X display and sound
// server (scripts/bench runs it under scripts/with-test-services). The
// threads' own figures go to the standard error, to name what still wakes.
#include "Client/AccountClient.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/DevService.h"
#include "support/EndProcess.h"
#include "support/SignedInEnvironment.h"
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace vell;

constexpr int kSettleSeconds = 10;
constexpr int kMeasuredSeconds = 60;
// The warm stream's fragment, as the engine host asks it of the server.
constexpr int kTapFrames = 2048;
constexpr int kLibraryRecordings = 200;

// What /proc says of one process at one moment.
struct ProcessSample {
    double cpuSeconds = 0; // the whole process, ended threads included, in clock ticks
    std::map<int, std::string> threadNames;
    // Each thread's time on a CPU, to the nanosecond as the scheduler counts
    // it: a warm stream costs about a tenth of a CPU-second a minute, a
    // dozen of the ticks above, too coarse for a ratio of 1.15.
    std::map<int, double> threadCpu;
    std::map<int, double> threadTicks; // the same in clock ticks
    std::map<int, long long> threadSwitches;
    int mainThread = 0;
};

std::optional<QByteArray> readProcFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// utime + stime of a stat line, in seconds.
std::optional<double> cpuOfStat(const QByteArray& line)
{
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

std::optional<ProcessSample> sampleProcess(qint64 pid)
{
    ProcessSample sample;
    const auto stat = readProcFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const auto cpu = stat ? cpuOfStat(*stat) : std::nullopt;
    if (!cpu)
        return std::nullopt;
    sample.cpuSeconds = *cpu;
    sample.mainThread = int(pid);
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& entry : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const int tid = entry.toInt();
        const auto status = readProcFile(tasks.filePath(entry + QStringLiteral("/status")));
        const auto taskStat = readProcFile(tasks.filePath(entry + QStringLiteral("/stat")));
        if (!status || !taskStat)
            continue; // ended meanwhile
        long long switches = 0;
        for (const QByteArray& line : status->split('\n')) {
            if (line.startsWith("Name:"))
                sample.threadNames[tid] = line.mid(5).trimmed().toStdString();
            else if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        sample.threadSwitches[tid] = switches;
        const auto schedstat = readProcFile(tasks.filePath(entry + QStringLiteral("/schedstat")));
        const QList<QByteArray> fields = schedstat ? schedstat->split(' ') : QList<QByteArray>();
        bool counted = false;
        const double runSeconds = fields.isEmpty() ? 0 : double(fields[0].toLongLong(&counted)) / 1e9;
        sample.threadTicks[tid] = cpuOfStat(*taskStat).value_or(0);
        sample.threadCpu[tid] = counted ? runSeconds : sample.threadTicks[tid];
    }
    return sample;
}

// One process over the measured time.
struct ProcessCost {
    double cpuSecondsPerMinute = 0;
    double wakeUpsPerSecond = 0; // every thread
    double mainThreadWakeUpsPerSecond = 0;
    // Per thread (by name, several of one name summed): wake-ups a second,
    // and CPU seconds a minute.
    std::map<std::string, double> threads;
    std::map<std::string, double> threadCpu;
};

ProcessCost costBetween(const ProcessSample& before, const ProcessSample& after, double seconds)
{
    ProcessCost cost;
    // The threads' own times; what a thread that ended meanwhile ran after
    // the first sample is only in the process's ticks, beyond those of the
    // threads still there.
    double threadsCpu = 0;
    double threadsTicks = 0;
    for (const auto& [tid, cpu] : after.threadCpu) {
        const auto earlier = before.threadCpu.find(tid);
        threadsCpu += cpu - (earlier == before.threadCpu.end() ? 0 : earlier->second);
        const auto earlierTicks = before.threadTicks.find(tid);
        threadsTicks
            += after.threadTicks.at(tid) - (earlierTicks == before.threadTicks.end() ? 0 : earlierTicks->second);
    }
    // (Each thread's ticks are rounded on their own: without a thread gone,
    // the difference is that rounding, not time.)
    const bool oneEnded = std::any_of(before.threadCpu.begin(), before.threadCpu.end(),
        [&](const auto& thread) { return after.threadCpu.count(thread.first) == 0; });
    const double ended = oneEnded ? std::max(0.0, after.cpuSeconds - before.cpuSeconds - threadsTicks) : 0.0;
    cost.cpuSecondsPerMinute = (threadsCpu + ended) * 60.0 / seconds;
    for (const auto& [tid, switches] : after.threadSwitches) {
        const auto earlier = before.threadSwitches.find(tid);
        // A thread born during the time counts from nothing.
        const double woke = double(switches - (earlier == before.threadSwitches.end() ? 0 : earlier->second)) / seconds;
        cost.wakeUpsPerSecond += woke;
        if (tid == after.mainThread)
            cost.mainThreadWakeUpsPerSecond = woke;
        const std::string name = after.threadNames.at(tid) + (tid == after.mainThread ? " (main)" : "");
        cost.threads[name] += woke;
        const auto cpuBefore = before.threadCpu.find(tid);
        cost.threadCpu[name]
            += (after.threadCpu.at(tid) - (cpuBefore == before.threadCpu.end() ? 0 : cpuBefore->second)) * 60.0
            / seconds;
    }
    return cost;
}

void printThreads(const char* what, const ProcessCost& cost)
{
    std::fprintf(stderr, "%s: %.3f CPU-s a minute, %.2f wake-ups a second\n", what, cost.cpuSecondsPerMinute,
        cost.wakeUpsPerSecond);
    std::vector<std::pair<std::string, double>> threads(cost.threads.begin(), cost.threads.end());
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [name, woke] : threads)
        if (woke > 0)
            std::fprintf(
                stderr, "    %-20s %8.2f a second, %.3f CPU-s a minute\n", name.c_str(), woke, cost.threadCpu.at(name));
}

// The default source's rate and channels, from the sound server.
std::optional<std::pair<int, int>> defaultSourceFormat()
{
    const QString source = test::SoundServer::defaultSource();
    const auto listing
        = test::SoundServer::pactl({ QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources") });
    if (!listing)
        return std::nullopt;
    for (const QString& line : listing->split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 4 || fields[1] != source)
            continue;
        // "float32le 2ch 48000Hz"
        const QStringList spec = fields[3].split(QLatin1Char(' '));
        if (spec.size() < 3)
            return std::nullopt;
        const int channels = QString(spec[1]).remove(QStringLiteral("ch")).toInt();
        const int rate = QString(spec[2]).remove(QStringLiteral("Hz")).toInt();
        if (channels > 0 && rate > 0)
            return std::pair { rate, channels };
    }
    return std::nullopt;
}

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// One state measured: the application, parecord and the bare window, all
// running through the same 60 s.
struct Measurement {
    ProcessCost application;
    ProcessCost parecord;
    ProcessCost bareWindow;
    std::string failure;
};

Measurement measureState(bool dictationOn)
{
    Measurement result;
    if (test::SoundServer::name().isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY")) {
        result.failure = "no test sound server or X display (run under scripts/with-test-services)";
        return result;
    }
    const auto format = defaultSourceFormat();
    if (!format) {
        result.failure = "the sound server did not say the default source's format";
        return result;
    }
    QTemporaryDir dir;
    test::DevService service;
    // A returning user's library, none of it still processing (the library
    // refreshes every few seconds while a recording is).
    service.seedLibrary(kLibraryRecordings);
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const AuthResponse tokens = test::awaitTask(client.account().login(account.email, account.password, std::nullopt));

    const QProcessEnvironment environment
        = bench::signedInEnvironment(QDir(dir.path()), service.baseUrl(), tokens, QStringLiteral("xcb"));
    QProcess application;
    application.setProcessEnvironment(environment);
    const QString log = dir.filePath(QStringLiteral("application.log"));
    application.setStandardOutputFile(QProcess::nullDevice());
    application.setStandardErrorFile(log);
    application.start(QStringLiteral(VELLDESK_EXECUTABLE),
        { QStringLiteral("-dictationEnabled"), dictationOn ? QStringLiteral("true") : QStringLiteral("false") });

    QProcess bareWindow;
    bareWindow.setProcessEnvironment(environment);
    bareWindow.setStandardOutputFile(QProcess::nullDevice());
    bareWindow.start(QStringLiteral(VELLDESK_BARE_WINDOW), {});

    QProcess parecord;
    parecord.setStandardOutputFile(QProcess::nullDevice());
    parecord.start(QStringLiteral("parecord"),
        { QStringLiteral("--raw"), QStringLiteral("--device=") + test::SoundServer::defaultSource(),
            QStringLiteral("--format=float32le"), QStringLiteral("--rate=%1").arg(format->first),
            QStringLiteral("--channels=%1").arg(format->second),
            QStringLiteral("--latency-msec=%1").arg(std::lround(1000.0 * kTapFrames / format->first)),
            QStringLiteral("/dev/null") });

    const auto cleanUp = [&] {
        test::endProcess(application);
        test::endProcess(bareWindow);
        test::endProcess(parecord);
    };
    if (!application.waitForStarted(10000) || !bareWindow.waitForStarted(10000) || !parecord.waitForStarted(10000)) {
        result.failure = "the application, the bare window or parecord did not start";
        cleanUp();
        return result;
    }
    // The development service answers on this loop.
    spinFor(kSettleSeconds * 1000);
    const auto before = std::tuple { sampleProcess(application.processId()), sampleProcess(parecord.processId()),
        sampleProcess(bareWindow.processId()) };
    QElapsedTimer measured;
    measured.start();
    spinFor(kMeasuredSeconds * 1000);
    const auto after = std::tuple { sampleProcess(application.processId()), sampleProcess(parecord.processId()),
        sampleProcess(bareWindow.processId()) };
    const double seconds = double(measured.elapsed()) / 1000.0;
    // Whether the application has the microphone open, as the server says.
    const QString streams
        = test::SoundServer::pactl({ QStringLiteral("list"), QStringLiteral("source-outputs") }).value_or(QString());
    const bool warm = streams.contains(QStringLiteral("application.process.id = \"%1\"").arg(application.processId()));
    cleanUp();

    const QByteArray said = readProcFile(log).value_or(QByteArray());
    if (!std::get<0>(before) || !std::get<0>(after) || !std::get<1>(before) || !std::get<1>(after)
        || !std::get<2>(before) || !std::get<2>(after)) {
        result.failure = "a process ended before the measured time was over";
    } else if (warm != dictationOn) {
        result.failure = dictationOn ? "the microphone engine never started" : "the microphone engine started";
    }
    if (!result.failure.empty()) {
        std::fprintf(stderr, "%s\n", said.right(3000).constData());
        return result;
    }
    result.application = costBetween(*std::get<0>(before), *std::get<0>(after), seconds);
    result.parecord = costBetween(*std::get<1>(before), *std::get<1>(after), seconds);
    result.bareWindow = costBetween(*std::get<2>(before), *std::get<2>(after), seconds);
    std::fprintf(stderr, "== idle, dictation %s (load: %s)\n", dictationOn ? "on" : "off",
        readProcFile(QStringLiteral("/proc/loadavg")).value_or("?").trimmed().constData());
    printThreads("VellDesk", result.application);
    printThreads("parecord", result.parecord);
    printThreads("bare Qt window", result.bareWindow);
    return result;
}

// Each state is measured once, for all of its figures.
const Measurement& measurementOf(bool dictationOn)
{
    static std::map<bool, Measurement> measured;
    auto found = measured.find(dictationOn);
    if (found == measured.end())
        found = measured.emplace(dictationOn, measureState(dictationOn)).first;
    return found->second;
}

// One figure of a state: what it reads of a process, its unit, and its goal
// (a ratio beside parecord; a margin above the bare window, whose figures
// are near nothing).
struct Figure {
    const char* name;
    double ProcessCost::*value;
    const char* unit;
    bool besideParecordWhenOn; // with dictation on, the warm stream's cost is parecord's
    double goalBesideParecord;
    double marginOn;
    double marginOff;
};

const Figure kFigures[] = {
    { "CPU", &ProcessCost::cpuSecondsPerMinute, "CPU s a minute", true, 1.15, 0, 0.15 },
    { "WakeUps", &ProcessCost::wakeUpsPerSecond, "wake-ups a second", true, 1.15, 0, 1.0 },
    { "MainThreadWakeUps", &ProcessCost::mainThreadWakeUpsPerSecond, "main-thread wake-ups a second", false, 0, 2.0,
        1.0 },
};

void IdleCost(benchmark::State& state, bool dictationOn, const Figure& figure)
{
    const Measurement& measurement = measurementOf(dictationOn);
    if (!measurement.failure.empty()) {
        bench::skipRepetition(state, measurement.failure);
        return;
    }
    for (auto _ : state) { }
    const bool besideParecord = dictationOn && figure.besideParecordWhenOn;
    const ProcessCost& reference = besideParecord ? measurement.parecord : measurement.bareWindow;
    bench::reportFigure(state, measurement.application.*figure.value, reference.*figure.value, figure.unit,
        besideParecord ? "a bare parecord of the microphone" : "a bare Qt window", bench::Better::lower);
    if (besideParecord)
        bench::setGoal(state, figure.goalBesideParecord);
    else
        bench::setGoalMargin(state, dictationOn ? figure.marginOn : figure.marginOff);
}

// Registered by name: "IdleCost/DictationOn/WakeUps" and so on.
const bool registered = [] {
    for (const bool on : { true, false }) {
        for (const Figure& figure : kFigures) {
            const std::string full = std::string("IdleCost/") + (on ? "DictationOn/" : "DictationOff/") + figure.name;
            benchmark::RegisterBenchmark(
                full.c_str(), [on, &figure](benchmark::State& state) { IdleCost(state, on, figure); })
                ->Iterations(1)
                ->Repetitions(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
        }
    }
    return true;
}();

} // namespace
