/*
 * Serves inbox rows to a view and words each one only when it is asked for. The wording is cached
 * in the row's entry, stays while the row shows the same, and is dropped when the language
 * changes. The model also gates paging: fetchMore emits a request once, and setLoadState opens the
 * gate again when no load runs.
 */
#include "Inbox/InboxRowsModel.h"

namespace vell {

// A field that the display row comes to depend on must be compared here too, or a change in it
// would pass for the same look and the cached wording would stay.
bool InboxRowsEntryTraits::showsSame(const InboxRowsEntry& held, const InboxRowsEntry& next)
{
    const InboxRow& a = held.source;
    const InboxRow& b = next.source;
    return a.id == b.id && a.sourceKind == b.sourceKind && a.title == b.title && a.status == b.status
        && a.activityAt == b.activityAt && a.durationSeconds == b.durationSeconds && a.sublabel == b.sublabel
        && a.detail == b.detail;
}

InboxRowsModel::InboxRowsModel(Formatter format, QObject* parent)
    : KeyedRowsModel(parent)
    , m_format(std::move(format))
{
}

QVariant InboxRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    const InboxDisplayRow* row = displayRow(index.row());
    if (!row)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return row->title;
    case Qt::AccessibleTextRole:
        return row->accessibilityLabel;
    case MetadataRole:
        return row->metadata;
    case StatusLabelRole:
        // No status gives an invalid variant, which the delegate tests to leave the title the full
        // width.
        return row->statusLabel ? QVariant(*row->statusLabel) : QVariant();
    case StatusToneRole:
        return static_cast<int>(row->statusTone);
    case IconRole:
        return row->iconSystemName;
    case SourceKindRole:
        return static_cast<int>(row->sourceKind);
    default:
        return {};
    }
}

QHash<int, QByteArray> InboxRowsModel::roleNames() const
{
    QHash<int, QByteArray> names = KeyedRowsModel::roleNames();
    names.insert(MetadataRole, "metadata");
    names.insert(StatusLabelRole, "statusLabel");
    names.insert(StatusToneRole, "statusTone");
    names.insert(IconRole, "icon");
    names.insert(SourceKindRole, "sourceKind");
    return names;
}

// Fills the cache on first use, which a const method can do because the field is mutable. The
// pointer leads into the entry, so it must not be kept across rewordRows or a change of the rows.
const InboxDisplayRow* InboxRowsModel::displayRow(int row) const
{
    const InboxRowsEntry* entry = rowAt(row);
    if (!entry)
        return nullptr;
    if (!entry->display)
        entry->display.emplace(m_format(entry->source));
    return &*entry->display;
}

const InboxRow* InboxRowsModel::sourceRow(int row) const
{
    const InboxRowsEntry* entry = rowAt(row);
    return entry ? &entry->source : nullptr;
}

// Searches from the top and gives -1 when no row has the id.
int InboxRowsModel::rowOf(const QString& id) const
{
    const std::string wanted = id.toStdString();
    const auto& entries = rows();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].source.id == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

void InboxRowsModel::rewordRows()
{
    // The cached texts go first, so that a view reading a row on the change report gets the new
    // wording.
    for (const InboxRowsEntry& entry : rows())
        entry.display.reset();
    touchAll();
}

void InboxRowsModel::setLoadState(bool canLoadMore, bool isLoadingMore)
{
    m_canLoadMore = canLoadMore;
    m_isLoadingMore = isLoadingMore;
    // A request stays marked while its page loads: after fetchMore, a state of (true, true) keeps
    // the mark and (true, false) clears it.
    if (!isLoadingMore)
        m_didRequestMore = false;
}

bool InboxRowsModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_canLoadMore && !m_isLoadingMore && !m_didRequestMore && rowCount() > 0;
}

void InboxRowsModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // Marked before the signal, so a handler that leads back here at once finds the gate shut.
    m_didRequestMore = true;
    Q_EMIT moreRequested();
}

} // namespace vell

#include "moc_InboxRowsModel.cpp"
