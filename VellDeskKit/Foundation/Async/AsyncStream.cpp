/*
 * Queues a function for the application object's thread, so it never runs inside the call that
 * posts it, where the stream's lock is still held.
 */
#include "Foundation/Async/AsyncStream.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vell::detail {

void postToMainLoop(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace vell::detail
