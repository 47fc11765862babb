#include "Settings/SettingsRewording.h"

#include "Settings/SettingsForm.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vell::settingsform {

namespace {

template <class T> bool wordWidget(const QWidget& worded, QWidget& kept, void (*copy)(const T&, T&))
{
    const auto* from = qobject_cast<const T*>(&worded);
    auto* to = qobject_cast<T*>(&kept);
    if (!from || !to)
        return false;
    copy(*from, *to);
    return true;
}

// The texts of one widget, not of its children. False where the two cannot
// be the same widget made twice.
bool copyOwnTexts(const QWidget& worded, QWidget& kept)
{
    if (worded.metaObject() != kept.metaObject() || worded.objectName() != kept.objectName())
        return false;
    if (kept.toolTip() != worded.toolTip())
        kept.setToolTip(worded.toolTip());
    // Only what the form itself gave: a kept widget once shown may carry
    // its identifier as its description, which the unshown one has not.
    if (!worded.accessibleName().isEmpty())
        kept.setAccessibleName(worded.accessibleName());
    if (!worded.accessibleDescription().isEmpty())
        kept.setAccessibleDescription(worded.accessibleDescription());
    wordWidget<QLabel>(worded, kept, [](const QLabel& from, QLabel& to) {
        if (to.text() != from.text())
            to.setText(from.text());
    });
    wordWidget<QAbstractButton>(worded, kept, [](const QAbstractButton& from, QAbstractButton& to) {
        if (to.text() != from.text())
            to.setText(from.text());
    });
    wordWidget<QGroupBox>(worded, kept, [](const QGroupBox& from, QGroupBox& to) { to.setTitle(from.title()); });
    wordWidget<QLineEdit>(
        worded, kept, [](const QLineEdit& from, QLineEdit& to) { to.setPlaceholderText(from.placeholderText()); });
    wordWidget<QPlainTextEdit>(worded, kept,
        [](const QPlainTextEdit& from, QPlainTextEdit& to) { to.setPlaceholderText(from.placeholderText()); });
    wordWidget<SegmentedPicker>(
        worded, kept, [](const SegmentedPicker& from, SegmentedPicker& to) { to.setLabels(from.options()); });
    wordWidget<BusyActionButton>(
        worded, kept, [](const BusyActionButton& from, BusyActionButton& to) { to.wordAs(from); });
    if (const auto* from = qobject_cast<const QComboBox*>(&worded)) {
        auto* to = qobject_cast<QComboBox*>(&kept);
        if (to->count() != from->count())
            return false;
        for (int i = 0; i < from->count(); ++i) {
            if (to->itemData(i) != from->itemData(i))
                return false;
            if (to->itemText(i) != from->itemText(i))
                to->setItemText(i, from->itemText(i));
        }
    }
    return true;
}

// Qt's own compound widgets make their inner parts when first used (a
// combo box's list, a field's buttons): their insides are not the form's.
bool hasOwnInsides(const QWidget& widget)
{
    return qobject_cast<const QComboBox*>(&widget) || qobject_cast<const QAbstractScrollArea*>(&widget)
        || qobject_cast<const QLineEdit*>(&widget) || qobject_cast<const QAbstractSpinBox*>(&widget);
}

} // namespace

bool rewordFrom(const QWidget& worded, QWidget& kept)
{
    if (!copyOwnTexts(worded, kept))
        return false;
    if (hasOwnInsides(kept))
        return true;
    const QList<QWidget*> from = worded.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const QList<QWidget*> to = kept.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (from.size() != to.size())
        return false;
    for (qsizetype i = 0; i < from.size(); ++i) {
        if (!rewordFrom(*from[i], *to[i]))
            return false;
    }
    return true;
}

} // namespace vell::settingsform
