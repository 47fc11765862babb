#include "UI/StyleRole.h"

#include <QString>
#include <QStyle>
#include <QVariant>
#include <QWidget>

namespace vell::ui {

void repolish(QWidget* widget)
{
    QStyle* style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
    widget->update();
}

void setStyleRole(QWidget* widget, const QString& role)
{
    setStyleState(widget, kStyleRoleProperty, role);
}

void setStyleState(QWidget* widget, const char* name, const QVariant& value)
{
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    repolish(widget);
}

} // namespace vell::ui
