/*
 * Keeps one word list in memory, in its file and on the service. A local change edits the list,
 * saves it, emits wordsChanged and then, with a client set, starts a server job whose failure
 * leaves the local change standing. hydrateFromServer works the other way and reconciles both
 * sides by word id. It suspends at its server calls, and the list may change or be wiped
 * meanwhile, so before it touches the list again it checks that the store still exists and that no
 * wipe came between.
 */
#include "Dictation/DictationDictionaryStore.h"

#include "Client/DictationClient.h"
#include "Core/Detached.h"
#include "Dictation/DictationLog.h"
#include "Dictation/DictationServiceCall.h"
#include "Foundation/Error.h"
#include "Models/InternetDateTime.h"

#include <QCollator>
#include <algorithm>
#include <map>

namespace vell {

namespace {

// Matched by position: loading the list, loading the tombstones, saving the list, saving the
// tombstones. Each text holds one %s for the error.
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
};

DictionaryWord fromService(const DictionaryWordDTO& record)
{
    // The id is the one pushWord sends, so a record from the service can be matched with the local
    // word it came from.
    return DictionaryWord { record.clientWordID, record.word, record.replacement, record.occurredAt };
}

} // namespace

DictationDictionaryStore::DictationDictionaryStore(
    DictationFileWriter& writer, const QString& folder, WallClock now, QObject* parent)
    : DictationSyncedStore(DictationStoreFiles(writer, folder, kFileName, kTombstonesFileName,
                               &dictationlog::dictionary, kDictionaryMessages),
        std::move(now), &DictationClient::deleteDictionaryWord, kDictionaryServiceMessages, parent)
{
    // Taken in file order without sorting: addWord and hydrateFromServer sort before they save,
    // and removing a word keeps the order. If nothing is loaded, the list stays empty.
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
    // The replacement plays no part in the comparison: with "API" stored, " api " is dropped even
    // if it brings a new replacement.
    const QString folded = trimmed.toLower();
    for (const DictionaryWord& existing : m_words) {
        if (QString::fromStdString(existing.word).toLower() == folded)
            return;
    }
    DictionaryWord entry { Uuid::random(), trimmed.toStdString(), std::nullopt, m_now() };
    if (replacement)
        entry.replacement = replacement->toStdString();
    // A copy goes into the list, as entry is still needed for the push once the sort has moved the
    // elements about.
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
    // Copied first, because word may be a reference into m_words, whose elements the erase moves
    // or destroys.
    const Uuid id = word.id;
    std::erase_if(m_words, [&id](const DictionaryWord& entry) { return entry.id == id; });
    saveWords();
    Q_EMIT wordsChanged();
    if (!m_apiClient)
        return;
    // Saved before the request goes out, so a deletion that fails or is cut short is replayed at
    // the next hydrate, which also will not take the word back while its tombstone stands.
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

// Makes each QString key once instead of in every comparison. The sort is stable, so words the
// collator holds equal, such as "api" and "API", keep their order.
void DictationDictionaryStore::sortWords()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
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
    m_files.writer().flush();
}

QCoro::Task<void> DictationDictionaryStore::pushWord(const DictionaryWord& word)
{
    // This is a plain function and no coroutine: the request takes its copies before the call
    // returns, so the caller may pass a local, as addWord does.
    CreateDictionaryWordRequest request { word.id, word.word, word.replacement, internetDateTimeText(word.createdAt) };
    return pushToServer(&DictationClient::createDictionaryWord, std::move(request));
}

QCoro::Task<void> DictationDictionaryStore::hydrateFromServer()
{
    QPointer<APIClient> client = m_apiClient;
    if (!client)
        co_return;
    auto alive = m_lifetime.alive();
    const quint64 generation = m_generation;
    // The lifetime is tested first, since m_generation must not be read once the store is gone.
    const auto current = [&] { return alive && generation == m_generation; };

    std::vector<DictionaryWordDTO> fetched;
    try {
        fetched = co_await client->dictation().listDictionaryWords();
    } catch (const std::exception& error) {
        qCCritical(
            dictationlog::dictionary, "Hydrate dictionary fetch failed: %s", qUtf8Printable(describeException(error)));
        co_return;
    }
    if (!current())
        co_return;

    // Words deleted here that the service still lists.
    std::vector<Uuid> listed = idsOf(fetched, &DictionaryWordDTO::clientWordID);
    const std::optional<std::set<Uuid>> replayed = co_await replayTombstones(client, std::move(listed));
    if (!replayed || !current())
        co_return;
    const std::set<Uuid>& gone = *replayed;

    // The first record of an id stands for it when the service repeats one.
    std::set<Uuid> serviceIds;
    // These point into fetched, which must not change from here on.
    std::vector<const DictionaryWordDTO*> keyed;
    for (const DictionaryWordDTO& record : fetched) {
        if (!gone.contains(record.clientWordID) && serviceIds.insert(record.clientWordID).second)
            keyed.push_back(&record);
    }
    // Collected after the waits, so words added or deleted meanwhile count. Example: the service
    // lists A, B, B, C, with C gone, and B and D are here. Then keyed is A, B; A is taken over,
    // and D is left to upload.
    std::set<Uuid> localIds;
    for (const DictionaryWord& entry : m_words)
        localIds.insert(entry.id);
    bool tookOver = false;
    for (const DictionaryWordDTO* record : keyed) {
        if (localIds.contains(record->clientWordID) || m_tombstones.contains(record->clientWordID))
            continue;
        m_words.push_back(fromService(*record));
        tookOver = true;
    }
    if (tookOver) {
        sortWords();
        saveWords();
        Q_EMIT wordsChanged();
    }

    // Words just taken over are in serviceIds already, so they are not sent back.
    co_await uploadMissing(
        m_words, std::move(serviceIds), [this](const DictionaryWord& word) { return pushWord(word); }, current);
}

} // namespace vell

#include "moc_DictationDictionaryStore.cpp"
