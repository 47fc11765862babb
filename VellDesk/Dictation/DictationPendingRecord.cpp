/*
 * Keeps the words of a running dictation in one JSON file each until they are removed, and reads
 * back what was left. write() encodes on the calling thread and posts only the disk work to a
 * serial worker; the path it returns is the handle for remove(). Removals go to the same worker,
 * so they cannot overtake the write they follow. leftBehind() flushes that worker first and then
 * reads the folder on the calling thread.
 */
#include "Dictation/DictationPendingRecord.h"

#include "Dictation/DictationManagerLog.h"
#include "Foundation/Async/SerialQueue.h"
#include "Foundation/PrivateFiles.h"
#include "Foundation/StorageFailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <future>

namespace vell::dictationpending {

QString folder(const QString& dataFolder)
{
    QString base = dataFolder;
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative base would depend on the working directory, so it is refused like a missing one;
    // write() and leftBehind() take the empty result as having no folder.
    if (base.isEmpty() || QDir::isRelativePath(base))
        return {};
    return base + QStringLiteral("/VellDesk/DictationPending");
}

namespace {

// The records' own worker: a record's write waits for the disk there, off
// the road from the transcript to the paste (a loaded disk holds an fsync
// for tenths of a second), and a removal runs after the write it follows.
SerialQueue& queue()
{
    static SerialQueue worker("dictation-pending");
    return worker;
}

} // namespace

QString write(const QString& text, double durationSeconds, const QString& dataFolder)
{
    const QString dir = folder(dataFolder);
    // Blank text gets no record, but text that passes is stored untrimmed.
    if (dir.isEmpty() || text.trimmed().isEmpty())
        return {};
    DictationHistoryEntry entry;
    entry.id = Uuid::random();
    entry.timestamp = dictationfiles::currentTime();
    entry.rawText = text.toStdString();
    entry.durationSeconds = durationSeconds;
    QByteArray bytes;
    try {
        bytes = dictationfiles::encodeFile(entry);
    } catch (const std::exception& failure) {
        qCWarning(dictationlog::manager()).noquote() << "Pending dictation not encoded:" << describeException(failure);
        return {};
    }
    // The random id gives each record its own file, even when the same words are dictated twice.
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(entry.id.toString()) + QStringLiteral(".json");
    // The path is returned before this task runs, so a non-empty result does not mean that the
    // file exists yet. The captures are copies because the caller's frame may be gone by then.
    queue().post([dir, path, bytes] {
        if (const int error = PrivateFiles::makeFolder(dir)) {
            qCWarning(dictationlog::manager()).noquote()
                << "Pending dictation not written:" << PrivateFiles::describeErrno(error);
            // The folder reported is the parent: for "/data/VellDesk/DictationPending" it is
            // "/data/VellDesk".
            StorageFailures::report(StorageFailures::Data::dictations, QFileInfo(dir).path());
            return;
        }
        if (const int error = PrivateFiles::writeAtomically(path, bytes)) {
            qCWarning(dictationlog::manager()).noquote()
                << "Pending dictation not written:" << PrivateFiles::describeErrno(error);
            StorageFailures::report(StorageFailures::Data::dictations, QFileInfo(dir).path());
        }
    });
    return path;
}

void remove(const QString& path)
{
    if (path.isEmpty())
        return;
    queue().post([path] {
        // A file that is already gone is no failure; only one that still exists after the attempt
        // is logged.
        if (!QFile::remove(path) && QFile::exists(path))
            qCWarning(dictationlog::manager()) << "Pending dictation record could not be removed";
    });
}

void flush()
{
    // Waiting here on the worker's own thread would block the very task that is waited for.
    if (queue().isCurrent())
        return;
    std::promise<void> done;
    auto finished = done.get_future();
    // The worker runs its tasks in order, so this one is reached only after everything posted
    // before it.
    queue().post([&done] { done.set_value(); });
    finished.wait();
}

std::vector<Record> leftBehind(const QString& dataFolder)
{
    // What this process asked for is on disk first.
    flush();
    std::vector<Record> records;
    const QString dir = folder(dataFolder);
    if (dir.isEmpty())
        return records;
    const QStringList names
        = QDir(dir).entryList({ QStringLiteral("*.json") }, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        auto loaded = dictationfiles::load<DictationHistoryEntry>(path);
        if (loaded.failure) {
            qCWarning(dictationlog::manager()).noquote() << "Pending dictation unreadable:" << *loaded.failure;
            // One bad record is skipped so that the others are still returned.
            continue;
        }
        if (loaded.value)
            records.push_back({ path, std::move(*loaded.value) });
    }
    // The names are random ids and say nothing about age, so the order comes from the timestamps;
    // equal ones keep their listing order.
    std::stable_sort(records.begin(), records.end(),
        [](const Record& a, const Record& b) { return a.entry.timestamp < b.entry.timestamp; });
    return records;
}

} // namespace vell::dictationpending
