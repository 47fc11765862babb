/*
 * Answers questions about windows over one Xlib connection, opened in the constructor and closed
 * in the destructor. Without a connection each query returns its empty value, zero or false. The
 * property queries go through items(), which fetches the raw values and checks their type; the
 * callers then read them as a window, atoms or a number.
 */
#include "support/X11WindowProbe.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <vector>

namespace vell::test {

namespace {

// Xlib's default handler ends the process on a protocol error; returning from this one lets the
// test go on.
int ignoreError(Display*, XErrorEvent*)
{
    return 0;
}

// The 32-bit items of a property of `type`; empty when it is absent, or
// when the window is gone (a window closing while the test looks at it).
std::vector<unsigned long> items(Display* display, Window window, const char* name, Atom type)
{
    std::vector<unsigned long> values;
    // True asks for an existing atom only: a name the server has never seen cannot be a property
    // of any window.
    const Atom property = XInternAtom(display, name, True);
    if (property == 0)
        return values;
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Errors of earlier requests are delivered here, while the previous handler is still in place
    // to get them.
    XSync(display, False);
    const auto previous = XSetErrorHandler(ignoreError);
    // The length counts 32-bit units, so at most 1024 items are read.
    const int status = XGetWindowProperty(
        display, window, property, 0, 1024, False, type, &actual, &format, &count, &remaining, &data);
    // Makes sure that errors of this read arrive before the previous handler returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    // An absent property also gives a success status, but with `actual` None, so the type check is
    // what rejects it.
    if (status == 0 && data && format == 32 && actual == type) {
        // Xlib hands 32-bit items over as longs.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        values.assign(longs, longs + count);
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

X11WindowProbe::X11WindowProbe(const QByteArray& display)
    : m_display(XOpenDisplay(display.constData()))
{
}

X11WindowProbe::~X11WindowProbe()
{
    if (m_display)
        XCloseDisplay(m_display);
}

quint64 X11WindowProbe::inputFocus()
{
    if (!m_display)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

std::optional<quint64> X11WindowProbe::activeWindow()
{
    if (!m_display)
        return std::nullopt;
    const auto values = items(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // Zero in the property means that no window is active, which is reported like a missing
    // property.
    if (values.empty() || values.front() == 0)
        return std::nullopt;
    return values.front();
}

QList<QByteArray> X11WindowProbe::atomNames(quint64 window, const char* property)
{
    QList<QByteArray> names;
    if (!m_display)
        return names;
    for (const unsigned long atom : items(m_display, window, property, XA_ATOM)) {
        char* name = XGetAtomName(m_display, atom);
        if (name) {
            names << QByteArray(name);
            XFree(name);
        }
    }
    return names;
}

// An item of 0xFFFFFFFF is returned as 4294967295, even where a long has 64 bits and holds it as
// -1.
std::optional<quint64> X11WindowProbe::cardinal(quint64 window, const char* property)
{
    if (!m_display)
        return std::nullopt;
    const auto values = items(m_display, window, property, XA_CARDINAL);
    if (values.empty())
        return std::nullopt;
    // A 32-bit item comes sign-extended in a long.
    return values.front() & 0xFFFFFFFFul;
}

bool X11WindowProbe::isOverrideRedirect(quint64 window)
{
    XWindowAttributes attributes {};
    return m_display && XGetWindowAttributes(m_display, window, &attributes) && attributes.override_redirect;
}

bool X11WindowProbe::isViewable(quint64 window)
{
    XWindowAttributes attributes {};
    // IsViewable needs the ancestors to be mapped too; a mapped window inside an unmapped one
    // gives false.
    return m_display && XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
}

std::optional<bool> X11WindowProbe::inputHint(quint64 window)
{
    if (!m_display)
        return std::nullopt;
    XWMHints* hints = XGetWMHints(m_display, window);
    std::optional<bool> input;
    // The flag tells whether the window set the field at all; without it `input` means nothing and
    // the result stays empty.
    if (hints && (hints->flags & InputHint))
        input = hints->input != 0;
    if (hints)
        XFree(hints);
    return input;
}

QByteArray X11WindowProbe::windowClass(quint64 window)
{
    if (!m_display)
        return {};
    XClassHint hint {};
    if (!XGetClassHint(m_display, window, &hint))
        return {};
    // The names are copied before Xlib's strings are freed. An xterm typically gives "xterm
    // XTerm".
    const QByteArray result
        = QByteArray(hint.res_name ? hint.res_name : "") + ' ' + QByteArray(hint.res_class ? hint.res_class : "");
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return result;
}

} // namespace vell::test
