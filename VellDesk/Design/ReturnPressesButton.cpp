#include "Design/ReturnPressesButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

namespace vell {

namespace {

constexpr const char* kKeepsReturn = "vellKeepsReturnKey";

bool isReturn(const QKeyEvent& key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The focused button Return presses in `window`, when it is one.
QAbstractButton* pressedBy(QWidget* window)
{
    auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    // A check box or radio button is ticked with Space only.
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
        return nullptr;
    if (button->window() != window || !button->isEnabled() || !button->isVisible())
        return nullptr;
    for (const QWidget* at = button; at; at = at->parentWidget())
        if (at->property(kKeepsReturn).toBool())
            return nullptr;
    // Return belongs to a window's default action where it has one.
    for (const QPushButton* other : window->findChildren<QPushButton*>())
        if (other->isDefault() && other->window() == window && other->isVisible())
            return nullptr;
    return button;
}

} // namespace

void ReturnPressesButton::install()
{
    auto* app = qApp;
    if (!app || app->findChild<ReturnPressesButton*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new ReturnPressesButton(app));
}

void ReturnPressesButton::keepsReturnKey(QWidget* widget)
{
    widget->setProperty(kKeepsReturn, true);
}

bool ReturnPressesButton::eventFilter(QObject* watched, QEvent* event)
{
    // Seen at the window: nothing between the focused widget and the window
    // took the key on its way up.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* window = static_cast<QWidget*>(watched);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!window->isWindow() || qobject_cast<QDialog*>(window) || !isReturn(*key) || key->isAutoRepeat())
        return QObject::eventFilter(watched, event);
    QAbstractButton* button = pressedBy(window);
    if (!button)
        return QObject::eventFilter(watched, event);
    // As Space presses it: down, then the click on its release, so that a
    // button that opens a menu opens it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QPointer<QAbstractButton> pressed(button);
    QCoreApplication::sendEvent(pressed, &press);
    if (pressed)
        QCoreApplication::sendEvent(pressed, &release);
    event->accept();
    return true;
}

} // namespace vell

#include "moc_ReturnPressesButton.cpp"
