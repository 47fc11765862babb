/*
 * Carries a dictation's words to disk and back through one writer shared by the whole process.
 * write() encodes a history entry on the caller's side, queues the bytes and answers the path,
 * which the caller passes back to rewrite the same file and later to remove(). leftBehind()
 * flushes that queue before it reads the folder, so it sees the result of earlier requests.
 */
#include "Dictation/Stores/DictationPendingRecord.h"

#include "Dictation/Engine/DictationManagerLog.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Foundation/StorageFailures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>

namespace vell::dictationpending {

QString folder(const QString& dataFolder)
{
    QString base = dataFolder;
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A relative base would depend on the working directory, so it counts as no folder; write()
    // and leftBehind() check for the empty answer.
    if (base.isEmpty() || QDir::isRelativePath(base))
        return {};
    return base + QStringLiteral("/VellDesk/DictationPending");
}

namespace {

// The records' own writer: a record's write waits for the disk there, off
// the road from the transcript to the paste (a loaded disk holds an fsync
// for tenths of a second), a rewrite waiting for its turn takes the newest
// words, and a removal runs after the write it follows.
DictationFileWriter& writer()
{
    static DictationFileWriter records("dictation-pending");
    return records;
}

void reportFailure(const QString& path, const QString& reason)
{
    qCWarning(dictationlog::manager()).noquote() << "Pending dictation not written:" << reason;
    // Going up twice from the record names the folder above the pending one:
    // ".../VellDesk/DictationPending/x.json" is reported as ".../VellDesk".
    StorageFailures::report(StorageFailures::Data::dictations, QFileInfo(QFileInfo(path).path()).path());
}

} // namespace

QString write(const QString& text, double durationSeconds, const QString& dataFolder, const QString& path)
{
    const QString dir = folder(dataFolder);
    if (dir.isEmpty() || text.trimmed().isEmpty())
        return path;
    DictationHistoryEntry entry;
    // A rewrite takes its id back from the file name, so the entry keeps one identity as its words
    // grow. The random id remains for a new record, or when the name does not parse as an id.
    entry.id = Uuid::random();
    if (!path.isEmpty())
        entry.id = Uuid::parse(QFileInfo(path).completeBaseName().toStdString()).value_or(entry.id);
    // Taken afresh on a rewrite too, so the stored time is that of the latest write, not of the
    // first words.
    entry.timestamp = dictationfiles::currentTime();
    entry.rawText = text.toStdString();
    entry.durationSeconds = durationSeconds;
    QByteArray bytes;
    try {
        bytes = dictationfiles::encodeFile(entry);
    } catch (const std::exception& failure) {
        qCWarning(dictationlog::manager()).noquote() << "Pending dictation not encoded:" << describeException(failure);
        return path;
    }
    const QString target = !path.isEmpty()
        ? path
        : dir + QLatin1Char('/') + QString::fromStdString(entry.id.toString()) + QStringLiteral(".json");
    // The callbacks hold their own copies of the bytes and the path, because they may run after
    // this function has returned. The path is therefore answered before the write is known to have
    // succeeded.
    writer().save(
        target, [bytes] { return bytes; }, [target](const QString& reason) { reportFailure(target, reason); });
    return target;
}

void remove(const QString& path)
{
    if (path.isEmpty())
        return;
    writer().remove(path,
        [](const QString&) { qCWarning(dictationlog::manager()) << "Pending dictation record could not be removed"; });
}

void flush()
{
    writer().flush();
}

std::vector<Record> leftBehind(const QString& dataFolder)
{
    // What this process asked for is on disk first.
    flush();
    std::vector<Record> records;
    const QString dir = folder(dataFolder);
    if (dir.isEmpty())
        return records;
    // The pattern must match the ".json" ending that write() gives. Files set aside under an
    // "unreadable" ending do not match, so a later start does not read them again.
    const QStringList names
        = QDir(dir).entryList({ QStringLiteral("*.json") }, QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QString& name : names) {
        const QString path = dir + QLatin1Char('/') + name;
        auto loaded = dictationfiles::load<DictationHistoryEntry>(path);
        // One unreadable record is logged and skipped, so it does not hold back the others.
        if (loaded.failure) {
            qCWarning(dictationlog::manager()).noquote() << "Pending dictation unreadable:" << *loaded.failure;
            continue;
        }
        if (loaded.value)
            records.push_back({ path, std::move(*loaded.value) });
    }
    // Records with equal timestamps keep the order of the directory listing.
    std::stable_sort(records.begin(), records.end(),
        [](const Record& a, const Record& b) { return a.entry.timestamp < b.entry.timestamp; });
    return records;
}

} // namespace vell::dictationpending
