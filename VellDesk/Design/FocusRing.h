#pragma once

class QAbstractItemView;
class QPainter;
class QStyleOptionViewItem;
class QWidget;

namespace vell::design {

// Draws the style's keyboard-focus ring around a control that paints itself,
// while it has the focus the keyboard gave it (as the style's own controls
// show theirs). Call it last in the control's paintEvent().
void paintFocusRing(const QWidget& widget, QPainter& painter);
// The same ring around a list's current row, drawn by its delegate, while
// the list has the keyboard's focus.
void paintItemFocusRing(const QStyleOptionViewItem& option, QPainter& painter);
// Makes the first row of `view` its current one when the keyboard brings the
// focus to a list with none, so that the ring shows where the keyboard is;
// the selection stays as it is.
void takeFirstRowOnKeyboardFocus(QAbstractItemView& view);

} // namespace vell::design
