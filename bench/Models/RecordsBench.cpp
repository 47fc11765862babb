// Decoding the two largest replies of the recordings screens, a recording
// detail with 20,000 transcript segments and a list of 1,000 recordings,
// through the codec into records, from a body held as the client holds a
// reply's (room kept past its end) and through the entry point the client
// decodes replies with. Beside each, in the same iterations, two references
// over the same bytes: a bare simdjson parse where the bytes lie (the floor
// the codec builds on) and a QJsonDocument parse (what plain Qt code would do).
#include "Foundation/Json/JsonCodec.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"
#include "support/BenchFigure.h"

#include <QByteArray>
#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>
#include <string>
#include <vector>

namespace {

using Clock = vell::bench::ThreadCpuClock;

std::string detailJson(int segments)
{
    std::string json = R"({"id":"8c0e2a4e-5f7b-4d1a-9e3c-2b6d8f0a1c3e","title":"Планёрка команды","type":"meeting",)"
                       R"("status":"ready","created_at":"2025-01-31T09:30:00.123456Z","duration_seconds":7200,)"
                       R"("language":"ru","summary":{"summary":"Итоги","key_points":["a","b"]},"segments":[)";
    for (int i = 0; i < segments; ++i) {
        if (i)
            json += ',';
        const long long start = 360LL * i;
        json += R"({"id":"seg-)" + std::to_string(i) + R"(","speaker":"speaker_)" + std::to_string(i % 4)
            + R"(","raw_label":"speaker_)" + std::to_string(i % 4) + R"(","auto_assigned":false,)"
            + R"("content":"Давайте обсудим план на следующую неделю и сроки релиза.","start_ms":)"
            + std::to_string(start) + R"(,"end_ms":)" + std::to_string(start + 350) + R"(,"confidence":0.93})";
    }
    json += R"(],"action_items":[],"highlights":[]})";
    return json;
}

std::string recordingsJson(int count)
{
    std::string json = "[";
    for (int i = 0; i < count; ++i) {
        if (i)
            json += ',';
        json += R"({"id":"rec-)" + std::to_string(i) + R"(","title":"Recording )" + std::to_string(i)
            + R"(","type":"note","audio_url":"https://cdn.example/a/)" + std::to_string(i)
            + R"(.m4a?sig=abcdef","status":"processing","duration_seconds":)" + std::to_string(60 + i)
            + R"(,"language":"en","folder_id":"f1","uploaded_at":"2025-01-31T09:31:00Z",)"
            + R"("created_at":"2025-01-31T09:30:00.5Z"})";
    }
    json += "]";
    return json;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class T> void decodeBesideReferences(benchmark::State& state, const std::string& json)
{
    // A reply's body: the client reads it with room for the parser past its
    // end, so that it is parsed where it lies.
    QByteArray bytes;
    bytes.reserve(qsizetype(json.size() + vell::json::kParsePadding));
    bytes.append(json.data(), qsizetype(json.size()));
    simdjson::dom::parser parser;
    double codecSeconds = 0;
    double simdjsonSeconds = 0;
    double qtSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        T value = vell::json::decode<T>(bytes);
        benchmark::DoNotOptimize(value);
        const double codec = secondsSince(start);
        state.SetIterationTime(codec);
        codecSeconds += codec;

        start = Clock::now();
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), std::size_t(bytes.size()), false).get(root) != simdjson::SUCCESS)
            state.SkipWithError("simdjson refused the document");
        benchmark::DoNotOptimize(root);
        simdjsonSeconds += secondsSince(start);

        start = Clock::now();
        QJsonDocument document = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(document);
        qtSeconds += secondsSince(start);
    }
    const double megabytes = static_cast<double>(state.iterations()) * static_cast<double>(json.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * json.size()));
    state.counters["codec_MB_per_s"] = megabytes / codecSeconds;
    state.counters["simdjson_MB_per_s"] = megabytes / simdjsonSeconds;
    state.counters["qjson_MB_per_s"] = megabytes / qtSeconds;
    // How many times longer the codec takes than a bare parse (above 1) and
    // than a QJsonDocument parse (below 1: the codec is faster).
    state.counters["codec_to_simdjson"] = codecSeconds / simdjsonSeconds;
    state.counters["codec_to_qjson"] = codecSeconds / qtSeconds;
    const double n = static_cast<double>(state.iterations());
    vell::bench::reportFigure(state, codecSeconds / n * 1e3, simdjsonSeconds / n * 1e3, "ms", "bare simdjson parse",
        vell::bench::Better::lower);
    vell::bench::setGoal(state, 2.0);
}

void BM_DecodeRecordingDetail20kSegments(benchmark::State& state)
{
    static const std::string json = detailJson(20000);
    decodeBesideReferences<vell::RecordingDetail>(state, json);
}

void BM_DecodeRecordingList1k(benchmark::State& state)
{
    static const std::string json = recordingsJson(1000);
    decodeBesideReferences<std::vector<vell::Recording>>(state, json);
}

BENCHMARK(BM_DecodeRecordingDetail20kSegments)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_DecodeRecordingList1k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
