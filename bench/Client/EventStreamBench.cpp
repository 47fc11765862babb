#include "Client/CompanionStreamParser.h"
#include "Client/EventStreamReader.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstring>

namespace {

QByteArray manyFrames()
{
    QByteArray stream;
    for (int i = 0; i < 10000; ++i)
        stream += "event: token\ndata: {\"text\":\"word " + QByteArray::number(i) + "\"}\n\n";
    return stream;
}

QByteArray oneLargeFrame()
{
    return "event: token\ndata: {\"text\":\"" + QByteArray(1024 * 1024, 'a') + "\"}\n\n";
}

// The reader fed in 16 KiB network-sized chunks.
void readStream(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        auto [stream, continuation] = vell::makeStream<vell::CompanionStreamEvent>();
        vell::EventStreamReader<vell::CompanionStreamParser> reader(continuation);
        for (qsizetype at = 0; at < bytes.size(); at += 16384)
            reader.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(16384, bytes.size() - at)));
        reader.finishInput();
        int events = 0;
        while (stream.tryNext())
            ++events;
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

// The reference: memchr over the same bytes for every LF.
void scanWithMemchr(benchmark::State& state, const QByteArray& bytes)
{
    for (auto _ : state) {
        std::size_t lines = 0;
        const char* at = bytes.constData();
        const char* end = at + bytes.size();
        while (const void* found = std::memchr(at, '\n', std::size_t(end - at))) {
            ++lines;
            at = static_cast<const char*>(found) + 1;
        }
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void BM_EventStream_10000Frames(benchmark::State& state)
{
    readStream(state, manyFrames());
}
void BM_Memchr_10000Frames(benchmark::State& state)
{
    scanWithMemchr(state, manyFrames());
}
void BM_EventStream_OneMiBFrame(benchmark::State& state)
{
    readStream(state, oneLargeFrame());
}
void BM_Memchr_OneMiBFrame(benchmark::State& state)
{
    scanWithMemchr(state, oneLargeFrame());
}

} // namespace

BENCHMARK(BM_EventStream_10000Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr_10000Frames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EventStream_OneMiBFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memchr_OneMiBFrame)->Unit(benchmark::kMillisecond);
