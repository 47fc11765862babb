// The gap in system audio when the default output changes mid-capture: a
// steady tone plays into the default sink, the sink is switched and the tone
// moved to it, and the milliseconds of tone missing from the captured samples
// are counted. The reference, measured on the same tone, is `parecord` on the
// default sink's monitor, stopped and started again on the new monitor at the
// switch, as a script would do by hand.
//
// Needs the test sound server: scripts/bench runs it under
// scripts/with-test-services, once on each server.

#include "Audio/PCMBuffer.h"
#include "Audio/SystemAudioCapture.h"
#include "Platform/PulseDeviceBackend.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>
#include <memory>

using namespace vell;
using test::SoundServer;

namespace {

constexpr double kToneSeconds = 3.0;
constexpr double kAmplitude = 0.5;
constexpr double kRate = 16000;

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

// The samples are shared with the collector: a stream that ends only when its
// capture is destroyed resumes the collector after the caller's scope is gone.
QCoro::Task<void> collect(AudioBufferStream stream, std::shared_ptr<std::vector<float>> out)
{
    while (auto buffer = co_await stream.next()) {
        const float* data = buffer->floatChannelData(0);
        out->insert(out->end(), data, data + buffer->frameLength());
    }
}

void stopRecorder(QProcess& recorder)
{
    recorder.terminate();
    SoundServer::finish(recorder, 5000);
}

struct Gaps {
    double ours = 0;
    double parecord = 0;
};

// One switch from the default sink to a new one while the tone plays. With
// `keepRunning`, a low-latency recorder holds the new sink's monitor from the
// moment the sink appears (as a level meter does).
std::optional<Gaps> measureOnce(const QString& folder, const QString& tone, bool keepRunning)
{
    const QString speakers = SoundServer::defaultSink();
    const auto module = SoundServer::loadModule(QStringLiteral("module-null-sink"),
        { QStringLiteral("sink_name=vell_bench_headset"), QStringLiteral("rate=44100"), QStringLiteral("channels=1") });
    if (!module)
        return std::nullopt;
    std::optional<Gaps> gaps;
    QProcess keeper;
    if (keepRunning)
        SoundServer::startParecord(keeper, QStringLiteral("vell_bench_headset.monitor"), QStringLiteral("/dev/null"));
    {
        SystemAudioCapture capture(std::make_shared<PulseDeviceBackend>());
        test::awaitTask(capture.start());
        const auto collected = std::make_shared<std::vector<float>>();
        std::vector<float>& ours = *collected;
        auto collector = collect(capture.audioBuffers(), collected);
        // Wake the sink, then the tone.
        const QString click = test::TonePlayer::writeToneWav(folder, 200, 0.1, 0.05);
        test::TonePlayer::play(speakers, click);
        spinUntil([] { return false; }, 300);
        ours.clear();

        QProcess recorder;
        const QString firstPart = folder + QStringLiteral("/parecord-1.raw");
        const QString secondPart = folder + QStringLiteral("/parecord-2.raw");
        SoundServer::startParecord(recorder, speakers + QStringLiteral(".monitor"), firstPart);
        spinUntil([] { return false; }, 300);
        QProcess player;
        player.start(QStringLiteral("paplay"),
            { QStringLiteral("--device=") + speakers, QStringLiteral("--property=media.name=vell-bench-tone"), tone });
        spinUntil([] { return false; }, 1000);

        SoundServer::pactl({ QStringLiteral("set-default-sink"), QStringLiteral("vell_bench_headset") });
        if (const auto input = SoundServer::sinkInputIndex(QStringLiteral("vell-bench-tone")))
            SoundServer::pactl({ QStringLiteral("move-sink-input"), *input, QStringLiteral("vell_bench_headset") });
        stopRecorder(recorder);
        SoundServer::startParecord(recorder, QStringLiteral("vell_bench_headset.monitor"), secondPart);

        const bool played = SoundServer::finish(player, 10000);
        spinUntil([] { return false; }, 500);
        stopRecorder(recorder);
        test::awaitTask(capture.stop());
        if (played) {
            std::vector<float> reference = test::readRawFloats(firstPart);
            const std::vector<float> second = test::readRawFloats(secondPart);
            reference.insert(reference.end(), second.begin(), second.end());
            gaps = Gaps { test::missingToneMilliseconds(ours, kRate, kAmplitude, kToneSeconds),
                test::missingToneMilliseconds(reference, kRate, kAmplitude, kToneSeconds) };
        }
    }
    if (keepRunning)
        stopRecorder(keeper);
    SoundServer::pactl({ QStringLiteral("set-default-sink"), speakers });
    SoundServer::unloadModule(*module);
    return gaps;
}

void BM_DefaultSinkSwitchGapVersusParecord(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE")) {
        vell::bench::skipRepetition(state, "needs the test sound server (scripts/with-test-services)");
        return;
    }
    QTemporaryDir folder;
    const QString tone = test::TonePlayer::writeToneWav(folder.path(), 1000, kAmplitude, kToneSeconds);
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        if (const auto gaps = measureOnce(folder.path(), tone, state.range(0) == 1)) {
            ours.push_back(gaps->ours);
            reference.push_back(gaps->parecord);
        }
    }
    if (ours.empty()) {
        state.SkipWithError("no switch could be measured");
        return;
    }
    const auto mean = [](const std::vector<double>& values) {
        double sum = 0;
        for (double value : values)
            sum += value;
        return sum / double(values.size());
    };
    vell::bench::reportFigure(
        state, mean(ours), mean(reference), "ms gap", "parecord across the same switch", vell::bench::Better::lower);
    state.counters["ours_gap_ms"] = mean(ours);
    state.counters["ours_worst_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["parecord_gap_ms"] = mean(reference);
    state.counters["parecord_worst_ms"] = *std::max_element(reference.begin(), reference.end());
    state.counters["switches"] = double(ours.size());
}
// 0: the new sink idles until the tone moves in; 1: a recorder keeps it running.
BENCHMARK(BM_DefaultSinkSwitchGapVersusParecord)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
