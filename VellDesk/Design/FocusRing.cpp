#include "Design/FocusRing.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace vell::design {

void paintFocusRing(const QWidget& widget, QPainter& painter)
{
    if (!widget.hasFocus() || !widget.window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    QStyleOptionFocusRect option;
    option.initFrom(&widget);
    widget.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &widget);
}

void paintItemFocusRing(const QStyleOptionViewItem& option, QPainter& painter)
{
    if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_KeyboardFocusChange))
        return;
    QStyleOptionFocusRect ring;
    ring.QStyleOption::operator=(option);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // No widget: the ring goes round the row, not the whole list.
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, nullptr);
}

} // namespace vell::design
