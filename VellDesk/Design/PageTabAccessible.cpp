/*
 * Makes chosen buttons appear to assistive technology as page tabs. announce() marks a button with
 * a dynamic property, and the factory it installs looks for that mark whenever Qt needs an
 * interface for an object. From then on the interface reads name and state live from the button,
 * and toggles are sent out as state changes.
 */
#include "Design/PageTabAccessible.h"

#include <QAbstractButton>

namespace vell {

namespace {

constexpr const char* kAnnouncedAsPageTab = "vellAnnouncedAsPageTab";

QAccessibleInterface* pageTabFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kAnnouncedAsPageTab).toBool())
        return new PageTabAccessible(button);
    // Null lets Qt go on to its other factories, so unmarked buttons keep their usual interface.
    return nullptr;
}

} // namespace

PageTabAccessible::PageTabAccessible(QAbstractButton* button)
    : QAccessibleWidget(button, QAccessible::PageTab)
{
}

void PageTabAccessible::announce(QAbstractButton* button)
{
    // The factory serves the whole application, so the static's initialiser installs it on the
    // first call only.
    static const bool installed = [] {
        QAccessible::installFactory(pageTabFactory);
        return true;
    }();
    (void)installed;
    button->setProperty(kAnnouncedAsPageTab, true);
    // An interface made before (a button tells of its text as it is built,
    // while assistive technology listens) would stand for it from now on:
    // dropped, the next ask makes the page tab.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(button);
        made && made->role() != QAccessible::PageTab)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // The flags say which states changed, not their new values; a listener reads those from
    // state(). Each call to announce() adds a connection, so call it once per button.
    QObject::connect(button, &QAbstractButton::toggled, button, [button] {
        QAccessible::State changed;
        changed.selected = true;
        changed.checked = true;
        QAccessibleStateChangeEvent event(button, changed);
        QAccessible::updateAccessibility(&event);
    });
}

QAbstractButton* PageTabAccessible::button() const
{
    // The constructor takes only a QAbstractButton, so the cast holds.
    return static_cast<QAbstractButton*>(widget());
}

QString PageTabAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name) {
        const QString name = button()->accessibleName();
        // An explicit accessible name wins; otherwise the label is used without its mnemonic mark,
        // so "&Inbox" is read as "Inbox".
        return name.isEmpty() ? button()->text().remove(u'&') : name;
    }
    return QAccessibleWidget::text(type);
}

QAccessible::State PageTabAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectable = true;
    state.selected = button()->isChecked();
    return state;
}

QStringList PageTabAccessible::actionNames() const
{
    return QStringList { pressAction() } + QAccessibleWidget::actionNames();
}

void PageTabAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction()) {
        if (button()->isEnabled())
            button()->click();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

} // namespace vell
