/*
 * Shows the dictionary's words as delegate-painted rows and turns a click on a row's painted
 * remove button, or a key press, into removeRequested. The remove button is no widget: painting,
 * hit testing and the tool tip all take its place from the delegate's static removeRect, so they
 * agree as long as none computes it on its own. The list itself removes nothing; it reports the
 * row number and leaves the change to whoever is connected.
 */
#include "Dictation/Pages/DictionaryWordsList.h"

#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Dictation/Pages/DictionaryWordsModel.h"
#include "UI/DelegateList.h"
#include "UI/SymbolIcons.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>

namespace vell {

namespace {

// Paints one dictionary row: the word, "→" and the replacement of a rule,
// the kind's badge (its text on a faint tint of its colour) and the remove
// button. A replacement's orange is the deeper shade on light, so the
// badge's text keeps 4.5:1 on its own tint.
class DictionaryWordDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kSide = 24;
    static constexpr int kVertical = 4;
    static constexpr int kSpacing = 8;
    static constexpr int kButton = 24;
    static constexpr int kIcon = 14;
    static constexpr int kBadgePadX = 6;
    static constexpr int kBadgePadY = 2;
    static constexpr design::TextStyle kWordStyle = design::TextStyle::body;
    static constexpr design::TextStyle kBadgeStyle = design::TextStyle::monoTag;

    // The fonts are kept for measuring. They come from the same style constants that paint applies
    // to the painter, so measured and drawn widths match.
    explicit DictionaryWordDelegate(QListView& view)
        : QStyledItemDelegate(&view)
        , m_wordFont(design::textStyleFont(kWordStyle))
        , m_badgeFont(design::textStyleFont(kBadgeStyle))
    {
    }

    // The height is that of the tallest part plus the padding, so at least 4 + 24 + 4 = 32. It
    // does not read the index, which the list's uniform item sizes rely on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        const int content = std::max(
            { QFontMetrics(m_wordFont).height(), QFontMetrics(m_badgeFont).height() + 2 * kBadgePadY, kButton });
        return { option.rect.width(), kVertical + content + kVertical };
    }

    static QRect removeRect(const QRect& row)
    {
        // QRect::right() is the last pixel inside, hence the + 1. A row at 0,0 of 400 by 32 has
        // right 399 and centre y 15, so the button starts at x 352 and y 4, leaving 24 pixels at
        // the end and 4 above and below.
        return { row.right() + 1 - kSide - kButton, row.center().y() - kButton / 2 + 1, kButton, kButton };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.palette;
        const QRect row = option.rect;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_Selected) {
            QColor fill = design::accent(palette);
            fill.setAlphaF(0.12F);
            painter->fillRect(row, fill);
        }
        const QRect remove = removeRect(row);
        const QString badge = index.data(DictionaryWordsModel::kBadgeRole).toString();
        const QFontMetrics badgeMetrics(m_badgeFont);
        const int badgeWidth = badgeMetrics.horizontalAdvance(badge) + 2 * kBadgePadX;
        const QFontMetrics wordMetrics(m_wordFont);
        // An invalid variant means the row has no replacement. Validity is tested rather than the
        // text, so an empty replacement would still get its arrow.
        const QVariant replacement = index.data(DictionaryWordsModel::kReplacementRole);
        const QString arrow = QStringLiteral("→");
        const QFontMetrics& arrowMetrics = wordMetrics;
        int left = row.left() + kSide;
        // What the word and its replacement may take before the badge.
        int room = remove.left() - kSpacing - badgeWidth - kSpacing - left;
        // A rule shares the room between two texts, after the arrow and two more gaps. With the
        // button at 352, a badge of 60 and left at 24, the room is 252; an arrow of 14 leaves (252
        // - 14 - 16) / 2 = 111 for each text. At full length both kinds of row then put the badge
        // at 284, 8 pixels before the button.
        if (replacement.isValid())
            room = (room - arrowMetrics.horizontalAdvance(arrow) - 2 * kSpacing) / 2;
        // In a narrow row the sum can fall below zero; the floor keeps a positive width to elide
        // to.
        room = std::max(room, 8);

        painter->setPen(palette.color(QPalette::WindowText));
        design::applyTextStyle(painter, kWordStyle);
        // Draws at left and then moves left past the text, so the calls must follow the reading
        // order. The badge is placed at the final left, which puts it right after the text and not
        // in a column of its own.
        const auto drawWord = [&](const QString& text) {
            const QString shown = wordMetrics.elidedText(text, Qt::ElideRight, room);
            const int width = wordMetrics.horizontalAdvance(shown);
            painter->drawText(QRect(left, row.top(), width + 1, row.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
            left += width + kSpacing;
        };
        drawWord(index.data().toString());
        if (replacement.isValid()) {
            const int arrowWidth = arrowMetrics.horizontalAdvance(arrow);
            painter->drawText(QRect(left, row.top(), arrowWidth + 1, row.height()),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, arrow);
            left += arrowWidth + kSpacing;
            drawWord(replacement.toString());
        }

        const bool isReplacement = index.data(DictionaryWordsModel::kIsReplacementRole).toBool();
        const ColorScheme scheme = design::schemeOf(palette);
        const QColor colour = isReplacement ? (scheme == ColorScheme::dark ? design::orange() : design::deepOrange())
                                            : design::accent(palette);
        QColor fill = colour;
        fill.setAlphaF(0.08F);
        const int badgeHeight = badgeMetrics.height() + 2 * kBadgePadY;
        // The + 1 makes up for center() rounding down on an even height, as in removeRect.
        const QRect badgeRect(left, row.center().y() - badgeHeight / 2 + 1, badgeWidth, badgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(badgeRect, 4, 4);
        painter->setPen(colour);
        design::applyTextStyle(painter, kBadgeStyle);
        painter->drawText(badgeRect, Qt::AlignCenter | Qt::TextSingleLine, badge);

        // The offset is 6 and not 7 because the centre of an even width rounds down: a button from
        // 352 to 375 has its centre at 363, so the icon covers 357 to 370 with 5 pixels free on
        // both sides.
        const QRect icon(remove.center() - QPoint(kIcon / 2 - 1, kIcon / 2 - 1), QSize(kIcon, kIcon));
        symbols::icon(QStringLiteral("xmark")).paint(painter, icon);
        // The painter's state is restored first, so the focus ring is drawn over the finished row
        // without the pen, brush and font set above.
        painter->restore();
        design::paintItemFocusRing(option, *painter);
    }

private:
    QFont m_wordFont;
    QFont m_badgeFont;
};

} // namespace

DictionaryWordsList::DictionaryWordsList(DictionaryWordsModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("dictionary-list"));
    // A view does not own its delegate; this one is deleted with the list because its constructor
    // makes the list its parent.
    setItemDelegate(new DictionaryWordDelegate(*this));
    // The model is not owned either and is kept by reference, so it must stay alive as long as the
    // list uses it.
    setModel(&m_model);
    ui::setUpDelegateList(*this, SingleSelection);
    setUniformItemSizes(true);
}

QRect DictionaryWordsList::removeRect(int row) const
{
    const QRect rect = visualRect(m_model.index(row));
    // An unknown row has no visual rectangle and gives an empty QRect, which contains no point, so
    // removeAt cannot hit it.
    return rect.isValid() ? DictionaryWordDelegate::removeRect(rect) : QRect();
}

int DictionaryWordsList::removeAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    // Gives the row whose remove button is under the point, or -1 for a point elsewhere in a row
    // or below the last one.
    return index.isValid() && removeRect(index.row()).contains(point) ? index.row() : -1;
}

void DictionaryWordsList::mousePressEvent(QMouseEvent* event)
{
    // Other buttons count as a miss and go to the base class. A hit acts on the press itself and
    // skips the base class, so it neither selects the row nor makes it current.
    const int row = event->button() == Qt::LeftButton ? removeAt(event->position().toPoint()) : -1;
    if (row < 0) {
        QListView::mousePressEvent(event);
        return;
    }
    event->accept();
    Q_EMIT removeRequested(row);
}

void DictionaryWordsList::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    // Combinations such as Ctrl+Backspace are left to the base class, as are both keys when no row
    // is current.
    if (current.isValid() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace)
        && event->modifiers() == Qt::NoModifier) {
        // The row number is read before the signal goes out; a slot may remove the row, so the
        // index is not used after it.
        Q_EMIT removeRequested(current.row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool DictionaryWordsList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The help event's position is in the viewport's coordinates, the same that removeAt
        // expects.
        if (removeAt(help->pos()) >= 0)
            QToolTip::showText(help->globalPos(), m_removeHelp, viewport());
        else
            QToolTip::hideText();
        // Tool tips are always handled here, so the base class does not look for one in the
        // delegate or the model.
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace vell

#include "moc_DictionaryWordsList.cpp"
