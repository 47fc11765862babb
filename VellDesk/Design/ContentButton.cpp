/*
 * Replaces the push button's size calculations with those of its layout, and falls back to
 * QPushButton's own when no layout is set.
 */
#include "Design/ContentButton.h"

#include <QLayout>
#include <algorithm>

namespace vell {

ContentButton::ContentButton(QWidget* parent)
    : QPushButton(parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
}

QSize ContentButton::sizeHint() const
{
    // A layout of 200 by 40 with a minimum size of 240 by 30 gives 240 by 40.
    return layout() ? layout()->totalSizeHint().expandedTo(minimumSize()) : QPushButton::sizeHint();
}

QSize ContentButton::minimumSizeHint() const
{
    return layout() ? layout()->totalMinimumSize() : QPushButton::minimumSizeHint();
}

bool ContentButton::hasHeightForWidth() const
{
    return layout() ? layout()->hasHeightForWidth() : QPushButton::hasHeightForWidth();
}

int ContentButton::heightForWidth(int width) const
{
    if (!layout() || !layout()->hasHeightForWidth())
        return QPushButton::heightForWidth(width);
    // An explicit minimum height still holds when the wrapped content needs less.
    return std::max(layout()->totalHeightForWidth(width), minimumHeight());
}

} // namespace vell

#include "moc_ContentButton.cpp"
