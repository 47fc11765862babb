#pragma once

#include "Dictation/Pages/DictationListPage.h"

#include <QPointer>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vell {

class DictationDictionaryStore;
class DictionaryWordsList;
class DictionaryWordsModel;
struct DictionaryWord;

// The personal dictionary page: the words with their bias or replacement
// badge, a search, the add row and the long-list warning. Follows the store
// and the interface language. Widgets are named for tests ("dictionary-...").
class DictationDictionaryView final : public DictationListPage {
    Q_OBJECT
public:
    static constexpr int kWarnAboveCount = 30;

    explicit DictationDictionaryView(DictationDictionaryStore& store, QWidget* parent = nullptr);

    // The words the list shows for the current search text, in store order.
    std::vector<DictionaryWord> filteredWords() const;
    void addWord();
    DictionaryWordsList* list() const { return m_list; }
    DictionaryWordsModel* wordsModel() const { return m_model; }

private:
    // The part of the page above the words.
    void buildHeader(QVBoxLayout* page);
    void retranslate() override;
    void retranslateRows() override;
    void rebuild();
    void updateAddButton();
    void removeRow(int row);
    QLabel* makeBadge(bool replacement, QWidget* parent) const;

    DictationDictionaryStore& m_store;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_biasLegendBadge = nullptr;
    QLabel* m_replaceLegendBadge = nullptr;
    QLabel* m_biasLegend = nullptr;
    QLabel* m_replaceLegend = nullptr;
    QWidget* m_warning = nullptr;
    QLabel* m_warningText = nullptr;
    QLineEdit* m_wordField = nullptr;
    QLineEdit* m_replacementField = nullptr;
    QPushButton* m_addButton = nullptr;
    QLabel* m_hint = nullptr;
    DictionaryWordsModel* m_model = nullptr;
    DictionaryWordsList* m_list = nullptr;
};

} // namespace vell
