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

// The gaps between the clicks of the train, irregular so that a click can
// never be paired with the wrong one of the other source.
constexpr double kClickGaps[] = { 0.55, 0.8, 0.65, 0.9, 0.7 };
constexpr double kLeadSeconds = 0.3;
constexpr double kRate = 16000;

void putLE(QByteArray& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A 48 kHz stereo WAV: a quiet hum that wakes the null sinks, then 5 ms
// bursts of 1 kHz at 0.9 of full scale at the gaps above.
QString writeClickTrain(const QString& folder)
{
    constexpr std::uint32_t rate = 48000;
    std::vector<double> samples(std::size_t(kLeadSeconds * rate * 2), 0.0);
    for (std::size_t f = 0; f < std::size_t(kLeadSeconds * rate); ++f)
        samples[f] = 0.05 * std::sin(2 * std::numbers::pi * 200 * double(f) / rate);
    const auto click = [&] {
        for (std::uint32_t f = 0; f < rate / 200; ++f)
            samples.push_back(0.9 * std::sin(2 * std::numbers::pi * 1000 * f / rate));
    };
    click();
    for (double gap : kClickGaps) {
        samples.resize(samples.size() + std::size_t(gap * rate) - rate / 200, 0.0);
        click();
    }
    samples.resize(samples.size() + rate / 2, 0.0);

    QByteArray data;
    for (double value : samples) {
        const auto sample = std::uint16_t(std::int16_t(std::lround(value * 32767)));
        putLE(data, sample, 2);
        putLE(data, sample, 2);
    }
    QByteArray wav("RIFF");
    putLE(wav, std::uint32_t(36 + data.size()), 4);
    wav.append("WAVEfmt ");
    putLE(wav, 16, 4);
    putLE(wav, 1, 2);
    putLE(wav, 2, 2);
    putLE(wav, rate, 4);
    putLE(wav, rate * 4, 4);
    putLE(wav, 4, 2);
    putLE(wav, 16, 2);
    wav.append("data");
    putLE(wav, std::uint32_t(data.size()), 4);
    wav.append(data);
    const QString path = QDir(folder).filePath(QStringLiteral("clicks.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

// The onsets, in seconds, of the clicks in `samples`: the first sample above
// 0.2 after at least 0.3 s below it.
std::vector<double> clickOnsets(const std::vector<float>& samples, double rate)
{
    std::vector<double> onsets;
    std::ptrdiff_t last = -std::ptrdiff_t(rate);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) < 0.2F)
            continue;
        if (std::ptrdiff_t(i) - last > std::ptrdiff_t(0.3 * rate))
            onsets.push_back(double(i) / rate);
        last = std::ptrdiff_t(i);
    }
    return onsets;
}

// For each onset of `a`, how much later (ms) the nearest onset of `b` lies.
std::vector<double> pairedOffsetsMs(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> offsets;
    for (double onset : a) {
        if (b.empty())
            break;
        const auto nearest = std::min_element(
            b.begin(), b.end(), [&](double x, double y) { return std::fabs(x - onset) < std::fabs(y - onset); });
        offsets.push_back((*nearest - onset) * 1000);
    }
    return offsets;
}

struct TwoChannels {
    std::vector<float> microphone;
    std::vector<float> system;
    bool ended = false;
};

// The channels are shared with the collector: a stream that ends only when
// its capture is destroyed resumes the collector after the caller's scope is gone.
QCoro::Task<void> collectChannels(AudioBufferStream stream, std::shared_ptr<TwoChannels> out)
{
    while (true) {
        auto next = co_await captured(stream.next());
        if (next.failed() || !next.value())
            break;
        const PCMBuffer& buffer = *next.value();
        const float* mic = buffer.floatChannelData(0);
        const float* system = buffer.floatChannelData(1);
        if (mic && system) {
            out->microphone.insert(out->microphone.end(), mic, mic + buffer.frameLength());
            out->system.insert(out->system.end(), system, system + buffer.frameLength());
        }
    }
    out->ended = true;
}

// The test server, whose default output is answered only after `delay`: a
// system side that takes that much longer than the microphone to start, as
// a busy server or session manager makes it.
class SlowOutputBackend final : public AudioDeviceBackend {
public:
    SlowOutputBackend(std::shared_ptr<AudioDeviceBackend> inner, std::chrono::milliseconds delay)
        : m_inner(std::move(inner))
        , m_delay(delay)
    {
    }
    QCoro::Task<AudioDeviceInfo> defaultInput() override { return m_inner->defaultInput(); }
    QCoro::Task<AudioOutputInfo> defaultOutput() override
    {
        co_await sleepFor(m_delay);
        co_return co_await m_inner->defaultOutput();
    }
    QCoro::Task<std::unique_ptr<AudioDeviceStream>> openStream(AudioDeviceStreamRequest request) override
    {
        return m_inner->openStream(std::move(request));
    }
    AudioDeviceSubscription observeChanges(std::function<void()> handler) override
    {
        return m_inner->observeChanges(std::move(handler));
    }

private:
    std::shared_ptr<AudioDeviceBackend> m_inner;
    std::chrono::milliseconds m_delay;
};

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
    const auto mic = clickOnsets(microphone, kRate);
    const auto sys = clickOnsets(system, kRate);
    if (mic.size() < 4 || sys.size() < 4)
        return std::nullopt;
    double worst = 0;
    for (double offset : pairedOffsetsMs(mic, sys))
        worst = std::max(worst, std::fabs(offset));
    return worst;
}

// The capture, in two channels, of the clicks played into `sink`.
std::optional<double> measureCapture(const QString& clicks, const QString& sink, std::chrono::milliseconds delay)
{
    auto backend = std::make_shared<SlowOutputBackend>(std::make_shared<PulseDeviceBackend>(), delay);
    DualAudioCapture capture(backend, AudioCaptureConfig::defaultConfig(), /*mixToMono=*/false);
    test::awaitTask(capture.start());
    const auto collected = std::make_shared<TwoChannels>();
    const TwoChannels& channels = *collected;
    auto collector = collectChannels(capture.audioBuffers(), collected);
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

// parecord of one source at 16 kHz mono float into `path`.
void startRecorder(QProcess& recorder, const QString& source, const QString& path)
{
    recorder.start(QStringLiteral("parecord"),
        { QStringLiteral("--device=") + source, QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
            QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
            path });
    recorder.waitForStarted(5000);
}

// Two parecords of the same two sources, started together, of the same clicks.
std::optional<double> measureParecords(const QString& folder, const QString& clicks, const QString& sink)
{
    const QString micPath = folder + QStringLiteral("/parecord-mic.raw");
    const QString systemPath = folder + QStringLiteral("/parecord-system.raw");
    QProcess mic;
    QProcess system;
    startRecorder(mic, qEnvironmentVariable("VELLDESK_TEST_MIC_SOURCE"), micPath);
    startRecorder(system, qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK") + QStringLiteral(".monitor"), systemPath);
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
        state.SkipWithError("needs the test sound server (scripts/with-test-services)");
        return;
    }
    QTemporaryDir folder;
    const QString clicks = writeClickTrain(folder.path());
    const QString slaves = qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK") + QLatin1Char(',')
        + qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
    const auto module = test::SoundServer::loadModule(QStringLiteral("module-combine-sink"),
        { QStringLiteral("sink_name=vell_bench_both"), QStringLiteral("slaves=") + slaves });
    if (clicks.isEmpty() || !module) {
        state.SkipWithError("no click train or no combining sink");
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
