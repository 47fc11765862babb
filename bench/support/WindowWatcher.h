#pragma once

// What the start-up benchmarks share: a watcher of the X display that sees a
// process's window mapped and painted (through the DAMAGE extension), until
// it has settled.

#include <QtGlobal>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <functional>
#include <optional>
#include <poll.h>
#include <set>
#include <vector>

namespace vell::bench {

using Clock = std::chrono::steady_clock;

inline constexpr auto kMapTimeout = std::chrono::seconds(20);
// A window has settled once it has gone this long without a paint.
inline constexpr auto kSettledQuiet = std::chrono::milliseconds(500);
inline constexpr auto kSettleTimeout = std::chrono::seconds(15);

// What the display saw of one window: when it was mapped, when its first
// paint arrived and when its last paint before a quiet spell arrived.
// Each paint is kept with the area it covered.
struct WindowTimes {
    struct Paint {
        Clock::time_point at;
        long area = 0; // pixels
    };
    Clock::time_point mapped;
    std::optional<Clock::time_point> firstPaint;
    std::optional<Clock::time_point> settled;
    std::vector<Paint> paints;
};

// Watches the display for top-level windows being mapped, then the paints of
// the one it waits for through the DAMAGE extension.
class WindowWatcher {
public:
    WindowWatcher()
        : m_display(XOpenDisplay(nullptr))
    {
        if (!m_display)
            return;
        int errorBase = 0;
        if (!XDamageQueryExtension(m_display, &m_damageEventBase, &errorBase)) {
            XCloseDisplay(m_display);
            m_display = nullptr;
            return;
        }
        // A window may go between its map and our request about it: such
        // errors are expected and ignored.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
        m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XSync(m_display, False);
    }
    ~WindowWatcher()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // Waits until a window of process `pid` is mapped, then for its paints
    // until it has settled; nothing when no window was mapped in time.
    // `meanwhile`, when given, runs between looks at the display (at least
    // every few milliseconds), for an event loop that must keep running.
    std::optional<WindowTimes> watch(qint64 pid, const std::function<void()>& meanwhile = {})
    {
        std::optional<WindowTimes> times;
        // The process's windows on screen: a paint of any of them counts (Qt
        // may recreate its top level, or map a helper window first).
        std::set<Window> followed;
        const auto mapDeadline = Clock::now() + kMapTimeout;
        auto deadline = mapDeadline;
        while (Clock::now() < deadline) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                const auto now = Clock::now();
                if (event.type == CreateNotify) {
                    // Damage is asked for as the window is made, before it can
                    // be mapped and painted: asked for at the map, the first
                    // paint could come before the request, and a window
                    // painted only once (the bare one) would show none. Raw
                    // rectangles: one event for every paint, none to
                    // acknowledge. The display frees it with the window.
                    XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportRawRectangles);
                    XFlush(m_display);
                } else if (event.type == MapNotify && pidOf(event.xmap.window) == pid) {
                    followed.insert(event.xmap.window);
                    if (!times) {
                        times = WindowTimes { now, std::nullopt, std::nullopt, {} };
                        deadline = now + kSettleTimeout;
                    }
                } else if (event.type == UnmapNotify) {
                    followed.erase(event.xunmap.window);
                } else if (event.type == DestroyNotify) {
                    followed.erase(event.xdestroywindow.window);
                } else if (times && event.type == m_damageEventBase + XDamageNotify
                    && followed.count(reinterpret_cast<XDamageNotifyEvent*>(&event)->drawable) > 0) {
                    if (!times->firstPaint)
                        times->firstPaint = now;
                    times->settled = now;
                    const auto& area = reinterpret_cast<XDamageNotifyEvent*>(&event)->area;
                    times->paints.push_back({ now, long(area.width) * long(area.height) });
                }
            }
            if (times && times->settled && Clock::now() - *times->settled >= kSettledQuiet)
                break;
            pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&descriptor, 1, meanwhile ? 1 : 10);
            if (meanwhile)
                meanwhile();
        }
        return times;
    }

private:
    qint64 pidOf(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        qint64 pid = -1;
        if (XGetWindowProperty(
                m_display, window, m_pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &remaining, &data)
                == 0
            && data && count == 1 && format == 32)
            pid = qint64(*reinterpret_cast<unsigned long*>(data));
        if (data)
            XFree(data);
        return pid;
    }

    Display* m_display = nullptr;
    Atom m_pidAtom = 0;
    int m_damageEventBase = 0;
};

} // namespace vell::bench
