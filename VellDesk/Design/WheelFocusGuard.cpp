/*
 * An application-wide event filter that acts on two event types: at Polish it takes wheel focus
 * away from combo and spin boxes, and at Wheel it reroutes the turns that reach such a control
 * without focus. The second step leans on the first, since a control that took the focus from the
 * wheel would count as focused.
 */
#include "Design/WheelFocusGuard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace vell {

namespace {

bool isGuarded(const QObject* object)
{
    // Subclasses count too, a QDateTimeEdit for one. A true result is what makes the casts to
    // QWidget in eventFilter valid.
    return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

} // namespace

void WheelFocusGuard::install()
{
    auto* app = qApp;
    if (!app || app->findChild<WheelFocusGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new WheelFocusGuard(app));
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // Qt gives these controls the focus on a wheel turn by default.
        if (isGuarded(watched)) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->focusPolicy() == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
        }
        break;
    case QEvent::Wheel:
        if (isGuarded(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
            // The turn goes to the widgets around the control, innermost
            // first, until one takes it (the page's scroll area).
            auto* wheel = static_cast<QWheelEvent*>(event);
            QWidget* from = static_cast<QWidget*>(watched);
            QPointF at = wheel->position();
            for (QWidget* up = from->parentWidget(); up; up = up->parentWidget()) {
                // The position stays in the coordinates of "from": a turn at (5, 5) in a control
                // placed at (100, 40) reaches its parent as (105, 45).
                at = from->mapToParent(at);
                from = up;
                QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                    wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
                QCoreApplication::sendEvent(up, &passed);
                if (passed.isAccepted() || up->isWindow())
                    break;
            }
            // Consumed even if no widget took it, so the control keeps its value and Qt does not
            // offer the same turn to the parents again.
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vell

#include "moc_WheelFocusGuard.cpp"
