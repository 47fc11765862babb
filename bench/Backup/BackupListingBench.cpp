// Listing 1,000 recording backups (newest first) beside reading and decoding
// their 1,000 manifests once each, in the same iterations. The listing reads
// every manifest once to order them, so the ratio is what the folder scan
// and the sort cost on top of reading the manifests.
#include "Backup/RecordingBackupManifest.h"
#include "Backup/RecordingBackupStore.h"
#include "support/BenchFigure.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>

namespace {

// Both the number of backups written and the number the listing must return. The four-digit
// padding below fits it: the ids run from rec-0000 to rec-0999, all of the same width.
constexpr int kBackups = 1000;

void BM_ListBackupsBesideReadingTheirManifests(benchmark::State& state)
{
    QTemporaryDir data;
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    // Set before the first store call, so that a data path looked up through this variable falls
    // in the temporary directory. That directory is deleted with its contents when `data` goes out
    // of scope.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    std::vector<QString> manifestPaths;
    for (int i = 0; i < kBackups; ++i) {
        const QString id = QStringLiteral("rec-%1").arg(i, 4, 10, QLatin1Char('0'));
        vell::RecordingBackupStore::prepareBackupDirectory(id);
        vell::RecordingBackupStore::save(id, QStringLiteral("Recording %1").arg(i), vell::RecordingType::meeting,
            QStringLiteral("A short transcript of the recording."), 60.0 + i, {});
        // The paths are looked up here, before any clock is read, so the reading figure holds only
        // opening, reading and decoding.
        manifestPaths.push_back(vell::RecordingBackupStore::backup(id).manifestURL);
    }

    using Clock = std::chrono::steady_clock;
    double listSeconds = 0;
    double readSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto listed = vell::RecordingBackupStore::listBackups();
        benchmark::DoNotOptimize(listed);
        const auto middle = Clock::now();
        std::vector<vell::RecordingBackupManifest> manifests;
        // Inside the timed span, so this one allocation counts towards reading.
        manifests.reserve(manifestPaths.size());
        for (const QString& path : manifestPaths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                state.SkipWithError("manifest unreadable");
            const QByteArray bytes = file.readAll();
            manifests.push_back(
                vell::RecordingBackupManifest::decode(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
        }
        benchmark::DoNotOptimize(manifests);
        const auto end = Clock::now();
        // Checked after the last clock reading, so it adds to neither sum.
        if (listed.size() != std::size_t(kBackups))
            state.SkipWithError("listing incomplete");
        listSeconds += std::chrono::duration<double>(middle - start).count();
        readSeconds += std::chrono::duration<double>(end - middle).count();
    }
    // Both sums are in seconds over the whole run: 0.5 s of listing in 10 iterations is reported
    // as 50 ms.
    const double iterations = double(state.iterations());
    vell::bench::reportFigure(state, listSeconds / iterations * 1e3, readSeconds / iterations * 1e3, "ms",
        "reading and decoding the same manifests", vell::bench::Better::lower);
    // SkipWithError does not leave the function, so this line is also reached after a skipped run.
    qputenv("XDG_DATA_HOME", savedDataHome);
}

} // namespace

BENCHMARK(BM_ListBackupsBesideReadingTheirManifests)->Unit(benchmark::kMillisecond);
