// Loading a 10,000-entry dictation history beside reading the same file and
// parsing it bare with simdjson, and saving it (encoding on the writer's
// thread and the atomic write) beside a bare atomic write of the same bytes.
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Foundation/PrivateFiles.h"
#include "support/BenchFigure.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <simdjson.h>

namespace {

// Two benchmarks share one fixture: writeHistory encodes made-up entries into a temporary folder,
// and a DictationHistoryStore opened on that folder reads them back. Each loop turn takes three
// clock readings, so the store's work lies between the first and second and the bare reference
// between the second and third. The two sums are kept apart and divided by the iteration count at
// the end, which gives a mean in milliseconds for each side.
constexpr int kEntries = 10000;

// A history file of kEntries entries, every third one with a cleaned text.
QString writeHistory(const QString& folder, vell::DictationFileWriter& writer)
{
    std::vector<vell::DictationHistoryEntry> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i) {
        vell::DictationHistoryEntry entry;
        entry.id = vell::Uuid::random();
        entry.timestamp = vell::dictationfiles::fromReferenceSeconds(790000000.0 + i * 37.25);
        entry.rawText
            = "so I was thinking we could move the meeting to thursday afternoon if that works " + std::to_string(i);
        // Holds for i = 0, 3, … 9999, so 3,334 of the 10,000 entries carry the second text.
        if (i % 3 == 0)
            entry.cleanedText = "So I was thinking we could move the meeting to Thursday afternoon, if that works.";
        entry.durationSeconds = 4.5 + (i % 10) * 0.1;
        entry.wordCount = 16;
        entries.push_back(std::move(entry));
    }
    const QString path = folder + QLatin1Char('/') + vell::DictationHistoryStore::kFileName;
    vell::DictationFileWriter::writeNow(path, vell::dictationfiles::encodeFile(entries));
    writer.flush();
    return path;
}

// A file that can't be opened gives an empty array, which simdjson refuses to parse, so the load
// benchmark then reports an error.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void BM_LoadHistoryBesideBareParse(benchmark::State& state)
{
    // Set before any store or writer exists, so that log output under this prefix adds nothing to
    // the timed parts.
    QLoggingCategory::setFilterRules(QStringLiteral("is.dumari.velldesk.app.*=false"));
    QTemporaryDir dir;
    vell::DictationFileWriter writer;
    const QString path = writeHistory(dir.path(), writer);
    // Kept outside the loop so that its buffers are reused from one parse to the next; root points
    // into them and holds only until the next parse.
    simdjson::dom::parser parser;
    using Clock = vell::bench::ThreadCpuClock;
    double loadSeconds = 0;
    double parseSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Built anew each turn, since a store that lived on would have nothing left to load. It is
        // destroyed after the last clock reading, so its teardown counts on neither side.
        vell::DictationHistoryStore store(writer, dir.path());
        if (store.entries().size() != std::size_t(kEntries))
            state.SkipWithError("history did not load");
        const auto middle = Clock::now();
        const QByteArray bytes = readAll(path);
        simdjson::dom::element root;
        if (parser.parse(bytes.constData(), std::size_t(bytes.size())).get(root) != simdjson::SUCCESS)
            state.SkipWithError("bare parse failed");
        // Keeps the compiler from dropping a parse whose result is otherwise unused.
        benchmark::DoNotOptimize(root);
        const auto end = Clock::now();
        loadSeconds += std::chrono::duration<double>(middle - start).count();
        parseSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = double(state.iterations());
    state.counters["bytes"] = double(QFile(path).size());
    // Seconds become milliseconds per turn: a sum of 0.5 s over 100 turns gives 5 ms.
    vell::bench::reportFigure(state, loadSeconds / n * 1e3, parseSeconds / n * 1e3, "ms", "read + bare simdjson parse",
        vell::bench::Better::lower);
    vell::bench::setGoal(state, 2.0);
}

void BM_SaveHistoryBesideBareAtomicWrite(benchmark::State& state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("is.dumari.velldesk.app.*=false"));
    QTemporaryDir dir;
    vell::DictationFileWriter writer;
    const QString path = writeHistory(dir.path(), writer);
    const QByteArray bytes = readAll(path);
    // Opened before the loop, so loading is not part of the save time.
    vell::DictationHistoryStore store(writer, dir.path());
    const QString barePath = dir.filePath(QStringLiteral("bare.json"));
    // Wall time: the save runs on the writer's thread.
    using Clock = std::chrono::steady_clock;
    double saveSeconds = 0;
    double writeSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Deleting an id the history lacks rewrites the whole file.
        store.deleteEntry(vell::Uuid());
        // Without this wait the interval would end once the save was handed over, before the file
        // was written.
        writer.flush();
        const auto middle = Clock::now();
        // Goes to a path of its own, so the reference leaves the store's file alone.
        if (vell::PrivateFiles::writeAtomically(barePath, bytes) != 0)
            state.SkipWithError("bare write failed");
        const auto end = Clock::now();
        saveSeconds += std::chrono::duration<double>(middle - start).count();
        writeSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double n = double(state.iterations());
    vell::bench::reportFigure(state, saveSeconds / n * 1e3, writeSeconds / n * 1e3, "ms",
        "bare atomic write of the same bytes", vell::bench::Better::lower);
    vell::bench::setGoal(state, 2.0);
}

} // namespace

// The unit affects only the times the library prints itself; the reported figures are already
// converted.
BENCHMARK(BM_LoadHistoryBesideBareParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveHistoryBesideBareAtomicWrite)->Unit(benchmark::kMillisecond);
