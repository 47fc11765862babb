#include "Platform/BackingStorePrefault.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace vell {

namespace {

// Faulted in this much at a time, from the end: the paint fills from the
// top, so the two meet instead of faulting the same pages.
constexpr std::size_t kChunk = 64 * 1024;

// `length` bytes from `begin`, both whole pages.
void populate(uchar* begin, std::size_t length)
{
    for (std::size_t end = length; end > 0;) {
        const std::size_t start = end > kChunk ? end - kChunk : 0;
        // An error (an old kernel, memory already gone) only leaves the
        // faults to the paint.
        if (::madvise(begin + start, end - start, MADV_POPULATE_WRITE) != 0)
            return;
        end = start;
    }
}

void prefault(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    const QSize size = window->size();
    if (!store || size.isEmpty() || store->size() == size)
        return;
    store->resize(size);
    // The paint that would have resized the store repaints the whole window:
    // so does this one.
    window->update();
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return;
    const auto* image = static_cast<const QImage*>(device);
    if (image->isNull())
        return;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0)
        return;
    const auto page = static_cast<std::size_t>(pageSize);
    // The pages are only asked for, never written through this pointer.
    auto* bits = const_cast<uchar*>(image->constBits());
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(bits) % page;
    uchar* begin = bits - offset;
    const std::size_t length = (offset + static_cast<std::size_t>(image->sizeInBytes()) + page - 1) / page * page;
    QThreadPool::globalInstance()->start([begin, length] { populate(begin, length); });
}

// Waits for the window's first expose, which Qt answers with its first paint.
class FirstExposeWatch final : public QObject {
public:
    FirstExposeWatch(QWidget* window, QWindow* handle)
        : QObject(handle)
        , m_window(window)
    {
        handle->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* handle = static_cast<QWindow*>(parent());
        if (watched == handle && event->type() == QEvent::Expose && handle->isExposed()) {
            handle->removeEventFilter(this);
            if (m_window)
                prefault(m_window);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

void BackingStorePrefault::start(QWidget* window)
{
    if (!window || !window->isWindow() || !window->windowHandle()
        || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    new FirstExposeWatch(window, window->windowHandle());
}

} // namespace vell
