/*
 * Holds the rows of the history list, headers and dictations alike, and answers the view's
 * questions about them. Each row has a string key that stays the same while its contents change,
 * which lets a new set of rows be matched with the held one. The copy marks are kept apart from
 * the rows, by the same key, so replacing the rows does not lose them.
 */
#include "Dictation/Pages/DictationHistoryRowsModel.h"

#include "Design/DesignSystem.h"
#include "Dictation/Stores/DictationFiles.h"
#include "Foundation/Text/LanguageManager.h"

#include <QDate>

namespace vell {

// The "day:" prefix keeps a header's key apart from the dictations' ids. The label is not part of
// the key, so a day whose label goes from "Today" to "Yesterday" is the same row with a new text.
DictationHistoryRow DictationHistoryRow::header(const QDate& day, QString label)
{
    return DictationHistoryRow { "day:" + day.toString(Qt::ISODate).toStdString(), std::move(label), std::nullopt };
}

DictationHistoryRow DictationHistoryRow::of(DictationHistoryEntry entry)
{
    // Taken before the entry is moved into the row.
    std::string key = entry.id.toString();
    return DictationHistoryRow { std::move(key), QString(), std::move(entry) };
}

bool DictationHistoryRowTraits::showsSame(const DictationHistoryRow& held, const DictationHistoryRow& next)
{
    // Settles the mixed case first, so that below either both rows have an entry or neither does.
    if (held.entry.has_value() != next.entry.has_value())
        return false;
    if (!held.entry)
        return held.dayLabel == next.dayLabel;
    return held.entry->timestamp == next.entry->timestamp && held.entry->displayText() == next.entry->displayText();
}

DictationHistoryRowsModel::DictationHistoryRowsModel(LanguageManager& language, QObject* parent)
    : KeyedRowsModel(parent)
    , m_language(language)
{
}

// Null for a header or a row that is not there. The pointer leads into the held row, so copy what
// is needed before anything changes the rows.
const DictationHistoryEntry* DictationHistoryRowsModel::entryAt(int row) const
{
    const DictationHistoryRow* held = rowAt(row);
    return held && held->entry ? &*held->entry : nullptr;
}

// Gives -1 for a dictation without a row, such as one the search hides.
int DictationHistoryRowsModel::rowOf(const Uuid& id) const
{
    const std::string key = id.toString();
    const auto& held = rows();
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (held[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

// Records the mark even when the dictation has no row now, so it shows if the row comes back in
// time. The views are told only when the mark really changed: setting it twice emits once.
void DictationHistoryRowsModel::setCopied(const Uuid& id, bool copied)
{
    const std::string key = id.toString();
    const bool changed = copied ? m_copied.insert(key).second : m_copied.erase(key) > 0;
    const int row = rowOf(id);
    if (changed && row >= 0)
        Q_EMIT dataChanged(index(row), index(row), { kCopiedRole });
}

QVariant DictationHistoryRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.parent().isValid())
        return {};
    const DictationHistoryRow* row = rowAt(index.row());
    if (!row)
        return {};
    if (!row->entry) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return row->dayLabel;
        case kHeaderRole:
            return true;
        default:
            return {};
        }
    }
    const DictationHistoryEntry& entry = *row->entry;
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(entry.displayText());
    case Qt::AccessibleTextRole:
        return data(index, kTimeRole).toString() + QStringLiteral(", ") + QString::fromStdString(entry.displayText());
    case kHeaderRole:
        return false;
    case kTimeRole:
        // Written anew on each read in the current language, so no stored text can go stale.
        return design::formatDate(dictationfiles::toDateTime(entry.timestamp).toLocalTime(), design::DateStyle::none,
            design::DateStyle::shortStyle, m_language.current());
    case kCopiedRole:
        return m_copied.count(row->key) > 0;
    case kIdRole:
        return QString::fromStdString(row->key);
    default:
        return {};
    }
}

Qt::ItemFlags DictationHistoryRowsModel::flags(const QModelIndex& index) const
{
    const DictationHistoryRow* row = rowAt(index.row());
    if (!index.isValid() || !row)
        return Qt::NoItemFlags;
    // A day's header is not a row to act on.
    if (!row->entry)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace vell
