#pragma once

#include <QByteArray>
#include <QList>
#include <optional>

struct _XDisplay;

namespace vell::test {

// Reads what the X server and the window manager say about windows: the
// input focus, the active window and window properties, over a connection
// of its own to `display`.
class X11WindowProbe final {
public:
    explicit X11WindowProbe(const QByteArray& display);
    ~X11WindowProbe();

    X11WindowProbe(const X11WindowProbe&) = delete;
    X11WindowProbe& operator=(const X11WindowProbe&) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // XGetInputFocus: a window id, 0 for none, 1 for pointer-root.
    quint64 inputFocus();
    // The root's _NET_ACTIVE_WINDOW; none without a window manager that sets it.
    std::optional<quint64> activeWindow();
    // The atom names in an ATOM-list property ("_NET_WM_STATE").
    QList<QByteArray> atomNames(quint64 window, const char* property);
    // The first value of a CARDINAL property ("_NET_WM_DESKTOP").
    std::optional<quint64> cardinal(quint64 window, const char* property);
    bool isOverrideRedirect(quint64 window);
    bool isViewable(quint64 window);
    // WM_HINTS' input field; none when the window sets no input hint.
    std::optional<bool> inputHint(quint64 window);
    // WM_CLASS: the instance and the class name, joined by one space; empty
    // when the window has none.
    QByteArray windowClass(quint64 window);

private:
    _XDisplay* m_display = nullptr;
};

} // namespace vell::test
