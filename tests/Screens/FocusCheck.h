#pragma once

#include <QStringList>

class QWidget;

namespace vell::test::screens {

// Looks over how the keyboard moves through one shown window and lists what
// a keyboard user would find wrong: a control that takes the focus and shows
// no ring, a ring that looks like a selected segment's edge, a Tab stop on a
// widget no one can see (a container, a widget scrolled or clipped away),
// a stop scrolled out of its view that Tab leaves out of view, a list whose
// rows the mouse picks and the keyboard cannot reach, and a Tab chain that
// goes back against the reading order more than once (its one turn back is
// from the last stop to the first), a field of several lines that keeps Tab
// as text, and a window of sections whose sidebar Tab cannot reach (folded
// away, nothing Tab reaches shows it; the check shows it with Return where
// a control does, and it stays shown). The window must be the active one;
// the focus is where it was afterwards.
QStringList focusFaultsOf(QWidget& window);

} // namespace vell::test::screens
