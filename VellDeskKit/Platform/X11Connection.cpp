/*
 * Turns Xlib's blocking calls into a job queue served by one thread. A job goes from post() into
 * m_jobs under the mutex, an eventfd write wakes run(), and each turn there runs the jobs, drains
 * the events, flushes and sleeps in poll. The same mutex guards m_stopping, which the destructor
 * sets before it joins, and m_closed, which run() sets once the server is gone. From then on jobs
 * get a null display, so a job must check for one.
 */
#include "Platform/X11Connection.h"

#include "Platform/PlatformLog.h"

#include <X11/Xlib.h>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vell {

namespace {

// Xlib buffers requests, so this may run during a later call than the one that failed; the request
// code in the log tells which it was. The return value is ignored.
int logProtocolError(Display* display, XErrorEvent* event)
{
    char text[160] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    qCDebug(loggers::x11, "X protocol error %d (%s), request %d.%d", event->error_code, text, event->request_code,
        event->minor_code);
    return 0;
}

// Without this Xlib ends the process when the server goes away; the
// connection's thread then stops serving it instead.
void keepRunningAfterIOError(Display*, void* closedFlag)
{
    *static_cast<std::atomic<bool>*>(closedFlag) = true;
}

// Entries are not erased, so the pointer Xlib holds stays valid after the connection is gone. A
// new display can get the address of a closed one and then finds the old flag here, which is why
// the constructor sets it to false again.
std::atomic<bool>& ioErrorFlag(Display* display)
{
    static std::mutex mutex;
    static std::map<Display*, std::unique_ptr<std::atomic<bool>>> flags;
    std::lock_guard lock(mutex);
    auto& flag = flags[display];
    if (!flag)
        flag = std::make_unique<std::atomic<bool>>(false);
    return *flag;
}

} // namespace

void X11Connection::installErrorHandler()
{
    // Set every time: another client of Xlib (the toolkit's own connection)
    // may have put its own in its place since.
    XSetErrorHandler(logProtocolError);
}

X11Connection::X11Connection(std::string label, const QByteArray& displayName,
    const std::function<void(_XDisplay*)>& setUp, EventHandler handler)
    : m_label(std::move(label))
    , m_handler(std::move(handler))
{
    installErrorHandler();
    m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
    if (!m_display) {
        qCInfo(loggers::x11, "%s: no X display to connect to", m_label.c_str());
        return;
    }
    std::atomic<bool>& closed = ioErrorFlag(m_display);
    closed = false;
    XSetIOErrorExitHandler(m_display, keepRunningAfterIOError, &closed);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (setUp)
        setUp(m_display);
    m_thread = std::thread([this] { run(); });
}

X11Connection::~X11Connection()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
    }
    // The thread has ended by now, so nothing else of this object uses the display or the eventfd.
    if (m_display)
        XCloseDisplay(m_display);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void X11Connection::post(std::function<void(_XDisplay*)> job)
{
    if (!m_display) {
        job(nullptr);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // The flag and the queue are looked at under one lock: a job is either queued before run()
        // takes what is left, or it sees m_closed and runs below. Nulling the moved job is what
        // tells the two cases apart.
        if (!m_closed) {
            m_jobs.push_back(std::move(job));
            job = nullptr;
        }
    }
    if (job)
        job(nullptr);
    else
        wake();
}

void X11Connection::wake()
{
    const std::uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        auto written = ::write(m_wakeFd, &one, sizeof one);
}

void X11Connection::run()
{
    // Linux refuses thread names longer than 15 characters.
    pthread_setname_np(pthread_self(), m_label.substr(0, 15).c_str());
    const int xfd = ConnectionNumber(m_display);
    std::atomic<bool>& ioError = ioErrorFlag(m_display);
    for (;;) {
        std::deque<std::function<void(_XDisplay*)>> jobs;
        EventHandler handler;
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            jobs.swap(m_jobs);
            handler = m_handler;
            stopping = m_stopping;
        }
        for (auto& job : jobs)
            job(ioError ? nullptr : m_display);
        while (!ioError && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (handler)
                handler(m_display, event);
        }
        // Stopping: the jobs taken with the flag have run; one more turn
        // without waiting picks up any posted meanwhile, then the thread ends.
        if (stopping) {
            if (jobs.empty())
                return;
            continue;
        }
        if (!ioError)
            XFlush(m_display);
        // Flushing may have read events into the library's queue: the socket
        // would not wake the wait below for them.
        if (!ioError && XEventsQueued(m_display, QueuedAfterReading) > 0)
            continue;
        pollfd fds[2] = { { xfd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        if (!ioError && ::poll(fds, 2, -1) < 0 && errno != EINTR)
            ioError = true;
        if (ioError || (fds[0].revents & (POLLHUP | POLLERR))) {
            qCWarning(loggers::x11, "%s: the X connection was closed", m_label.c_str());
            std::deque<std::function<void(_XDisplay*)>> left;
            {
                std::lock_guard lock(m_mutex);
                m_closed = true;
                left.swap(m_jobs);
            }
            for (auto& job : left)
                job(nullptr);
            return;
        }
        // Resets the counter before the queue is taken at the top. post() queues first and writes
        // second, so a job that comes after this read makes the next poll return at once.
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(m_wakeFd, &count, sizeof count);
    }
}

} // namespace vell
