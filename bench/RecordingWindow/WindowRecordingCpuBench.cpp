// CPU of a dual recording in the real window: the whole application (the
// composition root, its main window on the offscreen platform, shown, the
// live recording view in the detail column with its timer, level meters and
// live transcript) against the development service and its fake provider,
// which answers every two seconds with a final result. Beside two
// `parecord`s writing the same sources over the same 60 s
// (support/RecordingCpu.h). RecordingBench measures the recorder alone the
// same way; the difference between the two is what the window adds.
//
// The application runs in a fresh process of this executable, in private
// folders, signed in with the development service's seeded account; the
// service, the provider and the tones into both sinks run here, in the parent.
//
// Needs the test sound server: scripts/bench runs it under
// scripts/with-test-services.
#include "App/ShellApplication.h"
#include "Client/APIClient.h"
#include "Core/AppState.h"
#include "Core/RecorderState.h"
#include "Shell/SingleInstance.h"
#include "Shell/WindowFrame.h"
#include "support/AwaitTask.h"
#include "support/BenchChild.h"
#include "support/BenchFigure.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/PrivateFolders.h"
#include "support/RecordingCpu.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <unistd.h>

namespace {

using namespace vell;
using test::SoundServer;

constexpr int kSeconds = 60;

// Spins the event loop until `done` or `timeoutMs`.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    return test::FakeService::waitUntil(done, timeoutMs);
}

// The application, signed in through the launch environment: `<seconds>`.
// Says "recording" once a dual recording runs with the live view on screen,
// then "cpu <seconds>" for the seconds that follow, stops and says "stopped".
int windowRecordingChild(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    QApplication::setOrganizationName(QStringLiteral("VellDesk"));
    QApplication::setApplicationName(QStringLiteral("VellDesk"));
    QApplication::setDesktopFileName(QStringLiteral("app.velldesk.VellDesk"));
    QApplication::setQuitOnLastWindowClosed(false);
    SingleInstance instance;
    ShellApplication shell(instance, QApplication::arguments());
    shell.show();
    AppState& state = shell.state();
    RecorderState& recorder = state.recordingViewModel();
    // Signed in, the library loaded and the window settled, as the user sees it before Record.
    if (!spinUntil([&] { return state.isAuthenticated() && shell.mainWindow().isVisible(); }, 30000)) {
        bench::say("failed the main window never showed");
        return 1;
    }
    spinUntil([] { return false; }, 3000);
    test::awaitTask(state.startRecording(RecordingType::meeting, RecordingInputSource::dual, std::nullopt), 30000);
    if (!spinUntil([&] { return recorder.phase() == RecordingPhase::recording; }, 20000)
        || !recorder.hasSystemAudio()) {
        bench::say("failed " + recorder.error().value_or(QStringLiteral("not recording both sources")).toUtf8());
        return 1;
    }
    bench::say("recording");
    const double before = bench::processCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(arguments[0].toInt()), &loop, &QEventLoop::quit);
    loop.exec();
    bench::say("cpu " + QByteArray::number(bench::processCpuSeconds() - before, 'f', 4));
    test::awaitTask(state.stopRecording(), 30000);
    const bool stopped = spinUntil([&] { return recorder.phase() == RecordingPhase::idle; }, 30000);
    bench::say(stopped && !recorder.error() ? "stopped" : "failed to stop");
    // Ends here: the application's own end is not measured.
    std::fflush(stdout);
    _exit(0);
}

const bool registered = bench::registerChild("window-recording", windowRecordingChild);

void WindowDualRecordingCpuBesideParecord(benchmark::State& state)
{
    if (SoundServer::name().isEmpty()) {
        state.SkipWithError("no test sound server (run under scripts/with-test-services)");
        return;
    }
    QTemporaryDir dir;
    test::DevService service;
    bench::ProviderAnswers provider(service.realtime());
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const AuthResponse tokens = test::awaitTask(client.login(account.email, account.password, std::nullopt));

    for (auto _ : state) {
        bench::ParecordReference parecords(dir.path(), kSeconds + 60);
        QProcessEnvironment environment
            = test::withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(dir.path()));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VELL_API_BASE_URL"), service.baseUrl().toString());
        environment.insert(QStringLiteral("VELL_SKIP_ONBOARDING"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(tokens.accessToken));
        environment.insert(
            QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(tokens.refreshToken.value_or("")));
        QProcess application;
        application.setProcessEnvironment(environment);
        // The application logs as it always does; into a file, so the table stays readable.
        const QString log = dir.filePath(QStringLiteral("application.log"));
        application.setStandardErrorFile(log);
        application.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--bench-child"), QStringLiteral("window-recording"), QString::number(kSeconds) });
        application.waitForStarted(5000);
        bench::measureRecordingChild(state, application, log, parecords, provider, kSeconds,
            { 90000, "the application did not record: ", "the recording did not stop cleanly: ", 1.3 });
    }
}
BENCHMARK(WindowDualRecordingCpuBesideParecord)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
