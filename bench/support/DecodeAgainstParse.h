/*
 * Times a typed JSON decode against an untyped parse of the same text, back to back on the
 * thread's CPU clock, so both sums come from the same iterations and the library's own time covers
 * the two together.
 */
#pragma once

#include "Foundation/Json/JsonCodec.h"
#include "support/BenchFigure.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>
#include <string>

namespace vell::bench {

// Decodes `json` as T and parses the same bytes with a bare simdjson DOM
// parse in each iteration, and reports both rates and their ratio.
template <class T> void decodeAgainstBareParse(benchmark::State& state, const std::string& json)
{
    using Clock = vell::bench::ThreadCpuClock;
    // Kept outside the loop so that its buffers are reused from one iteration to the next.
    simdjson::dom::parser parser;
    double decodeSeconds = 0;
    double parseSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto decoded = vell::json::decode<T>(json);
        benchmark::DoNotOptimize(decoded);
        // Ends the decode and starts the parse; `decoded` is destroyed only after `end`, so
        // freeing it counts in neither.
        const auto middle = Clock::now();
        simdjson::dom::element root;
        if (parser.parse(json).get(root) != simdjson::SUCCESS)
            state.SkipWithError("bare parse failed");
        benchmark::DoNotOptimize(root);
        const auto end = Clock::now();
        decodeSeconds += std::chrono::duration<double>(middle - start).count();
        parseSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // Decimal megabytes over all iterations: 2,000,000 bytes decoded 100 times make 200, and 0.5 s
    // of decoding then gives 400 MB/s.
    const double megabytes = static_cast<double>(json.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["bytes"] = static_cast<double>(json.size());
    state.counters["decode_MBps"] = megabytes / decodeSeconds;
    state.counters["bare_parse_MBps"] = megabytes / parseSeconds;
    // A ratio of times, not of rates: 3 means decoding took three times as long.
    state.counters["decode_over_parse"] = decodeSeconds / parseSeconds;
    const double n = static_cast<double>(state.iterations());
    reportFigure(state, decodeSeconds / n * 1e3, parseSeconds / n * 1e3, "ms", "bare simdjson parse", Better::lower);
}

} // namespace vell::bench
