#include "Dictation/DictationPendingRecord.h"

#include "Dictation/DictationManagerLog.h"
#include "Foundation/PrivateFiles.h"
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
    if (base.isEmpty() || QDir::isRelativePath(base))
        return {};
    return base + QStringLiteral("/VellDesk/DictationPending");
}

QString write(const QString& text, double durationSeconds, const QString& dataFolder)
{
    const QString dir = folder(dataFolder);
    if (dir.isEmpty() || text.trimmed().isEmpty())
        return {};
    DictationHistoryEntry entry;
    entry.id = Uuid::random();
    entry.timestamp = dictationfiles::currentTime();
    entry.rawText = text.toStdString();
    entry.durationSeconds = durationSeconds;
    if (const int error = PrivateFiles::makeFolder(dir)) {
        qCWarning(dictationlog::manager()).noquote()
            << "Pending dictation not written:" << PrivateFiles::describeErrno(error);
        StorageFailures::report(StorageFailures::Data::dictations, QFileInfo(dir).path());
        return {};
    }
    const QString path = dir + QLatin1Char('/') + QString::fromStdString(entry.id.toString()) + QStringLiteral(".json");
    QByteArray bytes;
    try {
        bytes = dictationfiles::encodeFile(entry);
    } catch (const std::exception& failure) {
        qCWarning(dictationlog::manager()).noquote() << "Pending dictation not encoded:" << describeException(failure);
        return {};
    }
    if (const int error = PrivateFiles::writeAtomically(path, bytes)) {
        qCWarning(dictationlog::manager()).noquote()
            << "Pending dictation not written:" << PrivateFiles::describeErrno(error);
        StorageFailures::report(StorageFailures::Data::dictations, QFileInfo(dir).path());
        return {};
    }
    return path;
}

void remove(const QString& path)
{
    if (!path.isEmpty() && !QFile::remove(path) && QFile::exists(path))
        qCWarning(dictationlog::manager()) << "Pending dictation record could not be removed";
}

std::vector<Record> leftBehind(const QString& dataFolder)
{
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
            continue;
        }
        if (loaded.value)
            records.push_back({ path, std::move(*loaded.value) });
    }
    std::stable_sort(records.begin(), records.end(),
        [](const Record& a, const Record& b) { return a.entry.timestamp < b.entry.timestamp; });
    return records;
}

} // namespace vell::dictationpending
