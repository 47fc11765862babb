#pragma once

#include "Dictation/Stores/DictionaryWord.h"
#include "UI/KeyedRowsModel.h"

#include <QString>
#include <string>

namespace vell {

struct DictionaryWordRow {
    std::string key;
    DictionaryWord word;

    explicit DictionaryWordRow(DictionaryWord shown)
        : key(shown.id.toString())
        , word(std::move(shown))
    {
    }
};

struct DictionaryWordRowTraits {
    static const std::string& key(const DictionaryWordRow& row) { return row.key; }
    static bool showsSame(const DictionaryWordRow& held, const DictionaryWordRow& next)
    {
        return held.word.word == next.word.word && held.word.replacement == next.word.replacement;
    }
    static void keep(DictionaryWordRow& held, DictionaryWordRow&& next) { held = std::move(next); }
};

// The words the dictionary page shows, in the store's order, updated row by
// row as words are added, removed or found by the search.
class DictionaryWordsModel final : public ui::KeyedRowsModel<DictionaryWordRow, DictionaryWordRowTraits> {
public:
    enum Role {
        // The replacement of a replacement rule; none for a word that biases.
        kReplacementRole = Qt::UserRole,
        // The badge's text ("REPLACE" or "BIAS" as the language words it).
        kBadgeRole,
        // The row is a replacement rule.
        kIsReplacementRole,
    };

    explicit DictionaryWordsModel(QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    const DictionaryWord* wordAt(int row) const;
};

} // namespace vell
