// Decoding wire records through the codec beside a bare simdjson parse of the
// same bytes, in the same iterations: a recording detail with 20,000 transcript
// segments and a list of 1,000 recordings. The ratio is what the field tables,
// strict accessors and the records' own strings cost on top of parsing.
#include "Foundation/Json/JsonCodec.h"
#include "support/DecodeAgainstParse.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <simdjson.h>
#include <string>
#include <vector>

namespace vell {

// Record types shaped like a recording and its segments, a generator that writes matching JSON
// text, and two benchmarks that pass such text to a shared decode helper. The jsonFields tables
// tie JSON keys to members and the EnumStrings specialization ties status values to their
// spellings, so the generator's keys and values have to stay in step with both. The text is
// complete before the helper is called, so building it is not part of the helper's work.
enum class BenchStatus { pendingUpload, processing, ready };

struct BenchSegment {
    std::string id;
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    std::optional<std::string> speaker;
    std::string text;
    std::optional<double> confidence;
    bool isAutoAssigned = false;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("id", &BenchSegment::id),
            json::required("start_ms", &BenchSegment::startMs),
            json::required("end_ms", &BenchSegment::endMs),
            json::optional("speaker", &BenchSegment::speaker),
            json::required("text", &BenchSegment::text),
            json::optional("confidence", &BenchSegment::confidence),
            json::withDefault("is_auto_assigned", &BenchSegment::isAutoAssigned),
        };
    }
};

struct BenchRecording {
    std::string id;
    std::optional<std::string> title;
    BenchStatus status = BenchStatus::pendingUpload;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> folderId;
    Timestamp createdAt;
    std::vector<BenchSegment> segments;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("id", &BenchRecording::id),
            json::optional("title", &BenchRecording::title),
            json::withDefault("status", &BenchRecording::status),
            json::optional("duration_seconds", &BenchRecording::durationSeconds),
            json::optional("folder_id", &BenchRecording::folderId),
            json::required("created_at", &BenchRecording::createdAt),
            json::withDefault("segments", &BenchRecording::segments),
        };
    }
};

} // namespace vell

// The array size is fixed at 3: a fourth enumerator needs a larger size, while a dropped row would
// still compile and leave an entry pairing pendingUpload with an empty string.
template <> struct vell::json::EnumStrings<vell::BenchStatus> {
    static constexpr std::array<std::pair<vell::BenchStatus, std::string_view>, 3> values { {
        { vell::BenchStatus::pendingUpload, "pending_upload" },
        { vell::BenchStatus::processing, "processing" },
        { vell::BenchStatus::ready, "ready" },
    } };
};

namespace {

std::string recordingJson(int index, int segments)
{
    // "type" and "language" have no entry in BenchRecording's table, and the optional "folder_id"
    // is left out, so the input covers both unlisted and absent keys. Index 7 gives "rec-7" and a
    // duration of 607.
    std::string out = R"({"id":"rec-)" + std::to_string(index) + R"(","title":"Weekly sync )" + std::to_string(index)
        + R"(","type":"meeting","status":"ready","duration_seconds":)" + std::to_string(600 + index)
        + R"(,"language":"en","created_at":"2025-01-31T09:30:00.250Z","segments":[)";
    for (int i = 0; i < segments; ++i) {
        // The comma goes before each element but the first, since JSON allows no trailing comma;
        // with 0 segments the array is simply [].
        if (i > 0)
            out += ',';
        // Segment 5 runs from 7500 to 8900 ms with "Speaker 1". The products are computed in int;
        // at 20,000 segments the last start is 29,998,500, well within range.
        out += R"({"id":"seg-)" + std::to_string(i) + R"(","start_ms":)" + std::to_string(i * 1500) + R"(,"end_ms":)"
            + std::to_string(i * 1500 + 1400) + R"(,"speaker":"Speaker )" + std::to_string(i % 4)
            + R"(","text":"And so we agreed that the release goes out on Thursday, after the last review.",)"
              R"("confidence":0.93,"is_auto_assigned":true})";
    }
    out += "]}";
    return out;
}

void BM_RecordingDetail20000Segments(benchmark::State& state)
{
    vell::bench::decodeAgainstBareParse<vell::BenchRecording>(state, recordingJson(0, 20000));
}
BENCHMARK(BM_RecordingDetail20000Segments)->Unit(benchmark::kMillisecond);

void BM_RecordingList1000(benchmark::State& state)
{
    // Each recording has an empty segments array, so the recording's own fields dominate here, not
    // segment decoding.
    std::string json = "[";
    for (int i = 0; i < 1000; ++i) {
        if (i > 0)
            json += ',';
        json += recordingJson(i, 0);
    }
    json += ']';
    vell::bench::decodeAgainstBareParse<std::vector<vell::BenchRecording>>(state, json);
}
BENCHMARK(BM_RecordingList1000)->Unit(benchmark::kMicrosecond);

} // namespace
