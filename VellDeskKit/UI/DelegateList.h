#pragma once

#include <QAbstractItemView>

class QListView;

namespace vell::ui {

// Makes `view` a list whose delegate paints every row over the page's own
// background: no frame and no fill of its own, no horizontal scrolling,
// scrolling by pixel, rows never edited in place, and hover followed so the
// delegate can light the row under the pointer.
void setUpDelegateList(QListView& view, QAbstractItemView::SelectionMode selection);

} // namespace vell::ui
