// How far apart the microphone and the system output lie in a dual
// capture: a train of clicks reaches both sources at one instant (a combining
// sink plays into the speakers and the microphone's feed in step), the
// capture records them in two channels, and the largest offset between a
// click on one channel and the same click on the other is the figure. The
// system side is started 0, 130 or 350 ms after the microphone, as a busy
// server makes it. The reference is two parecords of the same two sources,
// started together, hearing the same clicks.
//
// Needs the test sound server: scripts/bench runs it under
// scripts/with-test-services, once on each server.

#include "Audio/AudioCaptureConfig.h"
#include "Audio/DualAudioCapture.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Platform/PulseDeviceBackend.h"
#include "support/AwaitTask.h"
#include "support/BenchFigure.h"
#include "support/ClickTrain.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace vell;

namespace {

constexpr double kRate = 16000;

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The largest offset of the paired clicks, in ms; none when too few clicks
// of either source were heard (a null sink may swallow the start of its first
// sound: most clicks are enough).
std::optional<double> worstOffsetMs(const std::vector<float>& microphone, const std::vector<float>& system)
{
    const auto mic = test::clickOnsets(microphone, kRate);
    const auto sys = test::clickOnsets(system, kRate);
    if (mic.size() < 4 || sys.size() < 4)
        return std::nullopt;
    double worst = 0;
    for (double offset : test::pairedOffsetsMs(mic, sys))
        worst = std::max(worst, std::fabs(offset));
    return worst;
}

// The capture, in two channels, of the clicks played into `sink`.
std::optional<double> measureCapture(const QString& clicks, const QString& sink, std::chrono::milliseconds delay)
{
    auto backend = std::make_shared<test::SlowOutputBackend>(std::make_shared<PulseDeviceBackend>(), delay);
    DualAudioCapture capture(backend, AudioCaptureConfig::defaultConfig(), /*mixToMono=*/false);
    test::awaitTask(capture.start());
    const auto collected = std::make_shared<test::TwoChannels>();
    const test::TwoChannels& channels = *collected;
    auto collector = test::collectChannels(capture.audioBuffers(), collected);
    spinFor(300);
    const bool played = test::TonePlayer::play(sink, clicks);
    spinFor(400);
    test::awaitTask(capture.stop());
    QElapsedTimer timer;
    timer.start();
    while (!channels.ended && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!played || !channels.ended)
        return std::nullopt;
    return worstOffsetMs(channels.microphone, channels.system);
}

// Two parecords of the same two sources, started together, of the same clicks.
std::optional<double> measureParecords(const QString& folder, const QString& clicks, const QString& sink)
{
    const QString micPath = folder + QStringLiteral("/parecord-mic.raw");
    const QString systemPath = folder + QStringLiteral("/parecord-system.raw");
    QProcess mic;
    QProcess system;
    test::SoundServer::startParecord(mic, qEnvironmentVariable("VELLDESK_TEST_MIC_SOURCE"), micPath);
    test::SoundServer::startParecord(
        system, qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK") + QStringLiteral(".monitor"), systemPath);
    spinFor(300);
    const bool played = test::TonePlayer::play(sink, clicks);
    spinFor(400);
    for (QProcess* recorder : { &mic, &system }) {
        recorder->terminate();
        test::SoundServer::finish(*recorder, 5000);
    }
    if (!played)
        return std::nullopt;
    return worstOffsetMs(test::readRawFloats(micPath), test::readRawFloats(systemPath));
}

void BM_DualCaptureClickOffsetVersusParecords(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE")) {
        vell::bench::skipRepetition(state, "needs the test sound server (scripts/with-test-services)");
        return;
    }
    QTemporaryDir folder;
    const QString clicks = test::writeClickTrain(folder.path());
    const QString slaves = qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK") + QLatin1Char(',')
        + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
    const auto module = test::SoundServer::loadModule(QStringLiteral("module-combine-sink"),
        { QStringLiteral("sink_name=vell_bench_both"), QStringLiteral("slaves=") + slaves });
    if (clicks.isEmpty() || !module) {
        vell::bench::skipRepetition(state, "no click train or no combining sink");
        return;
    }
    const QString sink = QStringLiteral("vell_bench_both");
    const auto delay = std::chrono::milliseconds(state.range(0));
    std::vector<double> ours;
    std::vector<double> reference;
    for (auto _ : state) {
        const auto captured = measureCapture(clicks, sink, delay);
        const auto parecords = measureParecords(folder.path(), clicks, sink);
        if (captured && parecords) {
            ours.push_back(*captured);
            reference.push_back(*parecords);
        }
    }
    test::SoundServer::unloadModule(*module);
    if (ours.empty()) {
        state.SkipWithError("no click could be measured");
        return;
    }
    vell::bench::reportFigure(state, vell::bench::median(ours), vell::bench::median(reference), "ms offset",
        "two parecords of the same sources", vell::bench::Better::lower);
    state.counters["ours_worst_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["parecord_worst_ms"] = *std::max_element(reference.begin(), reference.end());
}
// The system side starts this many ms after the microphone.
BENCHMARK(BM_DualCaptureClickOffsetVersusParecords)
    ->Arg(0)
    ->Arg(130)
    ->Arg(350)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
