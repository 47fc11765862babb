/*
 * Deletes the given folders and then every stored setting, either on the calling thread or on a
 * pool thread behind a coroutine. Folders go first, so one that cannot be removed throws before
 * any setting is touched. A path that is already gone counts as done, so a wipe that stopped
 * halfway can be run again.
 */
#include "Core/LocalDataWipe.h"

#include "Foundation/Defaults.h"

#include <QCoroFuture>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrentRun>

namespace vell {

QString LocalDataWipe::RemovalError::localizedDescription() const
{
    // The two-argument arg() fills both places in one pass, so a file name that itself contains %2
    // is shown as it is.
    return QStringLiteral("Could not remove %1: %2").arg(QFileInfo(m_path).fileName(), m_reason);
}

QStringList LocalDataWipe::applicationFolders()
{
    return {
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/VellDesk"),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/VellDesk"),
    };
}

void LocalDataWipe::removeFolder(const QString& path)
{
    if (path.isEmpty() || QDir::isRelativePath(path))
        throw RemovalError(path, QStringLiteral("not an absolute path"));
    const QFileInfo info(path);
    // Links are tested before existence because exists() follows them: a link to a missing target
    // would read as absent and stay behind.
    if (info.isSymLink()) {
        if (!QFile::remove(path))
            throw RemovalError(path, QStringLiteral("the link could not be removed"));
        return;
    }
    if (!info.exists())
        return;
    if (!info.isDir()) {
        if (!QFile::remove(path))
            throw RemovalError(path, QStringLiteral("the file could not be removed"));
        return;
    }
    // QDir::removeRecursively removes links themselves and never descends into them.
    QDir dir(path);
    if (!dir.removeRecursively())
        throw RemovalError(path, QStringLiteral("some files could not be removed"));
}

void LocalDataWipe::removeNow(const QStringList& folders, Defaults& defaults)
{
    for (const QString& folder : folders)
        removeFolder(folder);
    for (const QString& key : defaults.storedKeys())
        defaults.remove(key);
    defaults.sync();
}

QCoro::Task<void> LocalDataWipe::removeOnWorker(QStringList folders, Defaults& defaults)
{
    Defaults* target = &defaults;
    // QtConcurrent passes only QException types between threads unchanged, so the failure is
    // returned as an exception_ptr and rethrown after the await. The folders are copied, but
    // defaults is held by address and must outlive the work.
    auto future = QtConcurrent::run([folders, target]() -> std::exception_ptr {
        try {
            removeNow(folders, *target);
            return nullptr;
        } catch (...) {
            return std::current_exception();
        }
    });
    const std::exception_ptr failure = co_await future;
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vell
