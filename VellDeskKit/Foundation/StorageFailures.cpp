/*
 * Turns failure reports from any thread into signals on the application's thread. Each report is
 * first checked against a set under the mutex, which lets a folder or file through once until
 * reset(); the signal is then queued after the lock is released.
 */
#include "Foundation/StorageFailures.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

namespace vell {

StorageFailures& StorageFailures::shared()
{
    // Never destroyed: a writer thread may report while the process ends.
    static StorageFailures* instance = [] {
        auto* failures = new StorageFailures();
        // An object can only be moved away by the thread it lives in, so this happens here, on the
        // thread that created it.
        if (auto* app = QCoreApplication::instance(); app && failures->thread() != app->thread())
            failures->moveToThread(app->thread());
        return failures;
    }();
    return *instance;
}

void StorageFailures::report(Data data, const QString& folder)
{
    // Cleaned so that "/a/b/" and "/a/b" count as one folder.
    shared().announceOnce(data, QDir::cleanPath(folder));
}

void StorageFailures::reportSetAside(Data data, const QString& keptAs)
{
    StorageFailures& failures = shared();
    {
        const std::lock_guard lock(failures.m_mutex);
        if (!failures.m_setAside.insert(keptAs).second)
            return;
    }
    QMetaObject::invokeMethod(
        &failures, [&failures, data, keptAs] { Q_EMIT failures.fileSetAside(data, keptAs); }, Qt::QueuedConnection);
}

void StorageFailures::reset()
{
    const std::lock_guard lock(m_mutex);
    m_announced.clear();
    m_setAside.clear();
}

void StorageFailures::announceOnce(Data data, const QString& folder)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_announced.insert(folder).second)
            return;
    }
    QMetaObject::invokeMethod(
        this, [this, data, folder] { Q_EMIT saveFailed(data, folder); }, Qt::QueuedConnection);
}

} // namespace vell
