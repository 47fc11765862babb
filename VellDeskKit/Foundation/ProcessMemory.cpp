#include "Foundation/ProcessMemory.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <malloc.h>

namespace vell {

namespace {

std::atomic<bool> trimPending { false };

} // namespace

void ProcessMemory::giveLargeBlocksBack()
{
    ::mallopt(M_MMAP_THRESHOLD, int(kLargeBlockBytes));
}

void ProcessMemory::trimSoon()
{
    if (trimPending.exchange(true))
        return;
    auto trim = [] {
        trimPending.store(false);
        ::malloc_trim(0);
    };
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, trim, Qt::QueuedConnection);
    else
        trim();
}

} // namespace vell
