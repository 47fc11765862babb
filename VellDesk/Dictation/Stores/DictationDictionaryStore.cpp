/*
 * Holds the user's word list with a copy on disk and one on the service. A change goes into
 * m_words first, then the whole list is queued for saving and wordsChanged is emitted; only after
 * that, when an API client is set, does a detached job carry the change to the service. Hydrating
 * hands the base class a set of steps that work directly on m_words. Deletion matches entries by
 * id, while the duplicate check for a new word compares lower-cased text.
 */
#include "Dictation/Stores/DictationDictionaryStore.h"

#include "Client/DictationClient.h"
#include "Core/Detached.h"
#include "Dictation/Engine/DictationLog.h"
#include "Dictation/Engine/DictationServiceCall.h"
#include "Models/InternetDateTime.h"

#include <QCollator>
#include <algorithm>
#include <map>

namespace vell {

namespace {

const DictationStoreFiles::Messages kDictionaryMessages {
    "Failed to load dictionary: %s",
    "Failed to load dictionary tombstones: %s",
    "Failed to save dictionary: %s",
    "Failed to save dictionary tombstones: %s",
};

const DictationSyncedStore::ServiceMessages kDictionaryServiceMessages {
    "Push word failed (will retry on next hydrate): %s",
    "Delete word on server failed (tombstone remains): %s",
    "Hydrate dictionary tombstone replay failed: %s",
    "Hydrate dictionary fetch failed: %s",
};

DictionaryWord fromService(const DictionaryWordDTO& record)
{
    // The client's id becomes the local id, so a word fetched back can be deleted by the same id
    // it was uploaded with.
    return DictionaryWord { record.clientWordID, record.word, record.replacement, record.occurredAt };
}

} // namespace

DictationDictionaryStore::DictationDictionaryStore(
    DictationFileWriter& writer, const QString& folder, WallClock now, QObject* parent)
    : DictationSyncedStore(DictationStoreFiles(writer, folder, kFileName, kTombstonesFileName,
                               &dictationlog::dictionary, kDictionaryMessages),
        std::move(now), &DictationClient::deleteDictionaryWord, kDictionaryServiceMessages, parent)
{
    if (auto loaded = m_files.loadList<DictionaryWord>()) {
        m_words = std::move(*loaded);
        qCInfo(dictationlog::dictionary, "Loaded %ld dictionary words", static_cast<long>(m_words.size()));
    }
}

DictationDictionaryStore::~DictationDictionaryStore() = default;

void DictationDictionaryStore::addWord(const QString& word, const std::optional<QString>& replacement)
{
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString folded = trimmed.toLower();
    // A match ends the call without touching the old entry: adding "qt" with a new replacement
    // while "Qt" is listed keeps the old replacement.
    for (const DictionaryWord& existing : m_words) {
        if (QString::fromStdString(existing.word).toLower() == folded)
            return;
    }
    DictionaryWord entry { Uuid::random(), trimmed.toStdString(), std::nullopt, m_now() };
    if (replacement)
        entry.replacement = replacement->toStdString();
    // A copy goes into the list because sortWords() moves the elements around, while `entry` is
    // still needed for the upload below.
    m_words.push_back(entry);
    sortWords();
    saveWords();
    Q_EMIT wordsChanged();
    // The word itself stays out of the log, as it would stay private in the system log.
    qCInfo(dictationlog::dictionary, "Added dictionary word: <private>");
    if (m_apiClient)
        startDetached(pushWord(entry));
}

void DictationDictionaryStore::deleteWord(const DictionaryWord& word)
{
    // The id is copied first: `word` may refer to an element of m_words, as words() hands out, and
    // erasing would overwrite or destroy it.
    const Uuid id = word.id;
    std::erase_if(m_words, [&id](const DictionaryWord& entry) { return entry.id == id; });
    saveWords();
    Q_EMIT wordsChanged();
    if (!m_apiClient)
        return;
    // The tombstone is recorded before the request starts, so a deletion that fails is still
    // remembered.
    m_tombstones.insert(id);
    saveTombstones();
    startDetached(deleteOnServer(id));
}

QStringList DictationDictionaryStore::keyTerms() const
{
    QStringList terms;
    terms.reserve(static_cast<qsizetype>(m_words.size()));
    for (const DictionaryWord& entry : m_words)
        terms.append(QString::fromStdString(entry.word));
    return terms;
}

void DictationDictionaryStore::sortWords()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each key is converted once here rather than at every comparison. The entries are moved out,
    // so m_words holds only emptied elements until the loop below refills it.
    std::vector<std::pair<QString, DictionaryWord>> keyed;
    keyed.reserve(m_words.size());
    for (DictionaryWord& entry : m_words)
        keyed.emplace_back(QString::fromStdString(entry.word), std::move(entry));
    std::stable_sort(keyed.begin(), keyed.end(),
        [&collator](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    m_words.clear();
    for (auto& [key, entry] : keyed)
        m_words.push_back(std::move(entry));
}

void DictationDictionaryStore::saveWords()
{
    m_files.saveList(m_words);
}

void DictationDictionaryStore::clearAndSave()
{
    beginWipe();
    m_words.clear();
    saveWords();
    saveTombstones();
    Q_EMIT wordsChanged();
    // Waits until the worker has gone through both saves queued above.
    m_files.writer().flush();
}

QCoro::Task<void> DictationDictionaryStore::pushWord(const DictionaryWord& word)
{
    // The request holds its own copies and this is no coroutine itself, so `word` need not outlive
    // the call.
    CreateDictionaryWordRequest request { word.id, word.word, word.replacement, internetDateTimeText(word.createdAt) };
    return pushToServer(&DictationClient::createDictionaryWord, std::move(request));
}

QCoro::Task<void> DictationDictionaryStore::hydrateFromServer()
{
    HydrateSteps<DictionaryWordDTO, DictionaryWord> steps;
    steps.list = &DictationClient::listDictionaryWords;
    steps.id = &DictionaryWordDTO::clientWordID;
    steps.entries = &m_words;
    steps.adopt = &fromService;
    steps.tookOver = [this] {
        sortWords();
        saveWords();
        Q_EMIT wordsChanged();
    };
    steps.push = [this](const DictionaryWord& word) { return pushWord(word); };
    return hydrate(std::move(steps));
}

} // namespace vell

#include "moc_DictationDictionaryStore.cpp"
