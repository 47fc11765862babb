/*
 * Draws a transcript as painted rows and places real widgets only where the user interacts. A
 * delegate measures and paints the rows; the mouse or a key brings up a chip button, and hovering
 * brings up a selectable copy of one row's text, at the rectangles the delegate gives. Overlays
 * are tracked by segment id, and coverChanged tells the delegate which parts to leave unpainted.
 * Model signals drop overlays whose rows change, and updateGeometries sets the list's height to
 * its contents and moves the rest into place. The surrounding page does the scrolling.
 */
#include "Library/TranscriptSegmentsView.h"

#include "Design/DesignSystem.h"
#include "Foundation/Text/LanguageManager.h"
#include "Library/LibraryText.h"
#include "Library/LibraryTr.h"
#include "Library/RecordingDetailTexts.h"
#include "Library/TranscriptSegmentsModel.h"
#include "UI/DelegateList.h"
#include "UI/WrappedText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>

namespace vell {

namespace {

// Paints one transcript row from its roles: the speaker (a chip, or the
// speaker's name in the accent) with the start time beside it, and the text
// below, wrapped at word boundaries (or anywhere within a word longer than
// the row). Rows are 24 points apart; a selected row lies on a faint accent.
// Where the list lays a widget over part of a row (a live chip button, the
// selectable copy of the text), that widget draws the part instead.
class TranscriptSegmentDelegate final : public QStyledItemDelegate {
public:
    static constexpr int kPadding = 6;
    static constexpr int kRowGap = 24;
    static constexpr int kHeaderGap = 4;
    static constexpr int kTimeGap = 8;
    static constexpr int kMarkGap = 2;

    explicit TranscriptSegmentDelegate(QListView& view)
        : QStyledItemDelegate(&view)
        , m_view(view)
    {
        refreshFonts();
    }

    // The segments (by id) whose chip a live button draws, and the one whose
    // text the selectable copy draws (none when empty).
    void setCovered(QSet<QString> chipIds, QString textId)
    {
        m_chipCovered = std::move(chipIds);
        m_textCovered = std::move(textId);
    }

    const QFont& textFont() const { return m_textFont; }

    static constexpr design::TextStyle kLabelStyle = design::TextStyle::label;
    static constexpr design::TextStyle kMarkStyle = design::TextStyle::caption;
    static constexpr design::TextStyle kMonoStyle = design::TextStyle::mono;
    static constexpr design::TextStyle kTextStyle = design::TextStyle::bodyLarge;

    void refreshFonts()
    {
        m_labelFont = design::textStyleFont(kLabelStyle);
        m_markFont = design::textStyleFont(kMarkStyle);
        m_monoFont = design::textStyleFont(kMonoStyle);
        m_textFont = design::textStyleFont(kTextStyle);
        // The header is as tall as the tallest of its three fonts: heights of 17, 14 and 16 give
        // 17. Row heights build on it, so a refresh must be followed by a new layout.
        m_headerHeight = std::max({ QFontMetrics(m_labelFont).height(), QFontMetrics(m_markFont).height(),
            QFontMetrics(m_monoFont).height() });
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The option is ignored and the width comes from the viewport, so the dataChanged handler
        // can call this with a generic option and compare the result with the laid-out height.
        const int width = textWidth();
        const QString text = index.data(Qt::DisplayRole).toString();
        // With a 16 pixel header and 40 pixels of text the height is 6 + 16 + 4 + 40 + 6 = 72, or
        // 96 with the gap below.
        int height = kPadding + m_headerHeight + kHeaderGap + textHeight(text, width) + kPadding;
        // The gap belongs to the row above it, so the last row has none and the list ends at its
        // padding.
        if (index.row() + 1 < index.model()->rowCount(index.parent()))
            height += kRowGap;
        return { width + 2 * kPadding, height };
    }

    // Where the speaker chip of a row laid out at `rowRect` goes.
    QRect chipRect(const QRect& rowRect, const QModelIndex& index) const
    {
        if (!index.data(TranscriptSegmentsModel::kHasChipRole).toBool())
            return {};
        // Must match where paint puts the speaker, or the label would jump when a button takes its
        // place.
        return { rowRect.left() + kPadding, rowRect.top() + kPadding, speakerWidth(index), m_headerHeight };
    }

    // Where the text of a row laid out at `rowRect` goes.
    QRect textRect(const QRect& rowRect, const QModelIndex& index) const
    {
        const int width = std::max(1, rowRect.width() - 2 * kPadding);
        return { rowRect.left() + kPadding, rowRect.top() + kPadding + m_headerHeight + kHeaderGap, width,
            textHeight(index.data(Qt::DisplayRole).toString(), width) };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPalette& palette = option.palette;
        QRect row = option.rect;
        // The gap is part of the item's rectangle; cutting it off keeps the selection fill and the
        // focus ring around the content only.
        if (index.row() + 1 < index.model()->rowCount(index.parent()))
            row.setBottom(row.bottom() - kRowGap);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_Selected) {
            QColor fill = design::accent(palette);
            fill.setAlphaF(0.12F);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(row, 6, 6);
        }
        // The list marks the current row so only while it has the focus.
        if (option.state & QStyle::State_HasFocus) {
            QColor ring = design::accent(palette);
            ring.setAlphaF(0.6F);
            painter->setPen(QPen(ring, 1));
            painter->setBrush(Qt::NoBrush);
            // Half a pixel inward centres the one-pixel line on pixels, which keeps it crisp under
            // antialiasing.
            painter->drawRoundedRect(QRectF(row).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }

        const QString id = index.data(TranscriptSegmentsModel::kIdRole).toString();
        const QRect header(row.left() + kPadding, row.top() + kPadding, row.width() - 2 * kPadding, m_headerHeight);
        int x = header.left();
        const QVariant speaker = index.data(TranscriptSegmentsModel::kSpeakerRole);
        if (speaker.isValid()) {
            const bool chip = index.data(TranscriptSegmentsModel::kHasChipRole).toBool();
            // A live chip button over the row draws itself.
            if (!chip || !m_chipCovered.contains(id)) {
                // A name without a chip counts as assigned for its colour, so the secondary tone
                // is left to chips not yet tied to a person.
                const bool assigned = !chip || index.data(TranscriptSegmentsModel::kAssignedRole).toBool();
                design::applyTextStyle(painter, kLabelStyle);
                painter->setPen(assigned ? design::accent(palette) : design::textSecondary(palette));
                painter->drawText(QRect(x, header.top(), header.right() - x, header.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, speaker.toString());
                if (chip && index.data(TranscriptSegmentsModel::kAutoAssignedRole).toBool()) {
                    const int markX = x + QFontMetrics(m_labelFont).horizontalAdvance(speaker.toString()) + kMarkGap;
                    design::applyTextStyle(painter, kMarkStyle);
                    painter->setPen(design::textTertiary(palette));
                    painter->drawText(QRect(markX, header.top(), std::max(0, header.right() - markX), header.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, mark());
                }
            }
            // Advances even when a live button draws the speaker, so the time stays put. A 50
            // pixel label with a 12 pixel mark takes 50 + 2 + 12 = 64, and the time starts 72
            // pixels in.
            x += speakerWidth(index) + kTimeGap;
        }
        design::applyTextStyle(painter, kMonoStyle);
        painter->setPen(design::textTertiary(palette));
        painter->drawText(QRect(x, header.top(), std::max(0, header.right() - x), header.height()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            index.data(TranscriptSegmentsModel::kStartTimeRole).toString());

        // The selectable copy of the text over the row draws it itself.
        if (m_textCovered.isEmpty() || m_textCovered != id) {
            painter->setPen(design::textPrimary(palette));
            QTextLayout layout(index.data(Qt::DisplayRole).toString(), m_textFont, painter->device());
            ui::layWrappedLines(layout, row.width() - 2 * kPadding);
            // QRect::bottom is the last line of pixels inside the rectangle, hence the + 1. For a
            // row at 100 with a 16 pixel header, bottom is 121 and the text starts at 126, the
            // same top that textRect gives.
            layout.draw(painter, QPointF(row.left() + kPadding, header.bottom() + 1 + kHeaderGap));
        }
        painter->restore();
    }

private:
    static QString mark() { return QStringLiteral("✨"); }

    int textWidth() const { return std::max(1, m_view.viewport()->width() - 2 * kPadding); }

    int speakerWidth(const QModelIndex& index) const
    {
        const QVariant speaker = index.data(TranscriptSegmentsModel::kSpeakerRole);
        if (!speaker.isValid())
            return 0;
        int width = QFontMetrics(m_labelFont).horizontalAdvance(speaker.toString());
        if (index.data(TranscriptSegmentsModel::kHasChipRole).toBool()
            && index.data(TranscriptSegmentsModel::kAutoAssignedRole).toBool())
            width += kMarkGap + QFontMetrics(m_markFont).horizontalAdvance(mark());
        return width;
    }

    int textHeight(const QString& text, int width) const { return ui::wrappedTextHeight(text, m_textFont, width); }

    QListView& m_view;
    QSet<QString> m_chipCovered;
    QString m_textCovered;
    QFont m_labelFont;
    QFont m_markFont;
    QFont m_monoFont;
    QFont m_textFont;
    int m_headerHeight = 0;
};

} // namespace

TranscriptSegmentsView::TranscriptSegmentsView(
    TranscriptSegmentsModel& model, SpeakerChipView::Environment environment, QWidget* parent)
    : QListView(parent)
    , m_model(model)
    , m_env(environment)
{
    setObjectName(QStringLiteral("transcript-rows"));
    // Other methods cast itemDelegate() to this type unchecked, so the view must not be given
    // another delegate.
    setItemDelegate(new TranscriptSegmentDelegate(*this));
    setModel(&m_model);
    ui::setUpDelegateList(*this, ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Batched layout leaves later rows without a rectangle for a while; updateGeometries allows
    // for that.
    setLayoutMode(Batched);
    setUniformItemSizes(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    //: Recording page: accessible name of the transcript list
    setAccessibleName(LibraryTr::tr("Transcript"));

    connect(&m_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            // A chip was built from the segment's earlier values, so it is dropped rather than
            // updated; the next hover or key builds a new one.
            dropChips(topLeft.row(), bottomRight.row());
            const int overlaid = m_overlaidId.empty() ? -1 : m_model.rowOf(m_overlaidId);
            if (overlaid >= topLeft.row() && overlaid <= bottomRight.row())
                hideTextOverlay(true);
            // The rows keep their laid-out heights: a row whose text now
            // needs another height lays the list out again.
            auto* delegate = itemDelegate();
            QStyleOptionViewItem option;
            initViewItemOption(&option);
            for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                const QModelIndex at = m_model.index(row);
                const QRect laid = rectForIndex(at);
                // Comparing heights avoids a new layout when, say, just a speaker's name changed.
                // One row that differs is enough, as the layout covers the whole list. Rows not
                // laid out yet have an invalid rectangle and need no check.
                if (laid.isValid() && delegate->sizeHint(option, at).height() != laid.height()) {
                    scheduleDelayedItemsLayout();
                    break;
                }
            }
        });
    // Runs before the removal because both lookups go through rows that must still exist.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        dropChips(first, last);
        const int overlaid = m_overlaidId.empty() ? -1 : m_model.rowOf(m_overlaidId);
        if (overlaid >= first && overlaid <= last)
            hideTextOverlay(true);
    });
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        dropAllChips();
        hideTextOverlay(true);
    });
    // Moved rows keep their ids, so their overlays only need new positions.
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &TranscriptSegmentsView::placeChips);
}

QRect TranscriptSegmentsView::chipRect(int row) const
{
    const QModelIndex index = m_model.index(row);
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return {};
    return static_cast<const TranscriptSegmentDelegate*>(itemDelegate())->chipRect(rect, index);
}

SpeakerChipView* TranscriptSegmentsView::existingChip(int row) const
{
    const Segment* segment = m_model.rowAt(row);
    if (!segment)
        return nullptr;
    const auto found = m_chips.find(segment->id);
    // An entry may outlast its widget, which is why a null one counts as no chip here and in
    // chipCount.
    return found == m_chips.end() ? nullptr : found->second.data();
}

int TranscriptSegmentsView::chipCount() const
{
    return static_cast<int>(
        std::count_if(m_chips.begin(), m_chips.end(), [](const auto& entry) { return !entry.second.isNull(); }));
}

// Returns the row's live button, making it on first need; mouse and keyboard both come through
// here. Null means the row offers no chip.
SpeakerChipView* TranscriptSegmentsView::chipFor(int row)
{
    if (!m_model.hasChip(row) || !m_model.recordingId())
        return nullptr;
    if (SpeakerChipView* chip = existingChip(row))
        return chip;
    const Segment& segment = *m_model.rowAt(row);
    // Applied on the next turn: the new detail changes the rows, and with
    // them drops the chip that reported it.
    auto* chip = new SpeakerChipView(segment, *m_model.recordingId(), m_env, viewport());
    connect(chip, &SpeakerChipView::speakerAssigned, this, [this](const RecordingDetail& updated) {
        // The detail is captured by value because the signal's reference may be gone when the
        // queued call runs.
        QMetaObject::invokeMethod(
            this, [this, updated] { Q_EMIT speakerAssigned(updated); }, Qt::QueuedConnection);
    });
    // A chip whose popover closed goes once the pointer has left it too.
    connect(chip, &SpeakerChipView::stateChanged, this, [this] { releaseIdleChips(); });
    m_chips[segment.id] = chip;
    const QRect rect = chipRect(row);
    chip->setGeometry(QRect(rect.topLeft(), chip->sizeHint()));
    chip->show();
    coverChanged();
    // The repaint happens later, when the delegate already knows the chip is covered, so the label
    // is not drawn under the button.
    viewport()->update(rect);
    return chip;
}

int TranscriptSegmentsView::chipRowAt(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return -1;
    return chipRect(index.row()).contains(point) ? index.row() : -1;
}

// The rows must still be in the model, since chips are found by the ids stored there.
void TranscriptSegmentsView::dropChips(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const Segment* segment = m_model.rowAt(row);
        if (!segment)
            continue;
        const auto found = m_chips.find(segment->id);
        if (found == m_chips.end())
            continue;
        if (found->second) {
            found->second->hide();
            found->second->deleteLater();
        }
        m_chips.erase(found);
    }
    coverChanged();
}

void TranscriptSegmentsView::dropAllChips()
{
    for (auto& [id, chip] : m_chips) {
        if (chip) {
            chip->hide();
            chip->deleteLater();
        }
    }
    m_chips.clear();
    coverChanged();
}

// Runs when the pointer moves or leaves and when a chip reports a change. A chip stays while it is
// hovered, focused, showing its popover or working; a null entry counts as idle and is just
// erased.
void TranscriptSegmentsView::releaseIdleChips(const SpeakerChipView* kept)
{
    for (auto it = m_chips.begin(); it != m_chips.end();) {
        SpeakerChipView* chip = it->second.data();
        // The kept chip may have been created a moment ago, before Qt has recorded it as being
        // under the mouse.
        const bool idle = !chip
            || (chip != kept && !chip->underMouse() && !chip->hasFocus() && !chip->isPopoverPresented()
                && !chip->isWorking());
        if (!idle) {
            ++it;
            continue;
        }
        if (chip) {
            viewport()->update(chip->geometry());
            chip->hide();
            // This can run inside the chip's own stateChanged, where deleting it at once would
            // destroy the sender in the middle of its signal.
            chip->deleteLater();
        }
        it = m_chips.erase(it);
    }
    coverChanged();
}

// Puts the overlays back over their rows after a layout or a move, finding the rows again by id: a
// chip made at row 3 follows its segment to row 5. Chips whose row has gone, offers no chip now or
// has no rectangle are dropped.
void TranscriptSegmentsView::placeChips()
{
    for (auto it = m_chips.begin(); it != m_chips.end();) {
        SpeakerChipView* chip = it->second.data();
        const int row = chip ? m_model.rowOf(it->first) : -1;
        const QRect rect = row >= 0 ? chipRect(row) : QRect();
        if (!chip || rect.isEmpty()) {
            if (chip)
                chip->deleteLater();
            it = m_chips.erase(it);
            continue;
        }
        chip->move(rect.topLeft());
        ++it;
    }
    coverChanged();
    placeTextOverlay();
}

// Rebuilds the delegate's list of covered parts from the overlays as they are now. A path that
// shows, hides or erases one must end here; otherwise a speaker or a text would be missing or
// drawn twice.
void TranscriptSegmentsView::coverChanged()
{
    QSet<QString> chipIds;
    for (const auto& [id, chip] : m_chips) {
        if (chip)
            chipIds.insert(QString::fromStdString(id));
    }
    // isHidden rather than isVisible: it stays false when only a parent is hidden, so the overlay
    // still counts as in place.
    const bool overlaid = !m_overlaidId.empty() && m_textOverlay && !m_textOverlay->isHidden();
    static_cast<TranscriptSegmentDelegate*>(itemDelegate())
        ->setCovered(std::move(chipIds), overlaid ? QString::fromStdString(m_overlaidId) : QString());
}

bool TranscriptSegmentsView::isTextOverlaid(int row) const
{
    if (m_overlaidId.empty() || !m_textOverlay || m_textOverlay->isHidden())
        return false;
    const Segment* segment = m_model.rowAt(row);
    return segment && segment->id == m_overlaidId;
}

// Lays the single shared label over the row's text so that it can be selected. False means the row
// has no segment or no rectangle.
bool TranscriptSegmentsView::overlayText(int row)
{
    const Segment* segment = m_model.rowAt(row);
    const QRect rect = visualRect(m_model.index(row));
    if (!segment || !rect.isValid())
        return false;
    // Returning early keeps a selection in the label, which setting its text again would lose.
    if (isTextOverlaid(row))
        return true;
    hideTextOverlay(true);
    if (!m_textOverlay) {
        m_textOverlay = new QLabel(viewport());
        m_textOverlay->setObjectName(QStringLiteral("transcript-row-text"));
        m_textOverlay->setTextFormat(Qt::PlainText);
        m_textOverlay->setWordWrap(true);
        m_textOverlay->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_textOverlay->setContentsMargins(0, 0, 0, 0);
        m_textOverlay->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_textOverlay->setAttribute(Qt::WA_TranslucentBackground);
    }
    const auto* delegate = static_cast<const TranscriptSegmentDelegate*>(itemDelegate());
    design::setTextStyle(m_textOverlay, TranscriptSegmentDelegate::kTextStyle);
    design::setTextTone(m_textOverlay, design::TextTone::primary);
    m_textOverlay->setText(QString::fromStdString(segment->content));
    m_overlaidId = segment->id;
    m_textOverlay->setGeometry(delegate->textRect(rect, m_model.index(row)));
    m_textOverlay->show();
    coverChanged();
    viewport()->update(rect);
    return true;
}

void TranscriptSegmentsView::placeTextOverlay()
{
    if (!m_textOverlay || m_textOverlay->isHidden())
        return;
    const int row = m_model.rowOf(m_overlaidId);
    const QRect rect = row >= 0 ? visualRect(m_model.index(row)) : QRect();
    if (!rect.isValid()) {
        hideTextOverlay(true);
        return;
    }
    m_textOverlay->setGeometry(
        static_cast<const TranscriptSegmentDelegate*>(itemDelegate())->textRect(rect, m_model.index(row)));
}

// Without evenSelected, text the user has selected in the label survives, so moving the pointer
// away does not lose the selection.
void TranscriptSegmentsView::hideTextOverlay(bool evenSelected)
{
    if (!m_textOverlay || m_textOverlay->isHidden() || (!evenSelected && m_textOverlay->hasSelectedText()))
        return;
    viewport()->update(m_textOverlay->geometry());
    m_textOverlay->hide();
    // Cleared before coverChanged, so that the delegate paints this row's text again.
    m_overlaidId.clear();
    coverChanged();
}

QString TranscriptSegmentsView::selectedText() const
{
    QModelIndexList chosen = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    // Selected rows arrive in no promised order: choosing row 5 and then row 2 must still copy 2
    // before 5.
    std::sort(
        chosen.begin(), chosen.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<Segment> segments;
    segments.reserve(static_cast<std::size_t>(chosen.size()));
    for (const QModelIndex& index : chosen) {
        if (const Segment* segment = m_model.rowAt(index.row()))
            segments.push_back(*segment);
    }
    if (segments.empty())
        return {};
    return RecordingDetailTexts::transcriptCopyText(segments, m_env.language);
}

QSize TranscriptSegmentsView::sizeHint() const
{
    return { QListView::sizeHint().width(), std::max(0, m_shownHeight) };
}

QSize TranscriptSegmentsView::minimumSizeHint() const
{
    return { 0, std::max(0, m_shownHeight) };
}

// Takes the list's height from its laid-out contents, then moves the overlays, whose rows may have
// shifted.
void TranscriptSegmentsView::updateGeometries()
{
    QListView::updateGeometries();
    const int rows = m_model.rowCount();
    // While the rows are laid out a batch at a time the list does not
    // shrink, so the page keeps its scroll position.
    const bool complete = rows == 0 || rectForIndex(m_model.index(rows - 1)).isValid();
    int height = contentsSize().height();
    // With 3000 pixels shown and 1200 laid out so far the height stays 3000; once the last row has
    // a rectangle, a smaller 2800 is accepted.
    if (!complete)
        height = std::max(height, m_shownHeight);
    // Setting the height resizes the list and can lead back here; acting just on a change ends
    // that loop.
    if (height != m_shownHeight) {
        m_shownHeight = height;
        setFixedHeight(std::max(0, height));
    }
    placeChips();
}

// Only a new width asks for a layout. Height changes come from updateGeometries, and the text
// wraps the same after them.
void TranscriptSegmentsView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // The rows wrap at the list's width.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

void TranscriptSegmentsView::wheelEvent(QWheelEvent* event)
{
    // The page scrolls.
    event->ignore();
}

void TranscriptSegmentsView::mousePressEvent(QMouseEvent* event)
{
    // A press beside the selectable text ends its selection.
    hideTextOverlay(true);
    const int row = event->button() == Qt::LeftButton ? chipRowAt(event->position().toPoint()) : -1;
    if (row >= 0) {
        if (SpeakerChipView* chip = chipFor(row)) {
            // A press can come without a move before it, so the chip may have been made just now.
            // The press is not passed on, and the row selection stays as it was.
            chip->click();
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

void TranscriptSegmentsView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int row = chipRowAt(point);
    // The chip under the pointer is made before the others are released, and handed over so that
    // it is kept.
    releaseIdleChips(row >= 0 ? chipFor(row) : nullptr);
    // With a button held the user may be dragging a selection of rows, so no text copy is raised.
    if (event->buttons() == Qt::NoButton) {
        const QModelIndex under = indexAt(point);
        const auto* delegate = static_cast<const TranscriptSegmentDelegate*>(itemDelegate());
        if (under.isValid() && delegate->textRect(visualRect(under), under).contains(point)) {
            // A selection in one row's copy blocks raising another until a press beside it clears
            // it.
            if (!m_textOverlay || !m_textOverlay->hasSelectedText())
                overlayText(under.row());
        } else {
            hideTextOverlay(false);
        }
    }
    QListView::mouseMoveEvent(event);
}

void TranscriptSegmentsView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Copy)) {
        const QString text = selectedText();
        if (!text.isEmpty())
            Q_EMIT copyRequested(text);
        // Accepted even with nothing to copy, so that the base class does not copy the current
        // item by itself.
        event->accept();
        return;
    }
    const QModelIndex current = currentIndex();
    if (current.isValid()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier) {
        // Rows without a chip fall through to the list's own key handling.
        if (SpeakerChipView* chip = chipFor(current.row())) {
            chip->click();
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void TranscriptSegmentsView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        //: Recording page: accessible name of the transcript list
        setAccessibleName(LibraryTr::tr("Transcript"));
        // Speaker labels are worded in the interface language.
        m_model.touchAll();
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Fonts come first, because the layout asked for next measures the rows with them.
        static_cast<TranscriptSegmentDelegate*>(itemDelegate())->refreshFonts();
        scheduleDelayedItemsLayout();
    }
}

bool TranscriptSegmentsView::viewportEvent(QEvent* event)
{
    // Moving onto a chip or the text copy is no Leave for the viewport, since they are its
    // children.
    if (event->type() == QEvent::Leave) {
        releaseIdleChips();
        hideTextOverlay(false);
    }
    return QListView::viewportEvent(event);
}

void TranscriptSegmentsView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The list is as tall as its rows: the page's scroll area brings the row
    // into view.
    QScrollArea* area = nullptr;
    // Stops at the nearest enclosing scroll area; without one the list's own scrolling is the
    // fallback.
    for (QWidget* above = parentWidget(); above && !area; above = above->parentWidget())
        area = qobject_cast<QScrollArea*>(above);
    const QRect rect = visualRect(index);
    if (!area || !area->widget() || !rect.isValid()) {
        QListView::scrollTo(index, hint);
        return;
    }
    const QPoint center = viewport()->mapTo(area->widget(), rect.center());
    // Half the height plus 8 around the centre covers the whole row: one 96 pixels tall gives 56
    // either way, 8 beyond each edge.
    area->ensureVisible(center.x(), center.y(), 0, rect.height() / 2 + 8);
}

} // namespace vell

#include "moc_TranscriptSegmentsView.cpp"
