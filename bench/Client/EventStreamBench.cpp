// The event-stream road (framing, the UTF-8 check, one JSON decode per frame
// into events delivered on the stream) beside its reference in the same
// iterations: framing with memchr plus a bare simdjson parse of each frame's
// data, in one loop. Ten thousand small frames, and one large frame of
// 256 KiB, 1 MiB and 4 MiB; both roads get the body in the same 16 KiB
// network-sized pieces.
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

// One frame of the reference: its data line (the second line) parsed where
// it lies; the memory after the frame is readable for SIMDJSON_PADDING bytes.
bool parseFrameData(const char* at, const char* frameEnd, simdjson::dom::parser& parser)
{
    const char* data = static_cast<const char*>(std::memchr(at, '\n', std::size_t(frameEnd - at)));
    if (!data || data + 7 > frameEnd)
        return false;
    data += 7; // "\ndata: "
    simdjson::dom::element root;
    return parser.parse(data, std::size_t(frameEnd - data), false).get(root) == simdjson::SUCCESS;
}

// The first LF LF in [at, end), or end.
const char* findLfLf(const char* at, const char* end)
{
    while (at < end) {
        const char* lf = static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at)));
        if (!lf)
            return end;
        if (lf + 1 < end && lf[1] == '\n')
            return lf;
        at = lf + 1;
    }
    return end;
}

// The reference, fed the same 16 KiB pieces as ours: frames found with
// memchr (LF LF), the data line of each parsed by a bare simdjson parser. A
// frame that lies inside one piece is parsed where it lies; one that runs
// across pieces is first collected in `carry` (kept from run to run, as ours
// keeps its buffer), the least a reader of pieces has to copy. The body is
// given with SIMDJSON_PADDING bytes after it.
[[gnu::noinline]] std::size_t frameAndParse(
    const std::string& padded, std::size_t size, simdjson::dom::parser& parser, std::string& carry)
{
    std::size_t frames = 0;
    const auto parseCarry = [&] {
        const std::size_t length = carry.size();
        carry.reserve(length + simdjson::SIMDJSON_PADDING);
        frames += parseFrameData(carry.data(), carry.data() + length, parser) ? 1 : 0;
        carry.clear();
    };
    carry.clear();
    for (std::size_t piece = 0; piece < size; piece += 16384) {
        const char* at = padded.data() + piece;
        const char* end = padded.data() + std::min(size, piece + 16384);
        if (!carry.empty()) {
            // The delimiter may straddle the two pieces.
            const char* frameEnd = carry.back() == '\n' && *at == '\n' ? at - 1 : findLfLf(at, end);
            if (frameEnd == end) {
                carry.append(at, std::size_t(end - at));
                continue;
            }
            if (frameEnd < at) {
                carry.pop_back();
            } else {
                carry.append(at, std::size_t(frameEnd - at));
            }
            parseCarry();
            at = frameEnd + 2;
        }
        while (at < end) {
            const char* frameEnd = findLfLf(at, end);
            if (frameEnd == end) {
                carry.assign(at, std::size_t(end - at));
                break;
            }
            frames += parseFrameData(at, frameEnd, parser) ? 1 : 0;
            at = frameEnd + 2;
        }
    }
    if (!carry.empty())
        parseCarry();
    return frames;
}

void roadAgainstReference(benchmark::State& state, const QByteArray& bytes)
{
    simdjson::dom::parser parser;
    std::string carry;
    const std::string padded = bytes.toStdString() + std::string(simdjson::SIMDJSON_PADDING, '\0');
    double ours = 0;
    double reference = 0;
    // Both roads see the same frames.
    if (readStream(bytes) != frameAndParse(padded, std::size_t(bytes.size()), parser, carry)) {
        vell::bench::skipRepetition(state, "the two roads count different frames");
        return;
    }
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(readStream(bytes));
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        start = Clock::now();
        benchmark::DoNotOptimize(frameAndParse(padded, std::size_t(bytes.size()), parser, carry));
        reference += std::chrono::duration<double>(Clock::now() - start).count();
    }
    const double megabytes = double(bytes.size()) * double(state.iterations()) / 1e6;
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["ns_per_byte"] = ours * 1e9 / (megabytes * 1e6);
    // Throughput as a share of the reference's: at least 0.5 is the goal.
    vell::bench::reportFigure(state, megabytes / ours, megabytes / reference, "MB/s",
        "memchr framing + bare simdjson parse", vell::bench::Better::higher);
    vell::bench::setGoal(state, 0.5);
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
