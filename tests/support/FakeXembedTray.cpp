/*
 * Plays the tray manager over an X connection of its own. The constructor makes a window, claims
 * the screen's tray selection with it and announces it; waitForDockRequest then reads that
 * connection's events until a client asks to dock. m_running joins the two: unless the selection
 * was won, the wait returns at once.
 */
#include "FakeXembedTray.h"

#include <QElapsedTimer>
#include <X11/Xlib.h>
#include <poll.h>

namespace vell::test {

namespace {
// The system tray protocol's opcode for a dock request.
constexpr long kRequestDock = 0;
} // namespace

FakeXembedTray::FakeXembedTray(const QByteArray& display)
{
    m_display = XOpenDisplay(display.isEmpty() ? nullptr : display.constData());
    if (!m_display)
        return;
    const int screen = DefaultScreen(m_display);
    m_window = XCreateSimpleWindow(m_display, RootWindow(m_display, screen), 0, 0, 1, 1, 0, 0, 0);
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
    const Atom selection = XInternAtom(m_display, name.constData(), False);
    m_opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", False);
    XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
    // XSetSelectionOwner reports no result, so the owner is read back to learn whether the claim
    // held.
    m_running = XGetSelectionOwner(m_display, selection) == m_window;
    if (m_running) {
        // As a tray manager announces itself to the clients on the screen.
        XEvent manager {};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = RootWindow(m_display, screen);
        manager.xclient.message_type = XInternAtom(m_display, "MANAGER", False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = long(selection);
        manager.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, RootWindow(m_display, screen), False, StructureNotifyMask, &manager);
    }
    // Waits until the server has handled the requests, which could otherwise still sit in Xlib's
    // output buffer.
    XSync(m_display, False);
}

FakeXembedTray::~FakeXembedTray()
{
    if (!m_display)
        return;
    if (m_window)
        XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
}

std::optional<unsigned long> FakeXembedTray::waitForDockRequest(int timeoutMs)
{
    if (!m_running)
        return std::nullopt;
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < timeoutMs) {
        // Xlib may already have read events off the socket, where poll would not see them, so its
        // queue is emptied before each sleep. Events that are not dock requests are dropped.
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == m_opcode
                && event.xclient.data.l[1] == kRequestDock)
                return static_cast<unsigned long>(event.xclient.data.l[2]);
        }
        // Sleeps at most 50 ms at a time, so the deadline is overrun by about that much at worst.
        pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
        ::poll(&descriptor, 1, 50);
    }
    return std::nullopt;
}

} // namespace vell::test
