// The event-stream road (framing, the UTF-8 check, one JSON decode per frame
// into events delivered on the stream) beside its reference in the same
// iterations: framing with memchr plus a bare simdjson parse of each frame's
// data, in one loop. Ten thousand small frames, and one large frame of
// 256 KiB, 1 MiB and 4 MiB; the body is fed in 16 KiB network-sized pieces.
#include "Client/CompanionStreamParser.h"
#include "Client/EventStreamReader.h"
#include "support/BenchFigure.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <simdjson.h>

namespace {

using Clock = vell::bench::ThreadCpuClock;

QByteArray manyFrames()
{
    QByteArray stream;
    for (int i = 0; i < 10000; ++i)
        stream += "event: token\ndata: {\"text\":\"word " + QByteArray::number(i) + "\"}\n\n";
    return stream;
}

QByteArray oneLargeFrame(qsizetype textBytes)
{
    return "event: token\ndata: {\"text\":\"" + QByteArray(textBytes, 'a') + "\"}\n\n";
}

// The reader fed in 16 KiB pieces; the events are taken as they come. Both
// roads stay out of line, so that a profile tells them apart.
[[gnu::noinline]] std::size_t readStream(const QByteArray& bytes)
{
    auto [stream, continuation] = vell::makeStream<vell::CompanionStreamEvent>();
    vell::EventStreamReader<vell::CompanionStreamParser> reader(continuation);
    std::size_t events = 0;
    for (qsizetype at = 0; at < bytes.size(); at += 16384) {
        reader.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(16384, bytes.size() - at)));
        while (auto event = stream.tryNext())
            ++events;
    }
    reader.finishInput();
    while (stream.tryNext())
        ++events;
    return events;
}

// The reference: frames found with memchr (LF LF), the data line of each
// parsed by a bare simdjson parser, all over the whole body at once.
// The body is given with SIMDJSON_PADDING bytes after it, so that frames are
// parsed in place.
[[gnu::noinline]] std::size_t frameAndParse(const std::string& padded, std::size_t size, simdjson::dom::parser& parser)
{
    std::size_t frames = 0;
    const char* at = padded.data();
    const char* end = at + size;
    while (at < end) {
        const char* frameEnd = at;
        for (;;) {
            const void* lf = std::memchr(frameEnd, '\n', std::size_t(end - frameEnd));
            if (!lf) {
                frameEnd = end;
                break;
            }
            frameEnd = static_cast<const char*>(lf);
            if (frameEnd + 1 < end && frameEnd[1] == '\n')
                break;
            ++frameEnd;
        }
        const char* data = static_cast<const char*>(std::memchr(at, '\n', std::size_t(frameEnd - at)));
        if (data && data + 7 <= frameEnd) {
            data += 7; // "\ndata: "
            simdjson::dom::element root;
            if (parser.parse(data, std::size_t(frameEnd - data), false).get(root) == simdjson::SUCCESS)
                ++frames;
        }
        at = frameEnd + 2;
    }
    return frames;
}

void roadAgainstReference(benchmark::State& state, const QByteArray& bytes)
{
    simdjson::dom::parser parser;
    const std::string padded = bytes.toStdString() + std::string(simdjson::SIMDJSON_PADDING, '\0');
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(readStream(bytes));
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        benchmark::DoNotOptimize(frameAndParse(padded, std::size_t(bytes.size()), parser));
        reference += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double megabytes = double(bytes.size()) * double(state.iterations()) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["ns_per_byte"] = ours * 1e9 / (megabytes * 1e6);
    // Throughput as a share of the reference's: at least 0.5 is the goal.
    vell::bench::reportFigure(state, megabytes / ours, megabytes / reference, "MB/s",
        "memchr framing + bare simdjson parse", vell::bench::Better::higher);
}

void BM_EventStream_10000Frames(benchmark::State& state)
{
    static const QByteArray bytes = manyFrames();
    roadAgainstReference(state, bytes);
}
BENCHMARK(BM_EventStream_10000Frames)->Unit(benchmark::kMillisecond);

void BM_EventStream_OneLargeFrame(benchmark::State& state)
{
    const QByteArray bytes = oneLargeFrame(state.range(0) * 1024);
    roadAgainstReference(state, bytes);
}
BENCHMARK(BM_EventStream_OneLargeFrame)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace
