/*
 * Lists search hits and reports the row the user opens by click or by Return. The delegate does
 * all the drawing: sizeHint() adds up the heights of the parts that paint() then places from top
 * to bottom, both reading the same model roles and the same constants. A change to the spacing,
 * fonts or order in one of the two has to be made in the other, or rows are clipped or leave blank
 * space.
 */
#include "Library/SearchHitsList.h"

#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Library/SearchHitsModel.h"
#include "UI/DelegateList.h"
#include "UI/SymbolIcons.h"
#include "UI/WrappedText.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>

namespace vell {

namespace {

// Paints one hit as a flat button would hold it: a faint fill under the
// pointer, the title in the headline type, the speaker in the accent, the
// snippet in the secondary colour, wrapped to at most three lines; rows are
// 8 points apart.
class SearchHitDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kSide = 16;
    static constexpr int kVertical = 12;
    static constexpr int kSpacing = 4;
    static constexpr int kRowGap = 8;
    static constexpr int kIcon = 12;
    static constexpr int kMaxLines = 3;

    explicit SearchHitDelegate(QListView& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
        , m_titleFont(design::textStyleFont(design::TextStyle::headline))
        , m_speakerFont(design::textStyleFont(design::TextStyle::label))
        , m_kindFont(design::textStyleFont(design::TextStyle::caption))
        , m_snippetFont(design::textStyleFont(design::TextStyle::bodyLarge))
    {
    }

    // The snippet wraps at the viewport's width, so the row's height depends on the view and not
    // on the option. For a title 20 high, a speaker 16 high and a snippet of 40, a row that is not
    // the last takes 12 + 20 + 4 + 16 + 4 + 40 + 12 + 8 = 116.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int width = m_view.viewport()->width();
        int height = kVertical + QFontMetrics(m_titleFont).height() + kSpacing;
        if (index.data(SearchHitsModel::kSpeakerRole).isValid())
            height += QFontMetrics(m_speakerFont).height() + kSpacing;
        height
            += ui::wrappedTextHeight(index.data().toString(), m_snippetFont, width - 2 * kSide, kMaxLines) + kVertical;
        // The gap to the next row is part of this row's height, and the last row has none. paint()
        // takes it off again under the same condition, so the fill does not cover it.
        if (index.row() + 1 < index.model()->rowCount())
            height += kRowGap;
        return { width, height };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.palette;
        QRect row = option.rect;
        if (index.row() + 1 < index.model()->rowCount())
            row.setBottom(row.bottom() - kRowGap);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Selection wins over hover: a row that is both gets the accent at 12 percent opacity, and
        // a row only under the pointer gets the hover colour as it is.
        if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
            QColor fill
                = (option.state & QStyle::State_Selected) ? design::accent(palette) : design::surfaceHover(palette);
            if (option.state & QStyle::State_Selected)
                fill.setAlphaF(0.12F);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(row, 6, 6);
        }
        const QRect inner = row.adjusted(kSide, kVertical, -kSide, -kVertical);
        int y = inner.top();
        const int titleHeight = QFontMetrics(m_titleFont).height();
        int left = inner.left();
        int right = inner.right();
        // Only hits over everything carry a symbol and a kind. They narrow the title from both
        // sides: left moves in by 12 + 4 = 16, and right by the width of the kind plus 4.
        if (index.data(SearchHitsModel::kUnifiedRole).toBool()) {
            const QString symbol = index.data(SearchHitsModel::kFromRecordingRole).toBool()
                ? QStringLiteral("waveform")
                : QStringLiteral("doc.text");
            symbols::icon(symbol).paint(painter, QRect(left, y + (titleHeight - kIcon) / 2, kIcon, kIcon));
            left += kIcon + kSpacing;
            const QString kind = index.data(SearchHitsModel::kKindRole).toString();
            const int kindWidth = QFontMetrics(m_kindFont).horizontalAdvance(kind);
            design::applyTextStyle(painter, design::TextStyle::caption);
            painter->setPen(palette.color(QPalette::WindowText));
            painter->drawText(QRect(right - kindWidth, y, kindWidth + 1, titleHeight),
                Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, kind);
            right -= kindWidth + kSpacing;
        }
        const QFontMetrics titleMetrics(m_titleFont);
        design::applyTextStyle(painter, design::TextStyle::headline);
        painter->setPen(palette.color(QPalette::WindowText));
        // A long kind in a narrow list can push right past left; the clamps to 0 then leave an
        // empty title instead of a negative width.
        painter->drawText(QRect(left, y, std::max(0, right - left + 1), titleHeight),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            titleMetrics.elidedText(
                index.data(SearchHitsModel::kTitleRole).toString(), Qt::ElideRight, std::max(0, right - left)));
        y += titleHeight + kSpacing;
        // An invalid variant means the hit has no speaker. The line and its spacing are then left
        // out, just as sizeHint() leaves them out, and the snippet moves up.
        if (const QVariant speaker = index.data(SearchHitsModel::kSpeakerRole); speaker.isValid()) {
            const int height = QFontMetrics(m_speakerFont).height();
            design::applyTextStyle(painter, design::TextStyle::label);
            painter->setPen(design::accent(palette));
            painter->drawText(QRect(inner.left(), y, inner.width(), height),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, speaker.toString());
            y += height + kSpacing;
        }
        painter->setPen(design::textSecondary(palette));
        // The layout brings its own font but draws with the painter's pen, so the secondary colour
        // is set before it. The width and line limit match those measured in sizeHint().
        QTextLayout layout(index.data().toString(), m_snippetFont, painter->device());
        ui::layWrappedLines(layout, inner.width(), kMaxLines);
        layout.draw(painter, QPointF(inner.left(), y));
        painter->restore();
        // The ring is drawn after restore(), so it starts from the painter state the view handed
        // in.
        design::paintItemFocusRing(option, *painter);
    }

private:
    QListView& m_view;
    QFont m_titleFont;
    QFont m_speakerFont;
    QFont m_kindFont;
    QFont m_snippetFont;
};

} // namespace

SearchHitsList::SearchHitsList(SearchHitsModel& model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("search-results-list"));
    setItemDelegate(new SearchHitDelegate(*this));
    setModel(&m_model);
    ui::setUpDelegateList(*this, SingleSelection);
    // Row heights follow from the width, so the view has to lay its items out again whenever it is
    // resized.
    setResizeMode(Adjust);
    setWordWrap(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    design::takeFirstRowOnKeyboardFocus(*this);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { Q_EMIT hitOpened(index.row()); });
}

void SearchHitsList::keyPressEvent(QKeyEvent* event)
{
    // Without a current row the key goes on to QListView; otherwise it is consumed here and opens
    // the hit just as a click does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT hitOpened(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace vell

#include "moc_SearchHitsList.cpp"
