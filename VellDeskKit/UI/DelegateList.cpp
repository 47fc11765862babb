/*
 * Configures a caller's list view in place, touching neither its model nor its delegate.
 */
#include "UI/DelegateList.h"

#include <QListView>

namespace vell::ui {

void setUpDelegateList(QListView& view, QAbstractItemView::SelectionMode selection)
{
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setSelectionMode(selection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setMouseTracking(true);
    view.setAutoFillBackground(false);
    // The viewport has a fill flag of its own, separate from the view's.
    view.viewport()->setAutoFillBackground(false);
}

} // namespace vell::ui
