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

// Gives a top-level window the application's WM_CLASS ("velldesk",
// "VellDesk"), which window managers and desktop tools match windows by.
// Call before the window is first shown.
void setApplicationClass(QWidget* window);

} // namespace floatingwindow

} // namespace vell
