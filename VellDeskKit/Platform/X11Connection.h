#pragma once

#include <QByteArray>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct _XDisplay;
union _XEvent;

namespace vell {

// One connection to the X server, served by a thread of its own: the thread
// waits on the connection and on its job queue, hands every event to the
// event handler and runs the jobs in order. Only that thread touches the
// display once the connection is made. Destroying the connection runs the
// jobs still queued, then closes it.
class X11Connection final {
public:
    using EventHandler = std::function<void(_XDisplay*, _XEvent&)>;

    // Opens `displayName` (the DISPLAY variable when empty) on the calling
    // thread; `setUp` runs there too, before the thread starts, when the
    // display opened. `handler` gets every event from the first on; it runs
    // on the connection's thread.
    X11Connection(std::string label, const QByteArray& displayName, const std::function<void(_XDisplay*)>& setUp = {},
        EventHandler handler = {});
    ~X11Connection();

    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // Runs `job` on the connection's thread. Without a display the job runs
    // at once on the calling thread with a null display.
    void post(std::function<void(_XDisplay*)> job);

    // Xlib ends the process on a protocol error by default: this keeps it
    // alive and logs instead. Installed by every connection.
    static void installErrorHandler();

private:
    void run();
    void wake();

    const std::string m_label;
    _XDisplay* m_display = nullptr;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::deque<std::function<void(_XDisplay*)>> m_jobs;
    EventHandler m_handler;
    bool m_stopping = false;
    // The server closed the connection: jobs run at once with a null display.
    bool m_closed = false;
    std::thread m_thread;
};

} // namespace vell
