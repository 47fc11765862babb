// One live-transcript event (an interim result, then its final one) at a
// two-hour transcript, beside the same at one minute, in the same run: the
// recorder's display texts and the parts the view model publishes. Both only
// grow at their end, so the ratio should stay near one.
#include "Core/AppSettings.h"
#include "Core/RecorderState.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/LogindActivity.h"
#include "Platform/PulseDeviceBackend.h"
#include "Recording/Recorder.h"
#include "support/BenchFigure.h"
#include "support/CountingRecordingBackups.h"
#include "support/GrantedPermissionProbe.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>

namespace {

using namespace vell;

struct Session {
    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("settings.ini")), {} };
    LanguageManager language { defaults, QStringLiteral("global") };
    AppSettings appSettings { defaults };
    RecorderState state;
    test::GrantedPermissionProbe permissions;
    LogindActivity activity;
    test::CountingRecordingBackups backups;
    std::unique_ptr<Recorder> recorder;
    int lines = 0;

    explicit Session(int committedLines)
    {
        language.setLanguage(SupportedLanguage::english);
        Recorder::Services services;
        services.appSettings = &appSettings;
        services.clock = &Clock::system();
        services.language = &language;
        services.backups = &backups;
        services.permissions = &permissions;
        services.activity = &activity;
        // Nothing is captured: the events come straight from the provider's side.
        services.audio = std::make_shared<PulseDeviceBackend>();
        recorder = std::make_unique<Recorder>(state, std::move(services));
        state.setPhase(RecordingPhase::recording);
        for (int i = 0; i < committedLines; ++i)
            event(true);
    }

    // About three seconds of speech per line, two speakers taking turns.
    void event(bool isFinal)
    {
        LiveTranscriptSegment segment;
        segment.text = "and then we looked at the numbers for the quarter " + std::to_string(lines);
        segment.speaker = "speaker_" + std::to_string((lines / 3) % 2);
        segment.isFinal = isFinal;
        (void)recorder->handleWebSocketEvent(WebSocketEvent::transcript(segment));
        if (isFinal)
            ++lines;
    }
};

double nanosecondsPerEvent(Session& session, int events)
{
    const auto start = bench::ThreadCpuClock::now();
    for (int i = 0; i < events; ++i)
        session.event(i % 2 == 1);
    return double((bench::ThreadCpuClock::now() - start).count()) / events;
}

void BM_TranscriptEventAtTwoHours(benchmark::State& state)
{
    Session minute(20); // one minute at about three seconds a line
    Session hours(2400); // two hours
    std::vector<double> ratios;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        reference = nanosecondsPerEvent(minute, 200);
        ours = nanosecondsPerEvent(hours, 200);
        ratios.push_back(ours / reference);
    }
    bench::reportFigure(state, ours / 1000, reference / 1000, "us/event", "one-minute transcript", bench::Better::lower,
        bench::spreadOf(ratios));
}
BENCHMARK(BM_TranscriptEventAtTwoHours)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
