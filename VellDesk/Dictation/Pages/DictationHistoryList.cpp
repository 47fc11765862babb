/*
 * Shows the history as a list whose rows are painted by a delegate rather than built from widgets.
 * Measuring, painting and hit testing share the delegate's buttonRect(), and the text is measured
 * and drawn in the same textRect(), so what is drawn stays in step with what can be clicked. A
 * press or a tooltip goes from a viewport point through buttonAt() to a row and a button. The list
 * then emits a signal with the row number and leaves the change itself to whoever is connected.
 */
#include "Dictation/Pages/DictationHistoryList.h"

#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Dictation/Pages/DictationHistoryRowsModel.h"
#include "UI/DelegateList.h"
#include "UI/SymbolIcons.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace vell {

namespace {

// Paints the rows of the history: a day's header in medium type, or a
// dictation's time in a column as wide as the longest time, its text
// wrapped to at most four lines (the last one ellipsed when more is left)
// and its copy and delete buttons at the end.
class HistoryRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kSide = 24;
    static constexpr int kVertical = 12;
    static constexpr int kSpacing = 12;
    // Also the least height of a dictation's content: a one-line text still makes a row of at
    // least 12 + 28 + 12 = 52 pixels.
    static constexpr int kButton = 28;
    static constexpr int kIcon = 16;
    static constexpr int kHeaderTop = 16;
    static constexpr int kHeaderBottom = 4;
    static constexpr int kMaxLines = 4;
    static constexpr design::TextStyle kHeaderStyle = design::TextStyle::label;
    static constexpr design::TextStyle kTextStyle = design::TextStyle::body;
    static constexpr design::TextStyle kTimeStyle = design::TextStyle::mono;

    // The fonts are made once from the same styles paint() applies. Measuring with another font
    // could wrap the text onto more lines than sizeHint() left room for. The view is the
    // delegate's parent, so the reference to it holds for the delegate's life.
    explicit HistoryRowDelegate(QListView& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
        , m_headerFont(design::textStyleFont(kHeaderStyle))
        , m_textFont(design::textStyleFont(kTextStyle))
        , m_timeFont(design::textStyleFont(kTimeStyle))
    {
    }

    // The height depends on the viewport's width, since the text wraps there, so a resize has to
    // measure the rows again.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = m_view.viewport()->width();
        if (index.data(DictationHistoryRowsModel::kHeaderRole).toBool())
            return { width, kHeaderTop + QFontMetrics(m_headerFont).height() + kHeaderBottom };
        // A height of 0 will do, as the width of the text rectangle does not depend on it.
        const QRect text = textRect(QRect(0, 0, width, 0), index);
        // lineCount() answers 5 for any longer text, so the count is capped at the four lines that
        // are painted.
        const int lines = std::min(kMaxLines, lineCount(index.data().toString(), text.width()));
        const int textHeight = std::max(1, lines) * QFontMetrics(m_textFont).lineSpacing();
        return { width, kVertical + std::max({ textHeight, kButton, QFontMetrics(m_timeFont).height() }) + kVertical };
    }

    // Works inwards from the row's right edge. QRect::right() is one less than left plus width,
    // hence the + 1: a row 600 wide from 0 gives 599 + 1 - 24 = 576, so delete starts at 548 and
    // copy at 576 - 28 - 12 - 28 = 508.
    QRect buttonRect(const QRect& row, DictationHistoryList::Button button) const
    {
        const int right = row.right() + 1 - kSide;
        const int left
            = button == DictationHistoryList::Button::remove ? right - kButton : right - kButton - kSpacing - kButton;
        return { left, row.top() + kVertical, kButton, kButton };
    }

    // The fill goes down first and the text and buttons over it. A header returns early and gets
    // no fill, buttons or focus ring.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.palette;
        const QRect row = option.rect;
        painter->save();
        if (index.data(DictationHistoryRowsModel::kHeaderRole).toBool()) {
            design::applyTextStyle(painter, kHeaderStyle);
            painter->setPen(palette.color(QPalette::WindowText));
            painter->drawText(row.adjusted(kSide, kHeaderTop, -kSide, -kHeaderBottom),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, index.data().toString());
            painter->restore();
            return;
        }
        // Selection wins over hover, so a row under the pointer that is also selected gets one
        // fill, not two blended ones.
        if (option.state & QStyle::State_Selected) {
            QColor fill = design::accent(palette);
            fill.setAlphaF(0.12F);
            painter->fillRect(row, fill);
        } else if (option.state & QStyle::State_MouseOver) {
            painter->fillRect(row, design::surfaceHover(palette));
        }

        const QString time = index.data(DictationHistoryRowsModel::kTimeRole).toString();
        design::applyTextStyle(painter, kTimeStyle);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(QRect(row.left() + kSide, row.top() + kVertical, timeWidth(time), kButton),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, time);

        const QRect text = textRect(row, index);
        design::applyTextStyle(painter, kTextStyle);
        const QString shown = index.data().toString();
        const int total = lineCount(shown, text.width());
        // More than four lines: the fourth ends in an ellipsis.
        const int kept = total > kMaxLines ? kMaxLines - 1 : total;
        // Lays out the lines that are shown whole: all three of a three-line text, but three of a
        // longer one than four, whose fourth line is drawn separately below.
        QTextLayout layout(shown, m_textFont, painter->device());
        layout.setTextOption(wrapping());
        layout.beginLayout();
        qreal y = 0;
        // Offset of the first character not yet laid out, where the ellipsed line picks up the
        // text.
        int end = 0;
        for (int lines = 0; lines < kept; ++lines) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(text.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
            end = line.textStart() + line.textLength();
        }
        layout.endLayout();
        layout.draw(painter, text.topLeft());
        if (total > kMaxLines) {
            const QFontMetrics metrics(m_textFont);
            // The rest may hold line breaks and runs of spaces; simplified() makes them single
            // spaces so that it reads as one line before it is cut to the width.
            const QString rest = metrics.elidedText(shown.mid(end).simplified(), Qt::ElideRight, text.width());
            // Drawing at a point places the baseline, not the top, so the ascent is added to the
            // height of the three lines above.
            painter->drawText(QPointF(text.left(), text.top() + y + metrics.ascent()), rest);
        }

        const bool copied = index.data(DictationHistoryRowsModel::kCopiedRole).toBool();
        const QIcon copy = copied ? symbols::icon(QStringLiteral("checkmark"), design::green())
                                  : symbols::icon(QStringLiteral("doc.on.doc"));
        paintButton(painter, copy, buttonRect(row, DictationHistoryList::Button::copy));
        paintButton(
            painter, symbols::icon(QStringLiteral("trash")), buttonRect(row, DictationHistoryList::Button::remove));
        painter->restore();
        // Painted after restore(), so the ring starts from the painter's own state and not from
        // the pen and font set for the row.
        design::paintItemFocusRing(option, *painter);
    }

private:
    static QTextOption wrapping()
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return option;
    }

    static void paintButton(QPainter* painter, const QIcon& icon, const QRect& rect)
    {
        // The centre of an even-sized rectangle rounds down, hence the - 1: in a button from 0 to
        // 27 the centre is 13, and 13 - 7 = 6 leaves 6 pixels on both sides of the 16-pixel icon.
        const QRect iconRect(rect.center() - QPoint(kIcon / 2 - 1, kIcon / 2 - 1), QSize(kIcon, kIcon));
        icon.paint(painter, iconRect);
    }

    // One column for every row, as wide as the longest time the format makes.
    int timeWidth(const QString& time) const
    {
        const QFontMetrics metrics(m_timeFont);
        // A time wider than the sample widens the column of its own row, and textRect() moves that
        // row's text along with it.
        return std::max(metrics.horizontalAdvance(QStringLiteral("00:00 PM")), metrics.horizontalAdvance(time)) + 2;
    }

    // The text takes what is left between the time and the copy button: in a row 600 wide it ends
    // at 508 - 12 = 496. The width stays at least 1 so that a very narrow list still has something
    // to wrap to.
    QRect textRect(const QRect& row, const QModelIndex& index) const
    {
        const int left
            = row.left() + kSide + timeWidth(index.data(DictationHistoryRowsModel::kTimeRole).toString()) + kSpacing;
        const int right = buttonRect(row, DictationHistoryList::Button::copy).left() - kSpacing;
        return { left, row.top() + kVertical, std::max(1, right - left), std::max(0, row.height() - 2 * kVertical) };
    }

    // Stops counting once the limit is passed: a text of 40 lines gives 5, which is all the
    // callers need to know that there is more than four. It must wrap with the same font, option
    // and width as paint(), or the row's height and its lines would disagree.
    int lineCount(const QString& text, int width) const
    {
        QTextLayout layout(text, m_textFont);
        layout.setTextOption(wrapping());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid() && lines <= kMaxLines; line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        return lines;
    }

    QListView& m_view;
    QFont m_headerFont;
    QFont m_textFont;
    QFont m_timeFont;
};

} // namespace

DictationHistoryList::DictationHistoryList(DictationHistoryRowsModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("history-list"));
    // A view does not own its item delegate; the delegate is freed as the list's child.
    // buttonRect() casts itemDelegate() back to this type, so no other kind of delegate may be
    // set.
    setItemDelegate(new HistoryRowDelegate(*this));
    setModel(&m_model);
    ui::setUpDelegateList(*this, SingleSelection);
    setLayoutMode(Batched);
    // The rows wrap at the list's width.
    setResizeMode(Adjust);
    setWordWrap(true);
    // Hover events tell the view which row is under the pointer, the state that paint() fills for.
    viewport()->setAttribute(Qt::WA_Hover);
}

// Gives an empty rectangle for a header, for a row without an entry and for a row the view has no
// place for. An empty rectangle contains no point, so buttonAt() cannot hit it.
QRect DictationHistoryList::buttonRect(int row, Button button) const
{
    const QModelIndex index = m_model.index(row);
    if (!m_model.entryAt(row))
        return {};
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return {};
    return static_cast<const HistoryRowDelegate*>(itemDelegate())->buttonRect(rect, button);
}

void DictationHistoryList::setButtonHelp(const QString& copy, const QString& remove)
{
    m_copyHelp = copy;
    m_removeHelp = remove;
}

// Leaves `button` untouched when it returns -1, so callers must look at the row first.
int DictationHistoryList::buttonAt(const QPoint& point, Button& button) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return -1;
    for (const Button which : { Button::copy, Button::remove }) {
        if (buttonRect(index.row(), which).contains(point)) {
            button = which;
            return index.row();
        }
    }
    return -1;
}

// The buttons act on the press, not on the release. Such a press does not reach the base class, so
// it neither selects the row nor makes it current.
void DictationHistoryList::mousePressEvent(QMouseEvent* event)
{
    Button button = Button::copy;
    const int row = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint(), button) : -1;
    if (row < 0) {
        QListView::mousePressEvent(event);
        return;
    }
    // Accepted before the signal goes out, and nothing about the row is used afterwards, as a slot
    // may already have removed it.
    event->accept();
    if (button == Button::copy)
        Q_EMIT copyRequested(row);
    else
        Q_EMIT deleteRequested(row);
}

void DictationHistoryList::keyPressEvent(QKeyEvent* event)
{
    // A header that is current counts as no row, so the copy shortcut does nothing there.
    const int row = currentIndex().isValid() && m_model.entryAt(currentIndex().row()) ? currentIndex().row() : -1;
    if (event->matches(QKeySequence::Copy)) {
        if (row >= 0)
            Q_EMIT copyRequested(row);
        // Accepted even with no dictation to copy. The base view has a copy of its own, which
        // would write to the clipboard without emitting copyRequested.
        event->accept();
        return;
    }
    // No key deletes a dictation: the row's own button does, one at a time,
    // as a stray Delete on a focused row would lose it for good.
    QListView::keyPressEvent(event);
}

void DictationHistoryList::focusInEvent(QFocusEvent* event)
{
    // Tab lands on the first dictation (a day's header takes no focus), so
    // that the ring shows where the keyboard is.
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason) {
        for (int row = 0; row < model()->rowCount(); ++row) {
            if (m_model.entryAt(row)) {
                // NoUpdate makes the row current without selecting it, so it gets the ring but not
                // the selection fill. This comes before the base handler, which may choose a
                // current row itself when there is none.
                selectionModel()->setCurrentIndex(model()->index(row, 0), QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    QListView::focusInEvent(event);
}

// Answers tooltips here because the two buttons are painted, not widgets that could carry help of
// their own. Moving to a part of the row without a button hides the last help.
bool DictationHistoryList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        Button button = Button::copy;
        if (buttonAt(help->pos(), button) >= 0)
            QToolTip::showText(help->globalPos(), button == Button::copy ? m_copyHelp : m_removeHelp, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace vell

#include "moc_DictationHistoryList.cpp"
