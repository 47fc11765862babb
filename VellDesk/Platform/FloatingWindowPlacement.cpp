/*
 * Finds the screen of the active window and sets X properties on the application's own windows,
 * over short-lived Xlib connections apart from Qt's. Each public function first needs Qt to run on
 * X11 and a display to open; otherwise it answers with the primary screen, reports compositing as
 * active, or changes nothing. The two that mark a window share changeWindow(), which returns once
 * the server has handled the change.
 */
#include "Platform/FloatingWindowPlacement.h"

#include "Platform/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <memory>

namespace vell::floatingwindow {

namespace {

bool onX11()
{
    // Tests the Qt platform plugin, not the session: an X client inside a Wayland session counts
    // as on X11.
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Closes the connection on every return path. unique_ptr skips the deleter for null, so a display
// that failed to open is never closed.
struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

DisplayHandle openDisplay()
{
    // A protocol error (a window gone meanwhile) is logged, never fatal.
    X11Connection::installErrorHandler();
    return DisplayHandle(XOpenDisplay(nullptr));
}

std::optional<Window> activeWindow(Display* display)
{
    // With True, an atom that no client has created yet comes back as 0: then nobody can have
    // published an active window.
    const Atom property = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
    if (property == 0)
        return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1, False, XA_WINDOW, &type,
        &format, &count, &remaining, &data);
    std::optional<Window> window;
    // The request also succeeds for a missing property, with format 0 and no items, so the status
    // alone does not prove that a window was read.
    if (status == 0 && data && count == 1 && format == 32)
        window = *reinterpret_cast<Window*>(data);
    if (data)
        XFree(data);
    // 0 is X's None: the property exists, but no window is active.
    if (window && *window == 0)
        window.reset();
    return window;
}

// Whether the ATOM-list `property` of `window` holds `atom`.
bool hasAtom(Display* display, Window window, Atom property, Atom atom)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    bool found = false;
    // The length counts 32-bit units, so up to 1024 atoms are compared.
    if (XGetWindowProperty(
            display, window, property, 0, 1024, False, XA_ATOM, &type, &format, &count, &remaining, &data)
            == 0
        && data && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        found = std::find(atoms, atoms + count, atom) != atoms + count;
    }
    if (data)
        XFree(data);
    return found;
}

// Sets properties of `window` over a connection of our own, when it is on X.
template <class Change> void changeWindow(QWidget* window, Change change)
{
    if (!window || !onX11())
        return;
    // winId() creates the native window if there is none yet, which gives a widget not shown
    // before something to carry the properties.
    const auto id = static_cast<Window>(window->winId());
    DisplayHandle display = openDisplay();
    if (!display)
        return;
    change(display.get(), id);
    // Qt maps the window over its own connection: these must be in place first.
    XSync(display.get(), False);
}

} // namespace

QScreen* screenOfActiveWindow()
{
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!onX11())
        return primary;
    DisplayHandle display = openDisplay();
    if (!display)
        return primary;
    QScreen* found = primary;
    if (const auto window = activeWindow(display.get())) {
        XWindowAttributes attributes {};
        Window child = 0;
        int x = 0;
        int y = 0;
        // A window manager may put the window inside a frame, which makes its own x and y relative
        // to that frame; translating the centre to the root avoids this. A window of 800x600 with
        // its corner at (100, 50) on the root gives (400, 300) here and (500, 350) there.
        if (XGetWindowAttributes(display.get(), *window, &attributes)
            && XTranslateCoordinates(display.get(), *window, DefaultRootWindow(display.get()), attributes.width / 2,
                attributes.height / 2, &x, &y, &child)) {
            // Qt's screen geometry is in device-independent pixels.
            const qreal ratio = primary ? primary->devicePixelRatio() : 1.0;
            // A centre that lies on no screen gives null, and the primary screen stands.
            if (QScreen* screen = QGuiApplication::screenAt(QPoint(int(x / ratio), int(y / ratio))))
                found = screen;
        }
    }
    return found;
}

void makeSticky(QWidget* window)
{
    changeWindow(window, [](Display* display, Window id) {
        const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
        // Xlib reads 32-bit items from an array of longs, so this must be a long even where a long
        // has 64 bits.
        const long all = 0xFFFFFFFF;
        XChangeProperty(
            display, id, desktop, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&all), 1);
        // Qt adds its own states to this list when it maps the window and keeps
        // the others; a window shown again may still carry it.
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        const Atom sticky = XInternAtom(display, "_NET_WM_STATE_STICKY", False);
        // Appending does not look for duplicates: without this test, a second call could list the
        // atom twice.
        if (!hasAtom(display, id, state, sticky))
            XChangeProperty(
                display, id, state, XA_ATOM, 32, PropModeAppend, reinterpret_cast<const unsigned char*>(&sticky), 1);
    });
}

bool compositingActive()
{
    if (!onX11())
        return true;
    DisplayHandle display = openDisplay();
    if (!display)
        return true;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display.get()));
    const Atom selection = XInternAtom(display.get(), name.constData(), False);
    // The atom was created if it was missing, so with no compositor the selection simply has no
    // owner and the answer is false.
    return XGetSelectionOwner(display.get(), selection) != 0;
}

void setApplicationClass(QWidget* window)
{
    changeWindow(window, [](Display* display, Window id) {
        // XClassHint wants writable char pointers, hence arrays and not literals. They need to
        // last only for the call.
        char instance[] = "velldesk";
        char className[] = "VellDesk";
        XClassHint hint { instance, className };
        XSetClassHint(display, id, &hint);
    });
}

} // namespace vell::floatingwindow
