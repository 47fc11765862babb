// Audio processing figures, each beside a reference measured in the same run:
// 16-bit conversion against allocating its output and copying into it,
// resampling an hour of 48 kHz stereo to 16 kHz mono against sox, and AAC
// re-encoding of an hour against the ffmpeg command line (three alternating
// rounds each, median and spread), with the encoder's peak memory for ten
// minutes, an hour and four hours, each in a fresh process above the same
// program's encoding of one second, beside ffmpeg's.
//
// VELLDESK_BENCH_AUDIO_SECONDS shortens the hour (for a quick look).

#include "Audio/AudioCompressor.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/PCM16.h"
#include "Audio/PCMBuffer.h"
#include "Audio/PCMResampler.h"
#include "Audio/WavFileReader.h"
#include "support/BenchChild.h"
#include "support/BenchFigure.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace vell;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int benchSeconds()
{
    const int value = qEnvironmentVariableIntValue("VELLDESK_BENCH_AUDIO_SECONDS");
    return value > 0 ? value : 3600;
}

QTemporaryDir& workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A WAV file of a 440 Hz sine: sox writes it when it is installed, else our
// writer does (both give 16-bit PCM).
QString sineWav(int rate, int channels, int seconds)
{
    const QString path = workDir().filePath(QStringLiteral("sine-%1-%2-%3.wav").arg(rate).arg(channels).arg(seconds));
    if (QFile::exists(path))
        return path;
    AudioFileWriter writer(path, rate, channels);
    constexpr std::uint32_t block = 16384;
    const std::uint64_t total = std::uint64_t(rate) * std::uint64_t(seconds);
    auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(rate, std::uint32_t(channels)), block);
    for (std::uint64_t offset = 0; offset < total; offset += block) {
        const auto frames = std::uint32_t(std::min<std::uint64_t>(block, total - offset));
        buffer.setFrameLength(frames);
        for (int c = 0; c < channels; ++c) {
            for (std::uint32_t f = 0; f < frames; ++f)
                buffer.floatChannelData(std::uint32_t(c))[f]
                    = float(0.5 * std::sin(2 * std::numbers::pi * 440 * double(offset + f) / rate));
        }
        writer.append(*pcm16Data(buffer));
    }
    writer.finalize();
    return path;
}

// Runs a command line tool; its wall time in seconds, or a negative value when
// it is missing or fails.
double timeTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return secondsSince(start);
}

void BM_Pcm16VersusMemcpy(benchmark::State& state)
{
    const auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), 16000);
    buffer.setFrameLength(16000);
    for (std::uint32_t f = 0; f < 16000; ++f)
        buffer.floatChannelData(0)[f] = float(std::sin(f * 0.01));
    const QByteArray reference = *pcm16Data(buffer);
    double convert = 0;
    double copy = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto bytes = pcm16Data(buffer);
        benchmark::DoNotOptimize(bytes->data());
        convert += secondsSince(start);
        // The reference: allocating the same output and copying into it.
        start = Clock::now();
        QByteArray target(reference.size(), Qt::Uninitialized);
        std::memcpy(target.data(), reference.constData(), std::size_t(reference.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        copy += secondsSince(start);
    }
    const auto n = double(state.iterations());
    bench::reportFigure(state, convert / n * 1e6, copy / n * 1e6, "us", "allocate + memcpy", bench::Better::lower);
    bench::setGoal(state, 2.0);
}
BENCHMARK(BM_Pcm16VersusMemcpy);

// Our resampling of a 48 kHz stereo file to 16 kHz mono, written as 16-bit
// WAV: the seconds it took.
double resampleOnce(const QString& input, const QString& output)
{
    const auto start = Clock::now();
    WavFileReader reader(input);
    auto resampler = PCMResampler::create(reader.processingFormat(), 1, 16000);
    AudioFileWriter writer(output, 16000, 1);
    auto chunk = *PCMBuffer::allocate(reader.processingFormat(), 16384);
    while (reader.read(chunk) > 0)
        writer.append(*pcm16Data(*resampler->resample(chunk)));
    if (const auto tail = resampler->flush(); tail && tail->frameLength() > 0)
        writer.append(*pcm16Data(*tail));
    writer.finalize();
    return secondsSince(start);
}

constexpr int kRounds = 3;

// Runs ours and the tool in alternating rounds, so that a change of the
// machine's load falls on both; reports the medians and the spread of the
// ratio over the rounds.
template <class Ours, class Theirs>
void alternatingRounds(benchmark::State& state, const char* toolName, Ours ours, Theirs theirs)
{
    std::vector<double> oursSeconds;
    std::vector<double> toolSeconds;
    std::vector<double> ratios;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            oursSeconds.push_back(ours());
            toolSeconds.push_back(theirs());
            if (toolSeconds.back() > 0)
                ratios.push_back(oursSeconds.back() / toolSeconds.back());
        }
    }
    state.counters["audio_s"] = benchSeconds();
    state.counters["rounds"] = double(oursSeconds.size());
    state.counters["realtime_x"] = benchSeconds() / bench::median(oursSeconds);
    if (ratios.size() == oursSeconds.size()) {
        bench::reportFigure(state, bench::median(oursSeconds), bench::median(toolSeconds), "s", toolName,
            bench::Better::lower, bench::spreadOf(ratios));
        state.counters["ratio"] = bench::median(ratios);
    } else {
        state.counters["ours_s"] = bench::median(oursSeconds);
        state.SetLabel(std::string(toolName) + " is missing: no reference");
    }
}

void BM_ResampleHourVersusSox(benchmark::State& state)
{
    const QString input = sineWav(48000, 2, benchSeconds());
    const QString ours = workDir().filePath(QStringLiteral("ours-16k.wav"));
    const QString theirs = workDir().filePath(QStringLiteral("sox-16k.wav"));
    // The same conversion by sox: the same soxr recipe (very high quality),
    // mixing to mono, and no dither (-D), which our 16-bit writer adds none of.
    alternatingRounds(
        state, "sox -D rate -v", [&] { return resampleOnce(input, ours); },
        [&] {
            return timeTool(QStringLiteral("sox"), { "-D", input, theirs, "remix", "-", "rate", "-v", "16000" });
        });
}
BENCHMARK(BM_ResampleHourVersusSox)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

QStringList ffmpegAac(const QString& input, const QString& output)
{
    return { "-nostdin", "-loglevel", "error", "-y", "-i", input, "-c:a", "aac", "-b:a", "48000", output };
}

void BM_AacHourVersusFfmpeg(benchmark::State& state)
{
    const QString hour = sineWav(16000, 1, benchSeconds());
    const QString target = workDir().filePath(QStringLiteral("ours.m4a"));
    const QString theirs = workDir().filePath(QStringLiteral("ffmpeg.m4a"));
    alternatingRounds(
        state, "ffmpeg -c:a aac",
        [&] {
            const auto start = Clock::now();
            AudioCompressor::compress(hour, target, 48000);
            return secondsSince(start);
        },
        [&] { return timeTool(QStringLiteral("ffmpeg"), ffmpegAac(hour, theirs)); });
}
BENCHMARK(BM_AacHourVersusFfmpeg)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// The encoder in a fresh process: "aac <input> <output>", or "idle" to measure
// what the process holds before any work.
[[maybe_unused]] const bool kAacChild = bench::registerChild("aac", [](const QStringList& arguments) {
    if (arguments.value(0) == QStringLiteral("idle"))
        return 0;
    if (arguments.size() != 2)
        return 2;
    AudioCompressor::compress(arguments[0], arguments[1], 48000);
    return 0;
});

// Peak memory of one encode per length (10 minutes, the hour, four hours),
// each in a fresh process, above the peak of the same program encoding one
// second, beside ffmpeg's measured the same way. What opening FFmpeg costs
// whatever the length (its libraries, about 18 MiB on Debian 12, and the
// encoder's tables) is in both idle peaks; ours is reported on its own as
// "open_MiB", the one-second encode above a process that did no work.
void BM_AacPeakMemoryVersusFfmpeg(benchmark::State& state)
{
    const int lengths[] = { std::max(1, benchSeconds() / 6), benchSeconds(), 4 * benchSeconds() };
    const int length = lengths[state.range(0)];
    const QString input = sineWav(16000, 1, length);
    const QString second = sineWav(16000, 1, 1);
    const QString target = workDir().filePath(QStringLiteral("peak-ours.m4a"));
    const QString theirs = workDir().filePath(QStringLiteral("peak-ffmpeg.m4a"));
    double ours = -1;
    double ffmpeg = -1;
    double open = -1;
    for (auto _ : state) {
        const double oursNothing = bench::peakMegabytesOfChild("aac", { QStringLiteral("idle") });
        QFile::remove(target);
        const double oursIdle = bench::peakMegabytesOfChild("aac", { second, target });
        QFile::remove(target);
        const double oursPeak = bench::peakMegabytesOfChild("aac", { input, target });
        const double ffmpegIdle = bench::peakMegabytesOfCommand(QStringLiteral("ffmpeg"), ffmpegAac(second, theirs));
        const double ffmpegPeak = bench::peakMegabytesOfCommand(QStringLiteral("ffmpeg"), ffmpegAac(input, theirs));
        if (oursIdle >= 0 && oursPeak >= 0)
            ours = std::max(0.0, oursPeak - oursIdle);
        if (oursNothing >= 0 && oursIdle >= 0)
            open = oursIdle - oursNothing;
        if (ffmpegIdle >= 0 && ffmpegPeak >= 0)
            ffmpeg = std::max(0.0, ffmpegPeak - ffmpegIdle);
    }
    state.counters["audio_s"] = length;
    if (open >= 0)
        state.counters["open_MiB"] = open;
    if (ours < 0) {
        state.SkipWithError("the encoder could not be run in a fresh process");
    } else if (ffmpeg >= 0) {
        // Both may be a fraction of a MiB: the ratio of two such is noise,
        // the goal is a margin.
        bench::reportFigure(state, ours, ffmpeg, "MiB", "ffmpeg above its one-second peak", bench::Better::lower);
        bench::setGoalMargin(state, 4.0);
    } else {
        state.counters["ours_MiB"] = ours;
    }
}
BENCHMARK(BM_AacPeakMemoryVersusFfmpeg)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("length")
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

} // namespace
