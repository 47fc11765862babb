#include "Inbox/InboxRowsTable.h"

#include "Inbox/InboxText.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

namespace vell {

// The display rows the table shows, with the accent they are drawn in.
class InboxRowsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const InboxDisplayRow& row = m_rows[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole)
            return row.title;
        if (role == Qt::AccessibleTextRole || role == Qt::ToolTipRole)
            return role == Qt::AccessibleTextRole ? QVariant(row.accessibilityLabel) : QVariant();
        return {};
    }

    void reset(std::vector<InboxDisplayRow> rows, QColor accent)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_accent = accent;
        endResetModel();
    }

    const std::vector<InboxDisplayRow>& rows() const { return m_rows; }
    QColor accent() const { return m_accent; }

private:
    std::vector<InboxDisplayRow> m_rows;
    QColor m_accent;
};

namespace {

// Paints one row: the selection, the icon, title, metadata and status.
class InboxCellDelegate final : public QStyledItemDelegate {
public:
    InboxCellDelegate(const InboxRowsModel& model, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return { option.rect.width(), InboxRowsTable::kRowHeight };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto& rows = m_model.rows();
        if (index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows.size())
            return;
        const InboxDisplayRow& row = rows[static_cast<std::size_t>(index.row())];
        const QRect rect = option.rect;
        const QPalette& palette = option.palette;
        painter->save();
        if (option.state & QStyle::State_Selected) {
            QColor selection = m_model.accent();
            selection.setAlphaF(0.16F);
            painter->fillRect(rect, selection);
        }
        QColor tint = m_model.accent();
        if (row.sourceKind == InboxSourceKind::item)
            tint = QColor(52, 199, 89);
        else if (row.sourceKind == InboxSourceKind::chat)
            tint = QColor(255, 149, 0);
        const QRect iconRect(rect.left() + 16, rect.top() + (rect.height() - 22) / 2, 22, 22);
        const QPixmap icon = tintedInboxIcon(row.iconSystemName, tint, 22);
        if (!icon.isNull())
            painter->drawPixmap(iconRect, icon);

        const QFont titleFont = design::headline();
        const QFont metadataFont = design::label();
        const QFont statusFont = design::captionStrong();
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics statusMetrics(statusFont);
        const QFontMetrics metadataMetrics(metadataFont);
        const int textLeft = iconRect.right() + 1 + 8;
        const int trailing = rect.right() + 1 - 16;
        const QRect titleLine(textLeft, rect.top() + 11, std::max(0, trailing - textLeft), titleMetrics.height());
        int titleRight = trailing;
        if (row.statusLabel) {
            const int statusWidth = std::min(96, statusMetrics.horizontalAdvance(*row.statusLabel) + 1);
            const QRect statusRect(trailing - statusWidth, titleLine.top(), statusWidth, titleLine.height());
            QColor statusColor = design::textSecondary(palette);
            if (row.statusTone == InboxDisplayRow::StatusTone::warning)
                statusColor = QColor(255, 149, 0);
            else if (row.statusTone == InboxDisplayRow::StatusTone::error)
                statusColor = design::red();
            painter->setFont(statusFont);
            painter->setPen(statusColor);
            painter->drawText(statusRect, Qt::AlignRight | Qt::AlignVCenter,
                statusMetrics.elidedText(*row.statusLabel, Qt::ElideRight, statusWidth));
            titleRight = statusRect.left() - 8;
        }
        painter->setFont(titleFont);
        painter->setPen(design::textPrimary(palette));
        const int titleWidth = std::max(0, titleRight - textLeft);
        painter->drawText(QRect(textLeft, titleLine.top(), titleWidth, titleLine.height()),
            Qt::AlignLeft | Qt::AlignVCenter, titleMetrics.elidedText(row.title, Qt::ElideRight, titleWidth));
        painter->setFont(metadataFont);
        painter->setPen(design::textSecondary(palette));
        const QRect metadataRect(
            textLeft, titleLine.bottom() + 1 + 3, std::max(0, trailing - textLeft), metadataMetrics.height());
        painter->drawText(metadataRect, Qt::AlignLeft | Qt::AlignVCenter,
            metadataMetrics.elidedText(row.metadata, Qt::ElideRight, metadataRect.width()));
        painter->restore();
    }

private:
    const InboxRowsModel& m_model;
};

} // namespace

InboxRowsTable::InboxRowsTable(
    std::function<void(const InboxRow&)> onSelect, std::function<void()> onLoadMore, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(onSelect))
    , m_onLoadMore(std::move(onLoadMore))
{
    setObjectName(QStringLiteral("mac-inbox-rows-scroll"));
    m_model = new InboxRowsModel(this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("mac-inbox-rows"));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new InboxCellDelegate(*m_model, m_table));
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
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setAlternatingRowColors(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setStyleSheet(QStringLiteral("QTableView { background: transparent; }"));
    // The rows paint their own selection (the accent, faint): the style's
    // solid highlight under them would hide the texts.
    QPalette rowsPalette = m_table->palette();
    rowsPalette.setColor(QPalette::Highlight, Qt::transparent);
    m_table->setPalette(rowsPalette);
    m_table->viewport()->setAutoFillBackground(false);
    connect(m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (m_isApplyingSelection)
            return;
        const QModelIndexList selected = m_table->selectionModel()->selectedRows();
        if (!selected.isEmpty())
            pick(selected.constFirst().row());
    });
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) { pick(index.row()); });
    connect(m_table->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestLoadMoreIfNeeded(); });
    connect(m_table->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { requestLoadMoreIfNeeded(); });
}

InboxRowsTable::~InboxRowsTable() = default;

const std::vector<InboxDisplayRow>& InboxRowsTable::displayRows() const
{
    return m_model->rows();
}

void InboxRowsTable::setActions(std::function<void(const InboxRow&)> onSelect, std::function<void()> onLoadMore)
{
    m_onSelect = std::move(onSelect);
    m_onLoadMore = std::move(onLoadMore);
}

void InboxRowsTable::update(Inputs inputs)
{
    // The same rows in the same language map to the display rows shown: only
    // other rows or another language are mapped again.
    const bool sameSource = m_hasInputs && inputs.language == m_language && inputs.rows == m_rows;
    std::vector<InboxDisplayRow> displayRows;
    if (!sameSource) {
        displayRows.reserve(inputs.rows.size());
        for (const InboxRow& row : inputs.rows)
            displayRows.emplace_back(row, inputs.language);
    }
    const bool needsReload
        = !m_hasInputs || (!sameSource && displayRows != m_model->rows()) || inputs.accentChoice != m_accentChoice;
    if (needsReload && sameSource)
        displayRows = m_model->rows();
    m_hasInputs = true;
    m_language = inputs.language;
    m_rows = std::move(inputs.rows);
    m_selectedRowID = std::move(inputs.selectedRowID);
    m_accentChoice = inputs.accentChoice;
    m_canLoadMore = inputs.canLoadMore;
    m_isLoadingMore = inputs.isLoadingMore;
    if (!m_isLoadingMore)
        m_didRequestLoadMore = false;
    if (needsReload) {
        m_isApplyingSelection = true;
        m_model->reset(
            std::move(displayRows), design::accentColor(m_accentChoice, design::schemeOf(palette()), palette()));
        m_isApplyingSelection = false;
        ++m_reloads;
    }
    applySelection();
    m_table->horizontalScrollBar()->setValue(0);
    requestLoadMoreIfNeeded();
}

void InboxRowsTable::applySelection()
{
    m_isApplyingSelection = true;
    QItemSelectionModel* selection = m_table->selectionModel();
    const auto& rows = m_model->rows();
    int found = -1;
    if (m_selectedRowID) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id == *m_selectedRowID) {
                found = static_cast<int>(i);
                break;
            }
        }
    }
    if (found >= 0) {
        const QModelIndex index = m_model->index(found, 0);
        if (!selection->isRowSelected(found, {}))
            selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (selection->hasSelection()) {
        selection->clear();
    }
    m_isApplyingSelection = false;
}

void InboxRowsTable::pick(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return;
    const InboxRow& picked = m_rows[static_cast<std::size_t>(row)];
    const QString id = QString::fromStdString(picked.id);
    if (m_selectedRowID == id)
        return;
    m_selectedRowID = id;
    if (m_onSelect)
        m_onSelect(picked);
}

void InboxRowsTable::requestLoadMoreIfNeeded()
{
    if (!m_canLoadMore || m_isLoadingMore || m_didRequestLoadMore || m_model->rows().empty())
        return;
    const int last = m_model->rowCount() - 1;
    const int lastBottom = m_table->rowViewportPosition(last) + m_table->rowHeight(last);
    const int visibleBottom = m_table->viewport()->height();
    if (lastBottom > 0 && lastBottom - visibleBottom <= kLoadMoreDistance) {
        m_didRequestLoadMore = true;
        if (m_onLoadMore)
            m_onLoadMore();
    }
}

void InboxRowsTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_table->setGeometry(rect());
    requestLoadMoreIfNeeded();
}

} // namespace vell
