// CPU of a dual recording (microphone and system audio mixed, written to the
// local WAV file and streamed to the transcription provider) over 60 s on the
// test sound server, beside two `parecord`s writing the same two sources to
// WAV files in the backup's format (16 kHz mono 16-bit) over the same 60 s,
// on the same null sinks, at the recorder's latency: the fragment a dual
// capture asks each source for, 20 ms, which the server sends as one packet
// (the recorder gathers 2,560 frames before it converts, but is woken for
// every packet; a parecord asked for more would be woken less often than the
// recorder). parecord's own default is a 2-s fragment, and 44.1 kHz stereo.
// The server converts for parecord, outside its figure; the recorder
// takes each source's own format and converts in its own process.
//
// The recorder runs in a fresh process of this executable, so its figure is
// the recorder's alone: the fake service and the fake provider (which answers
// every two seconds with a final result, so the live transcript moves too)
// run here, in the parent, and the tones into both sinks come from `paplay`.
// Both figures are CPU seconds (user and system, every thread) between the
// moment the recording runs and 60 s later; the table's counters also give
// each as a share of one core.
//
// Needs the test sound server: scripts/bench runs it under
// scripts/with-test-services.
#include "Audio/DualAudioCapture.h"
#include "Client/APIClient.h"
#include "Core/AppSettings.h"
#include "Core/RecorderState.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/LogindActivity.h"
#include "Platform/PulseDeviceBackend.h"
#include "Realtime/RealtimeTestSupport.h"
#include "Recording/Recorder.h"
#include "support/AwaitTask.h"
#include "support/BenchChild.h"
#include "support/BenchFigure.h"
#include "support/CountingRecordingBackups.h"
#include "support/FakeRealtimeProvider.h"
#include "support/FakeService.h"
#include "support/GrantedPermissionProbe.h"
#include "support/RecordingCpu.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace vell;
using test::FakeRealtimeProvider;
using test::SoundServer;

constexpr int kSeconds = 60;

// The recorder: `<service base URL> <seconds>`. Says "recording" once the
// recording runs, then "cpu <seconds>" for the seconds that follow, stops
// and saves the recording, and says "stopped".
int recordChild(const QStringList& arguments)
{
    if (arguments.size() != 2)
        return 2;
    QTemporaryDir dir;
    Defaults defaults(dir.filePath(QStringLiteral("settings.ini")), {});
    LanguageManager language(defaults, QStringLiteral("global"));
    AppSettings appSettings(defaults);
    language.setLanguage(SupportedLanguage::english);
    APIClient client(QUrl(arguments[0]), QStringLiteral("access"));
    RecorderState state;
    Recorder::Services services;
    services.appSettings = &appSettings;
    services.language = &language;
    services.audio = std::make_shared<PulseDeviceBackend>();
    test::GrantedPermissionProbe permissions;
    LogindActivity activity;
    services.permissions = &permissions;
    services.activity = &activity;
    services.realtime = RealtimeEnvironment { &Clock::system(), {}, {} };
    test::CountingRecordingBackups backups;
    services.clock = &Clock::system();
    services.backups = &backups;
    Recorder recorder(state, std::move(services));
    try {
        test::awaitTask(recorder.startRecording(client, RecordingType::meeting, RecordingInputSource::dual, {}));
    } catch (const std::exception& error) {
        bench::say(QByteArray("failed ") + error.what());
        return 1;
    }
    if (state.phase() != RecordingPhase::recording || !state.hasSystemAudio()) {
        bench::say("failed " + state.error().value_or(QStringLiteral("not recording both sources")).toUtf8());
        return 1;
    }
    bench::say("recording");
    const double before = bench::processCpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(arguments[1].toInt()), &loop, &QEventLoop::quit);
    loop.exec();
    bench::say("cpu " + QByteArray::number(bench::processCpuSeconds() - before, 'f', 4));
    test::awaitTask(recorder.stopRecording(), 30000);
    bench::say(state.phase() == RecordingPhase::idle && !state.error() ? "stopped" : "failed to stop");
    return 0;
}

const bool registered = bench::registerChild("dual-recording", recordChild);

void DualRecordingCpuBesideParecord(benchmark::State& state)
{
    if (SoundServer::name().isEmpty()) {
        vell::bench::skipRepetition(state, "no test sound server (run under scripts/with-test-services)");
        return;
    }
    QTemporaryDir dir;
    test::FakeService service;
    FakeRealtimeProvider provider;
    bench::ProviderAnswers answers(provider);
    service.on("POST", QStringLiteral("/api/recordings"))
        .reply(200, R"({"id":"rec-bench","type":"meeting","title":"Bench","created_at":"2025-01-31T09:30:00Z"})");
    service.on("POST", QStringLiteral("/api/transcription/session"))
        .reply(200, test::mintedSessionJson(provider, "tok-bench"));

    for (auto _ : state) {
        // What plays into both sinks for the whole run, and the reference recording it.
        bench::ParecordReference parecords(dir.path(), kSeconds + 30);
        QProcess recorder;

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME" }) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            QDir().mkpath(path);
            environment.insert(QString::fromLatin1(name), path);
        }
        recorder.setProcessEnvironment(environment);
        // The recorder logs as the application does; into a file, so the
        // table stays readable.
        const QString log = dir.filePath(QStringLiteral("recorder.log"));
        recorder.setStandardErrorFile(log);
        recorder.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--bench-child"), QStringLiteral("dual-recording"), service.baseUrl().toString(),
                QString::number(kSeconds) });
        recorder.waitForStarted(5000);
        bench::measureRecordingChild(state, recorder, log, parecords, answers, kSeconds,
            { 30000, "the recorder did not run: ", "the recorder did not stop cleanly: ", 1.2 });
    }
}
// One 60-s round: the recording is long enough to average out its own
// periodic work (the 1-s system-audio check, the 0.16-s flushes).
BENCHMARK(DualRecordingCpuBesideParecord)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
