// The gap in system audio when the default output changes during a dual
// recording in the real window: the whole application (the composition root,
// its main window on the offscreen platform) records both sources against the
// development service while a steady tone plays into the default sink; the
// default sink is switched to a second one and back, the tone moved with it
// each time (as a desktop does), and the milliseconds of tone missing from
// what the application streamed to the provider are counted per switch, with
// both outputs playing, and with both idle. The reference, measured on the same tone, is
// `parecord` of the default sink's monitor, stopped and started again on the
// new monitor at each switch, as a script would do by hand.
//
// Needs the test sound server: scripts/bench runs it under
// scripts/with-test-services, once on each server.
#include "Client/AccountClient.h"
#include "support/AwaitTask.h"
#include "support/BenchChild.h"
#include "support/BenchFigure.h"
#include "support/DevService.h"
#include "support/FakeService.h"
#include "support/RecordingCpu.h"
#include "support/RecordingWindowChild.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using namespace vell;
using test::SoundServer;

constexpr double kToneSeconds = 5.0;
constexpr double kAmplitude = 0.5;
constexpr double kRate = 16000;
constexpr int kSwitches = 2;
constexpr char kSecondSink[] = "vell_bench_headset";
// What a switch may lose at most.
constexpr double kMostLostPerSwitchMs = 50;

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    return test::FakeService::waitUntil(done, timeoutMs);
}

void spinFor(int milliseconds)
{
    spinUntil([] { return false; }, milliseconds);
}

// The application, signed in through the launch environment: `<stop file>`.
// Says "recording" once a dual recording runs, stops it once the file
// exists and says "stopped".
int windowSwitchChild(const QStringList& arguments)
{
    if (arguments.size() != 1)
        return 2;
    const QString& stopFile = arguments[0];
    return bench::recordInWindow(0, [&] { spinUntil([&] { return QFile::exists(stopFile); }, 120000); });
}

const bool registered = bench::registerChild("window-switch", windowSwitchChild);

std::vector<float> floatsOfPcm16(const QByteArray& bytes)
{
    std::vector<float> samples(std::size_t(bytes.size()) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t value = 0;
        std::memcpy(&value, bytes.constData() + 2 * i, 2);
        samples[i] = float(value) / 32768.0F;
    }
    return samples;
}

struct Gaps {
    double ours = 0; // per switch
    double parecord = 0;
};

// Moves the tone to `sink` as a desktop does when the default output
// changes: the default first, then the playing stream.
bool switchTo(const QString& sink)
{
    if (!SoundServer::pactl({ QStringLiteral("set-default-sink"), sink }))
        return false;
    if (const auto input = SoundServer::sinkInputIndex(QStringLiteral("vell-bench-tone")))
        return bool(SoundServer::pactl({ QStringLiteral("move-sink-input"), *input, sink }));
    return true;
}

std::optional<Gaps> measureOnce(
    const QString& folder, const QString& tone, test::DevService& service, const AuthResponse& tokens, bool playing)
{
    const QString speakers = SoundServer::defaultSink();
    const QString second = QString::fromLatin1(kSecondSink);
    const auto module = SoundServer::loadModule(QStringLiteral("module-null-sink"),
        { QStringLiteral("sink_name=") + second, QStringLiteral("rate=44100"), QStringLiteral("channels=1") });
    if (!module)
        return std::nullopt;
    std::optional<Gaps> gaps;
    // Playing outputs: a player of silence on each, at the latency it asks
    // for by default (up to 2 s on PulseAudio), as a music player beside the
    // recording. Idle ones: nothing else plays on them.
    QProcess keepSpeakers;
    QProcess keepSecond;
    if (playing) {
        for (auto [player, sink] : { std::pair { &keepSpeakers, speakers }, std::pair { &keepSecond, second } })
            bench::startProcess(*player, QStringLiteral("pacat"),
                { QStringLiteral("--playback"), QStringLiteral("--device=") + sink, QStringLiteral("/dev/zero") });
    }
    const int connectionsBefore = int(service.realtime().connections().size());
    {
        const QString stopFile = folder + QStringLiteral("/stop");
        QFile::remove(stopFile);
        QProcess application;
        bench::startWindowChild(application, folder, service, tokens, { QStringLiteral("window-switch"), stopFile });
        bench::LineReader lines(application);
        const auto first = lines.next(90000);
        if (first && *first == "recording") {
            // Wake the sink, then the tone.
            const QString hum = test::TonePlayer::writeToneWav(folder, 200, 0.1, 0.05);
            test::TonePlayer::play(speakers, hum);
            spinFor(500);
            const auto audioBefore = service.realtime().connections().size() > std::size_t(connectionsBefore)
                ? service.realtime().connections().back().audio().size()
                : 0;
            QProcess recorder;
            const QString parts[] = { folder + QStringLiteral("/parecord-1.raw"),
                folder + QStringLiteral("/parecord-2.raw"), folder + QStringLiteral("/parecord-3.raw") };
            SoundServer::startParecord(recorder, speakers + QStringLiteral(".monitor"), parts[0]);
            spinFor(300);
            QProcess player;
            player.start(QStringLiteral("paplay"),
                { QStringLiteral("--device=") + speakers, QStringLiteral("--property=media.name=vell-bench-tone"),
                    tone });
            spinFor(1500);
            switchTo(second);
            bench::stopProcess(recorder);
            SoundServer::startParecord(recorder, second + QStringLiteral(".monitor"), parts[1]);
            spinFor(2000);
            switchTo(speakers);
            bench::stopProcess(recorder);
            SoundServer::startParecord(recorder, speakers + QStringLiteral(".monitor"), parts[2]);
            const bool played = SoundServer::finish(player, 15000);
            spinFor(500);
            bench::stopProcess(recorder);
            QFile(stopFile).open(QIODevice::WriteOnly);
            const auto last = lines.next(60000);
            if (played && last && *last == "stopped"
                && service.realtime().connections().size() > std::size_t(connectionsBefore)) {
                const QByteArray streamed = service.realtime().connections().back().audio().mid(audioBefore);
                // The mix halves each side: the tone is at half its level.
                const double ours
                    = test::missingToneMilliseconds(floatsOfPcm16(streamed), kRate, kAmplitude / 2, kToneSeconds);
                std::vector<float> reference;
                for (const QString& part : parts) {
                    const std::vector<float> samples = test::readRawFloats(part);
                    reference.insert(reference.end(), samples.begin(), samples.end());
                }
                gaps = Gaps { ours / kSwitches,
                    test::missingToneMilliseconds(reference, kRate, kAmplitude, kToneSeconds) / kSwitches };
            } else {
                std::fprintf(stderr, "window switch: the round failed (%s)\n", last ? last->constData() : "no answer");
            }
        } else {
            std::fprintf(stderr, "window switch: %s\n", first ? first->constData() : "the application said nothing");
        }
        bench::stopProcess(application);
    }
    bench::stopProcess(keepSpeakers);
    bench::stopProcess(keepSecond);
    SoundServer::pactl({ QStringLiteral("set-default-sink"), speakers });
    SoundServer::unloadModule(*module);
    return gaps;
}

void WindowOutputSwitchGapVersusParecord(benchmark::State& state)
{
    if (SoundServer::name().isEmpty()) {
        vell::bench::skipRepetition(state, "needs the test sound server (scripts/with-test-services)");
        return;
    }
    QTemporaryDir folder;
    test::DevService service;
    // What the application streams is what is measured.
    service.realtime().setKeepsAudio(true);
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const AuthResponse tokens = test::awaitTask(client.account().login(account.email, account.password, std::nullopt));
    const QString tone = test::TonePlayer::writeToneWav(folder.path(), 1000, kAmplitude, kToneSeconds);
    std::vector<double> ours;
    std::vector<double> reference;
    const bool playing = state.range(0) == 0;
    for (auto _ : state) {
        QTemporaryDir round;
        if (const auto gaps = measureOnce(round.path(), tone, service, tokens, playing)) {
            ours.push_back(gaps->ours);
            reference.push_back(gaps->parecord);
            std::fprintf(stderr, "[ switch ] %s, %s outputs: %.1f ms lost per switch (%s 50 ms), parecord %.1f ms\n",
                qPrintable(SoundServer::name()), playing ? "playing" : "idle", gaps->ours,
                gaps->ours <= kMostLostPerSwitchMs ? "within" : "OVER", gaps->parecord);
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
    vell::bench::reportFigure(state, mean(ours), mean(reference), "ms gap per switch",
        "parecord across the same switches", vell::bench::Better::lower);
    state.counters["ours_gap_ms"] = mean(ours);
    state.counters["ours_worst_ms"] = *std::max_element(ours.begin(), ours.end());
    state.counters["parecord_gap_ms"] = mean(reference);
    state.counters["rounds"] = double(ours.size());
    state.counters["rounds_over_50ms"]
        = double(std::count_if(ours.begin(), ours.end(), [](double gap) { return gap > kMostLostPerSwitchMs; }));
}
// 0: both outputs play; 1: both are idle but for the recording.
BENCHMARK(WindowOutputSwitchGapVersusParecord)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
