/*
 * Passes the minimum width of the held widget up to the layout around the scroll area, and asks
 * for a new layout when that widget's needs change.
 */
#include "Design/DownScrollArea.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

namespace vell {

DownScrollArea::DownScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

QSize DownScrollArea::minimumSizeHint() const
{
    QSize smallest = QScrollArea::minimumSizeHint();
    // Counts the scroll bar even while it is hidden, so that its appearing leaves the content its
    // minimum width.
    if (const QWidget* held = widget())
        smallest.setWidth(std::max(smallest.width(),
            held->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + 2 * frameWidth()));
    return smallest;
}

bool DownScrollArea::eventFilter(QObject* watched, QEvent* event)
{
    const bool handled = QScrollArea::eventFilter(watched, event);
    // What it holds changed its needs: so do the page's.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return handled;
}

} // namespace vell
