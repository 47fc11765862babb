#pragma once

#include "Dictation/Stores/DictationSyncedStore.h"
#include "Dictation/Stores/DictionaryWord.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>
#include <vector>

namespace vell {

// The personal dictionary: words that bias recognition, some with a
// replacement for finished transcripts. Kept in "dictation_dictionary.json",
// mirrored to the service; a word deleted while signed in leaves a tombstone
// until the service confirms the deletion. Local first: each change is saved,
// then sent in a job nobody awaits. Lives on the main thread; failures are
// only logged.
class DictationDictionaryStore final : public DictationSyncedStore {
    Q_OBJECT
public:
    static inline const QString kFileName = QStringLiteral("dictation_dictionary.json");
    static inline const QString kTombstonesFileName = QStringLiteral("dictation_dictionary_tombstones.json");

    // Makes the folder and reads both files; writes nothing.
    explicit DictationDictionaryStore(DictationFileWriter& writer,
        const QString& folder = dictationfiles::defaultFolder(), WallClock now = {}, QObject* parent = nullptr);
    ~DictationDictionaryStore() override;

    const std::vector<DictionaryWord>& words() const { return m_words; }

    // Adds a word (trimmed) unless it is blank or already there in any letter
    // case; the replacement is kept as given.
    void addWord(const QString& word, const std::optional<QString>& replacement);
    void deleteWord(const DictionaryWord& word);
    // Every entry's word, in list order: the provider's key terms.
    QStringList keyTerms() const;

    // One synchronisation pass: fetch, replay tombstones, take over what is
    // missing here, upload what is missing on the service.
    QCoro::Task<void> hydrateFromServer() override;
    // The sign-out wipe: empty list and tombstones, both files written "[]"
    // before it returns. Work in flight from before writes nothing more.
    void clearAndSave() override;
    std::optional<LastEntry> lastEntry() const override { return std::nullopt; }

Q_SIGNALS:
    void wordsChanged();

private:
    void sortWords();
    void saveWords();
    QCoro::Task<void> pushWord(const DictionaryWord& word);

    std::vector<DictionaryWord> m_words;
};

} // namespace vell
