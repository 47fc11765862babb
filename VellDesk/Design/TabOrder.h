#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace vell::design {

// Puts the Tab stops inside `container` in the order its layouts place
// them (each layout's items first to last, into the layouts of the widgets
// they hold), which is the order they are read in: rows made anew after the
// others (a section rebuilt on a refresh) would otherwise come last to Tab.
// A control Qt draws as one (a combo box, a spin box) is one stop.
void followLayoutOrder(QWidget* container);

// Puts the Tab stops of `columns` (widgets side by side, first to last) one
// column after the other, each column's stops in the order they already
// had: a column made after the others (a page built once the window showed)
// would otherwise come after them whatever stands to its right.
void followColumnOrder(const std::vector<QWidget*>& columns);

// Gives the keyboard focus to the first control inside `container` in that
// same reading order that is shown and enabled, leaving out what `skipped`
// names, and shows the keyboard's ring on it: where a view opens, the
// keyboard starts. Returns it; none when nothing there takes the focus.
QWidget* focusFirstStop(QWidget* container, const std::function<bool(const QWidget*)>& skipped = {});

// The same, for a page that opens: its first control, not a text only read
// (a live transcript) nor the chat's message field, which takes the focus
// only from a click on it or the voice button.
QWidget* focusFirstControl(QWidget* page);

// For a page whose content comes a moment after it shows (a recording's
// page loads it from the service): gives its first control the focus as
// soon as the part of `page` named `part` (or `page` itself when `part` is
// empty or names it) shows with one, within ten seconds. A key pressed or a
// click in the window before then leaves the focus where the user put it.
void focusFirstControlOnceShown(QWidget* page, const QString& part = {});

} // namespace vell::design
