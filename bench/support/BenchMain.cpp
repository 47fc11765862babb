#include "Platform/AtspiWorker.h"
#include "support/BenchChild.h"

#include <QCoreApplication>
#ifdef VELLDESK_BENCH_WIDGETS
#include <QApplication>
#endif
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace vell::bench {

namespace {

std::map<std::string, ChildMain>& children()
{
    static std::map<std::string, ChildMain> registry;
    return registry;
}

} // namespace

bool registerChild(const char* name, ChildMain main)
{
    children()[name] = main;
    return true;
}

int runChildIfAsked(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[1]) != "--bench-child")
        return -1;
    const auto found = children().find(argv[2]);
    if (found == children().end())
        return 2;
    QStringList arguments;
    for (int i = 3; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return found->second(arguments);
}

double peakMegabytesOfCommand(const QString& program, const QStringList& arguments)
{
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFile::exists(time) || QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    QTemporaryFile report;
    if (!report.open())
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(time, QStringList { "-f", "%M", "-o", report.fileName(), program } + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    bool ok = false;
    const double kilobytes = QString::fromLatin1(report.readAll()).trimmed().toDouble(&ok);
    return ok ? kilobytes / 1024.0 : -1;
}

double peakMegabytesOfChild(const char* name, const QStringList& arguments)
{
    return peakMegabytesOfCommand(QCoreApplication::applicationFilePath(),
        QStringList { QStringLiteral("--bench-child"), QString::fromLatin1(name) } + arguments);
}

} // namespace vell::bench

// Benchmarks that touch Qt objects need an application object; it is created
// once here and never runs an event loop unless a benchmark spins one. A run
// for a registered child does its work and nothing else.
int main(int argc, char** argv)
{
    // As the application does: GLib's default main context is the accessibility worker's.
    vell::QtOwnEventLoop ownEventLoop;
#ifdef VELLDESK_BENCH_WIDGETS
    // Benchmarks of windows: offscreen unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    ownEventLoop.restore();
    if (const int child = vell::bench::runChildIfAsked(argc, argv); child >= 0)
        return child;
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
