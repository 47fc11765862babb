#include "UI/AccessibleIdentifiers.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace vell {

namespace {

// Set on widgets whose description is their identifier, so a renamed widget
// follows its new name and a description of the widget's own is kept.
constexpr const char* kPublished = "velldeskPublishedIdentifier";

bool g_published = false;

class IdentifierFilter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::Polish || event->type() == QEvent::Show) && watched->isWidgetType())
            AccessibleIdentifiers::publish(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void AccessibleIdentifiers::publishOnAccessibilityBus()
{
    if (g_published || !qApp)
        return;
    g_published = true;
    qApp->installEventFilter(new IdentifierFilter(qApp));
    for (QWidget* widget : QApplication::allWidgets())
        publish(widget);
}

bool AccessibleIdentifiers::arePublished()
{
    return g_published;
}

void AccessibleIdentifiers::publish(QWidget* widget)
{
    if (!g_published || !widget)
        return;
    const QString identifier = widget->objectName();
    const QString description = widget->accessibleDescription();
    const bool ours = widget->property(kPublished).toString() == description;
    // Qt's own parts ("qt_scrollarea_viewport") are not ours to name.
    if (identifier.isEmpty() || identifier.startsWith(QLatin1String("qt_")) || (!description.isEmpty() && !ours)
        || description == identifier)
        return;
    widget->setAccessibleDescription(identifier);
    widget->setProperty(kPublished, identifier);
}

} // namespace vell
