#pragma once

class QWidget;

namespace vell::design {

// Puts the Tab stops inside `container` in the order its layouts place
// them (each layout's items first to last, into the layouts of the widgets
// they hold), which is the order they are read in: rows made anew after the
// others (a section rebuilt on a refresh) would otherwise come last to Tab.
// A control Qt draws as one (a combo box, a spin box) is one stop.
void followLayoutOrder(QWidget* container);

} // namespace vell::design
