#pragma once

class QDialog;

namespace vell::design {

// Makes a shown dialog no larger than what the panels leave of its screen and
// puts it, frame and all, whole inside that area, over the middle of the
// window it belongs to where it can; and keeps it inside as its content
// makes it larger later (a message box lays its texts out as it shows).
void keepInsideAvailableArea(QDialog& dialog);

} // namespace vell::design
