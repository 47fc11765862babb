/*
 * Serves the dictionary's words to the list and to assistive technology, one word per row. The
 * base class holds the rows; data and flags reach them through wordAt and answer with nothing for
 * a row that is not there.
 */
#include "Dictation/Pages/DictionaryWordsModel.h"

#include "Dictation/Pages/DictationTr.h"

namespace vell {

DictionaryWordsModel::DictionaryWordsModel(QObject* parent)
    : KeyedRowsModel(parent)
{
}

const DictionaryWord* DictionaryWordsModel::wordAt(int row) const
{
    const DictionaryWordRow* held = rowAt(row);
    // The pointer leads into the held row, so use it before the rows change and do not store it.
    return held ? &held->word : nullptr;
}

QVariant DictionaryWordsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || index.parent().isValid())
        return {};
    const DictionaryWord* word = wordAt(index.row());
    if (!word)
        return {};
    const bool replacement = word->isReplacementRule();
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(word->word);
    case kReplacementRole:
        // The invalid variant is what tells the delegate to leave out the arrow and the second
        // text.
        return replacement ? QVariant(QString::fromStdString(*word->replacement)) : QVariant();
    case kIsReplacementRole:
        return replacement;
    case kBadgeRole:
        // The texts are marked with QT_TRANSLATE_NOOP because the translation tools cannot extract
        // a string chosen at run time from the tr call.
        return DictationTr::tr(
            replacement ? QT_TRANSLATE_NOOP("Dictation", "REPLACE") : QT_TRANSLATE_NOOP("Dictation", "BIAS"));
    case Qt::AccessibleTextRole: {
        // Puts what the row paints into one sentence, such as "teh → the, REPLACE" for a rule or
        // the word and its badge otherwise.
        QString spoken = QString::fromStdString(word->word);
        if (replacement)
            spoken += QStringLiteral(" → ") + QString::fromStdString(*word->replacement);
        return spoken + QStringLiteral(", ") + data(index, kBadgeRole).toString();
    }
    default:
        return {};
    }
}

Qt::ItemFlags DictionaryWordsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !wordAt(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace vell
