#pragma once

#include "Dictation/Stores/DictationHistoryEntry.h"
#include "UI/KeyedRowsModel.h"

#include <QString>
#include <optional>
#include <set>
#include <string>

namespace vell {

class LanguageManager;

// One row of the dictation history list: a day's header, or a dictation.
struct DictationHistoryRow {
    std::string key;
    // The day's label on a header row.
    QString dayLabel;
    // None on a header row.
    std::optional<DictationHistoryEntry> entry;

    static DictationHistoryRow header(const QDate& day, QString label);
    static DictationHistoryRow of(DictationHistoryEntry entry);
};

struct DictationHistoryRowTraits {
    static const std::string& key(const DictationHistoryRow& row) { return row.key; }
    // Whether the two show the same: the label, or the time and shown text.
    static bool showsSame(const DictationHistoryRow& held, const DictationHistoryRow& next);
    static void keep(DictationHistoryRow& held, DictationHistoryRow&& next) { held = std::move(next); }
};

// The rows of the dictation history page, newest first under their days,
// updated row by row as dictations come and go, with the rows whose copy
// button shows its mark.
class DictationHistoryRowsModel final : public ui::KeyedRowsModel<DictationHistoryRow, DictationHistoryRowTraits> {
public:
    enum Role {
        // The row is a day's header.
        kHeaderRole = Qt::UserRole,
        // The dictation's local time, as the interface language writes it.
        kTimeRole,
        // The copy button shows its mark.
        kCopiedRole,
        // The dictation's id.
        kIdRole,
    };

    explicit DictationHistoryRowsModel(LanguageManager& language, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const DictationHistoryEntry* entryAt(int row) const;
    int rowOf(const Uuid& id) const;
    void setCopied(const Uuid& id, bool copied);
    bool isCopied(const Uuid& id) const { return m_copied.count(id.toString()) > 0; }

private:
    LanguageManager& m_language;
    std::set<std::string> m_copied;
};

} // namespace vell
