#include <QCoreApplication>
#include <benchmark/benchmark.h>

// Benchmarks that touch Qt objects need an application object; it is created
// once here and never runs an event loop unless a benchmark spins one.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
