/*
 * Draws focus rings through the style in use and gives an item view a current row to show one on.
 * The paint functions draw nothing unless the keyboard moved the focus, judged by the window's
 * attribute for a widget and by the option's state flags for a row.
 */
#include "Design/FocusRing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QWidget>

namespace vell::design {

namespace {

class FirstRowOnKeyboardFocus final : public QObject {
public:
    explicit FirstRowOnKeyboardFocus(QAbstractItemView& view)
        : QObject(&view)
        , m_view(view)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every reason but the mouse counts, so a plain setFocus() from code does too. An empty
        // model or an existing current row changes nothing.
        if (watched == &m_view && event->type() == QEvent::FocusIn
            && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason && m_view.model()
            && !m_view.currentIndex().isValid() && m_view.model()->rowCount(m_view.rootIndex()) > 0)
            m_view.selectionModel()->setCurrentIndex(
                m_view.model()->index(0, 0, m_view.rootIndex()), QItemSelectionModel::NoUpdate);
        return false;
    }

private:
    QAbstractItemView& m_view;
};

} // namespace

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
    // Copies the fields both options share, among them the row's rectangle and state, so the ring
    // lands on the row.
    ring.QStyleOption::operator=(option);
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    // No widget: the ring goes round the row, not the whole list.
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &ring, &painter, nullptr);
}

void takeFirstRowOnKeyboardFocus(QAbstractItemView& view)
{
    // The filter is the view's child and is deleted with it.
    view.installEventFilter(new FirstRowOnKeyboardFocus(view));
}

} // namespace vell::design
