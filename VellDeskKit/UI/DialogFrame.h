#pragma once

class QDialog;

namespace vell::ui {

// A question or a sheet over a window: a dialog window (its type says so to
// the window manager) with a title and a close button only. A sheet laid out
// by its own layout takes the size its content asks for and no other: window
// managers that ignore the "no minimise, no maximise" hints (openbox keeps
// them for any resizable dialog) offer no maximise for a window of one size.
// Call before it is shown.
void frameAsDialog(QDialog* dialog);

} // namespace vell::ui
