// Audio processing figures, each beside a reference measured in the same run:
// 16-bit conversion against memcpy of its output bytes, resampling an hour of
// 48 kHz stereo to 16 kHz mono against sox, and AAC re-encoding of an hour
// against the ffmpeg command line, with the encoder's peak memory for ten
// minutes and for an hour.
//
// VELLDESK_BENCH_AUDIO_SECONDS shortens the hour (for a quick look).

#include "Audio/AudioCompressor.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/PCM16.h"
#include "Audio/PCMBuffer.h"
#include "Audio/PCMResampler.h"
#include "Audio/WavFileReader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <string>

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

long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0)
            return std::stol(line.substr(length + 1));
    }
    return -1;
}

// Peak resident memory added by `work`, in MiB (the kernel's high-water mark
// is reset first).
template <class Fn> double peakMegabytesDuring(Fn work)
{
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS:");
    work();
    return double(statusKilobytes("VmHWM:") - before) / 1024.0;
}

void BM_Pcm16VersusMemcpy(benchmark::State& state)
{
    const auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), 16000);
    buffer.setFrameLength(16000);
    for (std::uint32_t f = 0; f < 16000; ++f)
        buffer.floatChannelData(0)[f] = float(std::sin(f * 0.01));
    const QByteArray reference = *pcm16Data(buffer);
    QByteArray target(reference.size(), Qt::Uninitialized);
    double convert = 0;
    double copy = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        auto bytes = pcm16Data(buffer);
        benchmark::DoNotOptimize(bytes->data());
        convert += secondsSince(start);
        start = Clock::now();
        std::memcpy(target.data(), reference.constData(), std::size_t(reference.size()));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        copy += secondsSince(start);
    }
    const auto n = double(state.iterations());
    state.counters["pcm16_us"] = convert / n * 1e6;
    state.counters["memcpy_us"] = copy / n * 1e6;
    state.counters["pcm16_over_memcpy"] = convert / copy;
}
BENCHMARK(BM_Pcm16VersusMemcpy);

void BM_ResampleHourVersusSox(benchmark::State& state)
{
    const int seconds = benchSeconds();
    const QString input = sineWav(48000, 2, seconds);
    const QString ours = workDir().filePath(QStringLiteral("ours-16k.wav"));
    const QString theirs = workDir().filePath(QStringLiteral("sox-16k.wav"));
    double oursSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        WavFileReader reader(input);
        auto resampler = PCMResampler::create(reader.processingFormat(), 1, 16000);
        AudioFileWriter writer(ours, 16000, 1);
        auto chunk = *PCMBuffer::allocate(reader.processingFormat(), 16384);
        while (reader.read(chunk) > 0)
            writer.append(*pcm16Data(*resampler->resample(chunk)));
        if (const auto tail = resampler->flush(); tail && tail->frameLength() > 0)
            writer.append(*pcm16Data(*tail));
        writer.finalize();
        oursSeconds = secondsSince(start);
    }
    // The same conversion by sox at its very high quality (the same soxr
    // recipe), mixing to mono.
    const double soxSeconds = timeTool(QStringLiteral("sox"), { input, theirs, "remix", "-", "rate", "-v", "16000" });
    state.counters["audio_s"] = seconds;
    state.counters["ours_s"] = oursSeconds;
    state.counters["sox_s"] = soxSeconds;
    if (soxSeconds > 0)
        state.counters["ours_over_sox"] = oursSeconds / soxSeconds;
    state.counters["realtime_x"] = seconds / oursSeconds;
}
BENCHMARK(BM_ResampleHourVersusSox)->Iterations(1)->Unit(benchmark::kSecond);

void BM_AacHourVersusFfmpeg(benchmark::State& state)
{
    const int seconds = benchSeconds();
    const QString tenMinutes = sineWav(16000, 1, std::max(1, seconds / 6));
    const QString hour = sineWav(16000, 1, seconds);
    const QString target = workDir().filePath(QStringLiteral("ours.m4a"));
    double oursSeconds = 0;
    double peakShort = 0;
    double peakLong = 0;
    for (auto _ : state) {
        peakShort = peakMegabytesDuring([&] { AudioCompressor::compress(tenMinutes, target, 48000); });
        const auto start = Clock::now();
        peakLong = peakMegabytesDuring([&] { AudioCompressor::compress(hour, target, 48000); });
        oursSeconds = secondsSince(start);
    }
    const double ffmpegSeconds = timeTool(QStringLiteral("ffmpeg"),
        { "-nostdin", "-loglevel", "error", "-y", "-i", hour, "-c:a", "aac", "-b:a", "48000",
            workDir().filePath(QStringLiteral("ffmpeg.m4a")) });
    state.counters["audio_s"] = seconds;
    state.counters["ours_s"] = oursSeconds;
    state.counters["ffmpeg_s"] = ffmpegSeconds;
    if (ffmpegSeconds > 0)
        state.counters["ours_over_ffmpeg"] = oursSeconds / ffmpegSeconds;
    state.counters["peak_MiB_sixth"] = peakShort;
    state.counters["peak_MiB_full"] = peakLong;
}
BENCHMARK(BM_AacHourVersusFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
