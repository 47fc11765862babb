#pragma once

class QLayout;

namespace vell::ui {

// Empties `layout` before it is filled anew, leaving its last `keepLast`
// items (a closing stretch, say) where they are. Nested layouts are emptied
// with it. Each widget taken out is hidden and unparented at once, so that
// lookups and the layout no longer see it, and deleted from the event loop:
// the widget whose signal asked for the rebuild may still be running.
void clearLayout(QLayout* layout, int keepLast = 0);

} // namespace vell::ui
