/*
 * Shows the inbox rows in a one-column table, reports the row the user picks and asks for more
 * rows near the end of the list. Inputs come in through update, which changes the model, then the
 * paging state, then the selection, in that order. Clicks, arrows and Return or Space meet in
 * pick, which compares against the selected id, so one choice is reported once. A flag marks
 * selection changes made by the code itself, which are not reported. Scrolling, resizing and new
 * rows lead to the same check for the next page.
 */
#include "Inbox/InboxRowsTable.h"

#include "Design/DesignSystem.h"
#include "Design/FocusRing.h"
#include "Inbox/InboxRowsModel.h"
#include "Inbox/InboxText.h"
#include "UI/StyleRole.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vell {

// Paints one row from its roles: the selection, the icon, title, metadata
// and status. The accent is the one in effect, which the table takes from
// its palette (the rows' own palette has no highlight).
class InboxCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void setAccent(const QColor& accent) { m_accent = accent; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), InboxRowsTable::kRowHeight };
    }

    // Lays the row out from its two edges inwards: the icon on the left, the status on the right,
    // and the title in what is left between them. The metadata line below has the full text width,
    // as the status stands only beside the title.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!index.isValid())
            return;
        const QString title = index.data(Qt::DisplayRole).toString();
        const QString metadata = index.data(InboxRowsModel::MetadataRole).toString();
        const QVariant statusLabel = index.data(InboxRowsModel::StatusLabelRole);
        const auto statusTone
            = static_cast<InboxDisplayRow::StatusTone>(index.data(InboxRowsModel::StatusToneRole).toInt());
        const auto sourceKind = static_cast<InboxSourceKind>(index.data(InboxRowsModel::SourceKindRole).toInt());
        const QString iconName = index.data(InboxRowsModel::IconRole).toString();
        const QRect rect = option.rect;
        const QPalette& palette = option.palette;
        painter->save();
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(rect, design::wash(m_accent, 0.16));
        }
        // Items are green and chats orange; other sources take the accent.
        QColor tint = m_accent;
        if (sourceKind == InboxSourceKind::item)
            tint = design::green();
        else if (sourceKind == InboxSourceKind::chat)
            tint = design::orange();
        const QRect iconRect(rect.left() + 16, rect.top() + (rect.height() - 22) / 2, 22, 22);
        const QPixmap icon = tintedInboxIcon(iconName, tint, 22);
        if (!icon.isNull())
            painter->drawPixmap(iconRect, icon);

        using design::TextStyle;
        const QFontMetrics titleMetrics(design::textStyleFont(TextStyle::headline));
        const QFontMetrics statusMetrics(design::textStyleFont(TextStyle::captionStrong));
        const QFontMetrics metadataMetrics(design::textStyleFont(TextStyle::label));
        // QRect's right() is the last pixel inside, hence the + 1 here and below. In a row
        // starting at 0 the icon covers 16 to 37, so the text starts at 46.
        const int textLeft = iconRect.right() + 1 + 8;
        const int trailing = rect.right() + 1 - 16;
        const QRect titleLine(textLeft, rect.top() + 11, std::max(0, trailing - textLeft), titleMetrics.height());
        int titleRight = trailing;
        if (statusLabel.isValid()) {
            const QString status = statusLabel.toString();
            // The status gets at most 96 pixels and is elided beyond that. In a row 300 wide the
            // trailing edge is 284; a status 60 wide takes 61, starts at 223 and lets the title
            // run to 215, which leaves it 169 pixels.
            const int statusWidth = std::min(96, statusMetrics.horizontalAdvance(status) + 1);
            const QRect statusRect(trailing - statusWidth, titleLine.top(), statusWidth, titleLine.height());
            QColor statusColor = design::textSecondary(palette);
            if (statusTone == InboxDisplayRow::StatusTone::warning)
                statusColor = design::warningText();
            else if (statusTone == InboxDisplayRow::StatusTone::error)
                statusColor = design::red();
            design::applyTextStyle(painter, TextStyle::captionStrong);
            painter->setPen(statusColor);
            painter->drawText(statusRect, Qt::AlignRight | Qt::AlignVCenter,
                statusMetrics.elidedText(status, Qt::ElideRight, statusWidth));
            titleRight = statusRect.left() - 8;
        }
        design::applyTextStyle(painter, TextStyle::headline);
        painter->setPen(design::textPrimary(palette));
        // In a very narrow row the status can reach past the text's left edge, and the width must
        // not go negative.
        const int titleWidth = std::max(0, titleRight - textLeft);
        painter->drawText(QRect(textLeft, titleLine.top(), titleWidth, titleLine.height()),
            Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
        design::applyTextStyle(painter, TextStyle::label);
        painter->setPen(design::textSecondary(palette));
        const QRect metadataRect(
            textLeft, titleLine.bottom() + 1 + 3, std::max(0, trailing - textLeft), metadataMetrics.height());
        painter->drawText(metadataRect, Qt::AlignLeft | Qt::AlignVCenter,
            metadataMetrics.elidedText(metadata, Qt::ElideRight, metadataRect.width()));
        // Restored before the focus ring, which is drawn last, over the row, with none of the
        // row's pen or font settings.
        painter->restore();
        design::paintItemFocusRing(option, *painter);
    }

private:
    QColor m_accent;
};

InboxRowsTable::InboxRowsTable(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mac-inbox-rows-scroll"));
    // The formatter reads m_language at each call, so a language change needs no new formatter,
    // only rows worded anew.
    m_model = new InboxRowsModel([this](const InboxRow& row) { return InboxDisplayRow(row, m_language); }, this);
    connect(m_model, &InboxRowsModel::moreRequested, this, &InboxRowsTable::loadMoreRequested);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("mac-inbox-rows"));
    m_table->setModel(m_model);
    m_delegate = new InboxCellDelegate(m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->horizontalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_table->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A Tab stop: the keyboard reaches the rows, and the arrows pick them.
    m_table->setFocusPolicy(Qt::StrongFocus);
    // Tab leaves the table instead of going from cell to cell.
    m_table->setTabKeyNavigation(false);
    design::takeFirstRowOnKeyboardFocus(*m_table);
    // The filter sees Return and Space before the table handles them itself.
    m_table->installEventFilter(this);
    m_table->setAlternatingRowColors(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The rows paint their own selection (the accent, faint): the style's
    // solid highlight under them would hide the texts.
    QPalette rowsPalette = m_table->palette();
    rowsPalette.setColor(QPalette::Highlight, Qt::transparent);
    m_table->setPalette(rowsPalette);
    ui::setStyleRole(m_table, QStringLiteral("transparent-table"));
    m_table->viewport()->setAutoFillBackground(false);
    // Comes after the delegate is made, since the accent is handed to it.
    takeAccent();
    // The selection model exists only since setModel above, and another setModel would replace it
    // and lose this connection. The selection is already updated when the current row is reported,
    // so selectedRows gives the new row.
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_isApplyingSelection)
            return;
        const QModelIndexList selected = m_table->selectionModel()->selectedRows();
        if (!selected.isEmpty())
            pick(selected.constFirst().row());
    });
    // A click on the row that is already current changes no current row, so clicks are passed on
    // as well; pick drops the one that repeats.
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestLoadMoreIfNeeded(); });
    // The range also changes when rows are added or removed without any scrolling.
    connect(m_table->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { requestLoadMoreIfNeeded(); });
}

InboxRowsTable::~InboxRowsTable() = default;

void InboxRowsTable::update(Inputs inputs)
{
    // The rows are taken row by row: only rows that are new, went, moved or
    // show something else reach the view, and display rows are made for the
    // rows painted.
    m_selectedRowID = std::move(inputs.selectedRowID);
    std::vector<InboxRowsEntry> entries;
    entries.reserve(inputs.rows.size());
    for (InboxRow& row : inputs.rows)
        entries.push_back(InboxRowsEntry { std::move(row), std::nullopt });
    // When the current row is removed, the view makes another row current by itself. Without the
    // flag that would be reported as the user's choice.
    m_isApplyingSelection = true;
    bool shownChanged = false;
    if (inputs.language != m_language) {
        // The rows' texts are worded in the language now shown.
        m_language = inputs.language;
        // Rows that stay the same keep their cached display row through replaceRows, so a new
        // language has to clear it here, once m_language is set.
        m_model->rewordRows();
        shownChanged = true;
    }
    // The |= evaluates its right side in either case, so the rows are replaced even after a
    // language change.
    shownChanged |= m_model->replaceRows(std::move(entries)).any();
    m_isApplyingSelection = false;
    // Taken once the new rows are in: the view's own requests while rows go
    // and come belong to the cycle before.
    m_model->setLoadState(inputs.canLoadMore, inputs.isLoadingMore);
    if (shownChanged)
        ++m_reloads;
    // Rows may have moved or gone, so the selection is found again by id in the new list.
    applySelection();
    m_table->horizontalScrollBar()->setValue(0);
    requestLoadMoreIfNeeded();
}

// Makes the table show m_selectedRowID without emitting rowSelected. A row that is selected
// already is left alone, and an id that is unset or not among the rows clears the selection.
void InboxRowsTable::applySelection()
{
    m_isApplyingSelection = true;
    QItemSelectionModel* selection = m_table->selectionModel();
    const int found = m_selectedRowID ? m_model->rowOf(*m_selectedRowID) : -1;
    if (found >= 0) {
        const QModelIndex index = m_model->index(found, 0);
        if (!selection->isRowSelected(found, {}))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->hasSelection()) {
        selection->clear();
    }
    m_isApplyingSelection = false;
}

// Reports a row only when its id differs from the selected one. A mouse press on another row
// changes the current row and the click follows on release: the first call emits, the second finds
// the id already set and returns.
void InboxRowsTable::pick(int row)
{
    const InboxRow* source = m_model->sourceRow(row);
    if (!source)
        return;
    const InboxRow& picked = *source;
    const QString id = QString::fromStdString(picked.id);
    if (m_selectedRowID == id)
        return;
    m_selectedRowID = id;
    Q_EMIT rowSelected(picked);
}

// Measures how far the end of the last row lies below the visible area. With that end at 900 and a
// viewport 600 high it is 300, and more rows are asked for if that is within kLoadMoreDistance. A
// list shorter than the viewport gives a negative distance and asks at once.
void InboxRowsTable::requestLoadMoreIfNeeded()
{
    // This also rules out an empty list, so the last row below is a real one.
    if (!m_model->canFetchMore({}))
        return;
    const int last = m_model->rowCount() - 1;
    const int lastBottom = m_table->rowViewportPosition(last) + m_table->rowHeight(last);
    const int visibleBottom = m_table->viewport()->height();
    if (lastBottom > 0 && lastBottom - visibleBottom <= kLoadMoreDistance)
        m_model->fetchMore({});
}

bool InboxRowsTable::eventFilter(QObject* watched, QEvent* event)
{
    // Return or Space opens the row the keyboard is on (the arrows open the
    // one they move to).
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = m_table->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && current.isValid()) {
            // Selecting leaves the current row as it is, so no currentRowChanged follows and pick
            // has to be called directly.
            m_table->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            pick(current.row());
            // The key stops here and the table does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void InboxRowsTable::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        takeAccent();
}

void InboxRowsTable::takeAccent()
{
    // Palette changes that leave the accent alone end here without a repaint.
    const QColor accent = design::accent(palette());
    if (accent == m_accent)
        return;
    // The rows' look: every row is painted anew in it.
    m_accent = accent;
    m_delegate->setAccent(accent);
    m_table->viewport()->update();
}

void InboxRowsTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_table->setGeometry(rect());
    // A taller table may now reach the end of the rows without any scrolling.
    requestLoadMoreIfNeeded();
}

} // namespace vell

#include "moc_InboxRowsTable.cpp"
