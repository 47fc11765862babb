// CPU of a dual recording in the real window: the whole application (the
// composition root, its main window shown, the
// live recording view in the detail column with its timer, level meters and
// live transcript) against the development service and its fake provider,
// which answers every two seconds with a final result. Beside two
// `parecord`s writing the same sources over the same 60 s
// (support/RecordingCpu.h). RecordingBench measures the recorder alone the
// same way; the difference between the two is what the window adds. Once on
// the offscreen platform, which draws into memory, and once on the X display
// of the run (Xvfb under scripts/with-test-services) through xcb, as a user's
// window is drawn: only the second pays for handing each frame to the server.
//
// The application runs in a fresh process of this executable, in private
// folders, signed in with the development service's seeded account; the
// service, the provider and the tones into both sinks run here, in the parent.
//
// Needs the test sound server: scripts/bench runs it under
// scripts/with-test-services.
#include "Client/AccountClient.h"
#include "support/AwaitTask.h"
#include "support/BenchChild.h"
#include "support/BenchFigure.h"
#include "support/DevService.h"
#include "support/RecordingCpu.h"
#include "support/RecordingWindowChild.h"

#include <QByteArray>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

using namespace vell;
using test::SoundServer;

constexpr int kSeconds = 60;

// The application, signed in through the launch environment: `<seconds>`.
// Says "recording" once a dual recording runs with the live view on screen,
// then "cpu <seconds>" for the seconds that follow, stops and says "stopped".
int windowRecordingChild(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    // Signed in, the library loaded and the window settled, as the user sees
    // it before Record.
    return bench::recordInWindow(3000, [&] {
        const double before = bench::processCpuSeconds();
        QEventLoop loop;
        QTimer::singleShot(std::chrono::seconds(arguments[0].toInt()), &loop, &QEventLoop::quit);
        loop.exec();
        bench::say("cpu " + QByteArray::number(bench::processCpuSeconds() - before, 'f', 4));
    });
}

const bool registered = bench::registerChild("window-recording", windowRecordingChild);

void measureWindowRecording(benchmark::State& state, const QString& platform)
{
    if (SoundServer::name().isEmpty()) {
        state.SkipWithError("no test sound server (run under scripts/with-test-services)");
        return;
    }
    if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no X display (run under scripts/with-test-services)");
        return;
    }
    QTemporaryDir dir;
    test::DevService service;
    bench::ProviderAnswers provider(service.realtime());
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const AuthResponse tokens = test::awaitTask(client.account().login(account.email, account.password, std::nullopt));

    for (auto _ : state) {
        bench::ParecordReference parecords(dir.path(), kSeconds + 60);
        QProcess application;
        const QString log = bench::startWindowChild(application, dir.path(), service, tokens,
            { QStringLiteral("window-recording"), QString::number(kSeconds) }, platform);
        bench::measureRecordingChild(state, application, log, parecords, provider, kSeconds,
            { 90000, "the application did not record: ", "the recording did not stop cleanly: ", 1.3 });
    }
}
void WindowDualRecordingCpuBesideParecord(benchmark::State& state)
{
    measureWindowRecording(state, QStringLiteral("offscreen"));
}
BENCHMARK(WindowDualRecordingCpuBesideParecord)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

void WindowOnXDualRecordingCpuBesideParecord(benchmark::State& state)
{
    measureWindowRecording(state, QStringLiteral("xcb"));
}
BENCHMARK(WindowOnXDualRecordingCpuBesideParecord)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
