#pragma once

class QScreen;
class QWidget;

namespace vell {

// Where the dictation's floating windows go, and how they stay in view: the
// screen that holds the desktop's active window (by EWMH, on X11), and
// sticky windows that show on every desktop. Without X11 the primary screen
// is used and nothing is marked.
namespace floatingwindow {

// The screen under the centre of the active window; the primary screen when
// there is no active window or no X11.
QScreen* screenOfActiveWindow();

// Marks a top-level window to show on every desktop (_NET_WM_DESKTOP all,
// _NET_WM_STATE_STICKY). Call before the window is first shown.
void makeSticky(QWidget* window);

// Whether a compositing manager draws the windows, so transparent parts of
// a window show what lies behind it: on X11, whether the screen's
// _NET_WM_CM_S<n> selection has an owner; always so without X11 (Wayland
// composes every window).
bool compositingActive();

// Gives a top-level window the application's WM_CLASS ("velldesk",
// "VellDesk"), which window managers and desktop tools match windows by.
// Call before the window is first shown.
void setApplicationClass(QWidget* window);

} // namespace floatingwindow

} // namespace vell
