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
        if (auto* app = QCoreApplication::instance(); app && failures->thread() != app->thread())
            failures->moveToThread(app->thread());
        return failures;
    }();
    return *instance;
}

void StorageFailures::report(Data data, const QString& folder)
{
    shared().announceOnce(data, QDir::cleanPath(folder));
}

void StorageFailures::reset()
{
    const std::lock_guard lock(m_mutex);
    m_announced.clear();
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
