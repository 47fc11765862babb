#pragma once

#include "Core/DictationStore.h"
#include "Dictation/DictationStoreFiles.h"
#include "Dictation/DictionaryWord.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vell {

class APIClient;

// The personal dictionary: words that bias recognition, some with a
// replacement for finished transcripts. Kept in "dictation_dictionary.json",
// mirrored to the service; a word deleted while signed in leaves a tombstone
// until the service confirms the deletion. Local first: each change is saved,
// then sent in a job nobody awaits. Lives on the main thread; failures are
// only logged.
class DictationDictionaryStore final : public QObject, public DictationStore {
    Q_OBJECT
public:
    static inline const QString kFileName = QStringLiteral("dictation_dictionary.json");
    static inline const QString kTombstonesFileName = QStringLiteral("dictation_dictionary_tombstones.json");
    using WallClock = std::function<Timestamp()>;

    // Makes the folder and reads both files; writes nothing.
    explicit DictationDictionaryStore(DictationFileWriter& writer,
        const QString& folder = dictationfiles::defaultFolder(), WallClock now = {}, QObject* parent = nullptr);
    ~DictationDictionaryStore() override;

    const std::vector<DictionaryWord>& words() const { return m_words; }
    const std::set<Uuid>& tombstones() const { return m_tombstones; }
    const QString& fileURL() const { return m_files.fileURL(); }
    const QString& tombstonesURL() const { return m_files.tombstonesURL(); }
    // Where the dictionary file that could not be read at the start was kept.
    const std::optional<QString>& unreadableFile() const { return m_files.unreadableListCopy(); }
    APIClient* apiClient() const;

    // Adds a word (trimmed) unless it is blank or already there in any letter
    // case; the replacement is kept as given.
    void addWord(const QString& word, const std::optional<QString>& replacement);
    void deleteWord(const DictionaryWord& word);
    // Every entry's word, in list order: the provider's key terms.
    QStringList keyTerms() const;

    // One synchronisation pass: fetch, replay tombstones, take over what is
    // missing here, upload what is missing on the service.
    QCoro::Task<void> hydrateFromServer() override;
    void setApiClient(APIClient* client) override;
    // The sign-out wipe: empty list and tombstones, both files written "[]"
    // before it returns. Work in flight from before writes nothing more.
    void clearAndSave() override;
    std::optional<LastEntry> lastEntry() const override { return std::nullopt; }

Q_SIGNALS:
    void wordsChanged();

private:
    void sortWords();
    void saveWords();
    void saveTombstones();
    QCoro::Task<void> pushWord(DictionaryWord word);
    QCoro::Task<void> deleteOnServer(Uuid id);

    DictationStoreFiles m_files;
    WallClock m_now;
    std::vector<DictionaryWord> m_words;
    std::set<Uuid> m_tombstones;
    QPointer<APIClient> m_apiClient;
    // Bumped by the wipe: jobs started before it stop at their next step.
    quint64 m_generation = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
