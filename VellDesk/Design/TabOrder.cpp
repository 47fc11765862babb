#include "Design/TabOrder.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLayout>
#include <QWidget>
#include <vector>

namespace vell::design {

namespace {

void collect(QLayout* layout, std::vector<QWidget*>& stops);

void collect(QWidget* widget, std::vector<QWidget*>& stops)
{
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        stops.push_back(widget);
    if (qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
        return;
    if (QLayout* own = widget->layout()) {
        collect(own, stops);
        return;
    }
    // A widget that places its children itself: in the order they were made.
    for (QWidget* child : widget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            collect(child, stops);
}

void collect(QLayout* layout, std::vector<QWidget*>& stops)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* widget = item->widget())
            collect(widget, stops);
        else if (QLayout* inner = item->layout())
            collect(inner, stops);
    }
}

} // namespace

void followLayoutOrder(QWidget* container)
{
    if (!container || !container->layout())
        return;
    std::vector<QWidget*> stops;
    collect(container->layout(), stops);
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace vell::design
