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
    // A widget not yet polished takes the look when it is (as it is shown);
    // polishing it now would run its palette handlers before it is built.
    if (widget->testAttribute(Qt::WA_WState_Polished))
        repolish(widget);
}

} // namespace vell::ui
