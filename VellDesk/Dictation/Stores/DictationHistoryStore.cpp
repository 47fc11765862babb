/*
 * Keeps finished dictations newest first, mirrors them to disk and to the service, and derives
 * word totals, speed and day streak from the list. Adding or deleting an entry changes m_entries,
 * queues a save and emits entriesChanged before a network job starts. The coroutines here that
 * delete from the service test their lifetime token and m_generation after each wait, before
 * touching members again. Text is clipped when an entry is made, yet its size is checked again
 * before upload, because records adopted from the service come in unclipped.
 */
#include "Dictation/Stores/DictationHistoryStore.h"

#include "Client/DictationClient.h"
#include "Core/Detached.h"
#include "Dictation/Engine/DictationLog.h"
#include "Dictation/Engine/DictationServiceCall.h"
#include "Models/InternetDateTime.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vell {

namespace {

const DictationStoreFiles::Messages kHistoryMessages {
    "Failed to load history: %s",
    "Failed to load tombstones: %s",
    "Failed to save history: %s",
    "Failed to save tombstones: %s",
};

const DictationSyncedStore::ServiceMessages kHistoryServiceMessages {
    "Push entry failed (will retry on next hydrate): %s",
    "Delete on server failed (tombstone remains): %s",
    "Hydrate tombstone replay failed: %s",
    "Hydrate fetch failed: %s",
};

bool isOversized(const std::string& text)
{
    const auto limit = std::size_t(DictationHistoryStore::kMaxEntryCharacters);
    // A UTF-16 unit takes one to three bytes of UTF-8.
    if (text.size() <= limit)
        return false;
    // Only sizes between the two bounds need the conversion. With a limit of 10, say, 10 bytes
    // always fit and 31 never do, while 24 bytes may be 24 ASCII characters, too many, or eight
    // three-byte ones, which fit.
    return text.size() > 3 * limit || QString::fromStdString(text).size() > DictationHistoryStore::kMaxEntryCharacters;
}

bool isOversized(const DictationHistoryEntry& entry)
{
    return isOversized(entry.rawText) || (entry.cleanedText && isOversized(*entry.cleanedText));
}

std::optional<std::string> toStd(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

} // namespace

DictationHistoryStore::DictationHistoryStore(
    DictationFileWriter& writer, const QString& folder, WallClock now, QObject* parent)
    : DictationSyncedStore(
        DictationStoreFiles(writer, folder, kFileName, kTombstonesFileName, &dictationlog::history, kHistoryMessages),
        std::move(now), &DictationClient::deleteDictationEntry, kHistoryServiceMessages, parent)
{
    if (auto loaded = m_files.loadList<DictationHistoryEntry>()) {
        m_entries = std::move(*loaded);
        qCInfo(dictationlog::history, "Loaded %ld history entries", static_cast<long>(m_entries.size()));
    }
}

DictationHistoryStore::~DictationHistoryStore() = default;

QString DictationHistoryStore::clipped(QString text)
{
    if (text.size() <= kMaxEntryCharacters)
        return text;
    qsizetype end = kMaxEntryCharacters;
    // If the last unit kept is the first half of a surrogate pair, cutting there would leave it
    // without its partner, so the cut moves back by one and the result is one unit short of the
    // limit.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    text.truncate(end);
    return text;
}

std::optional<QString> DictationHistoryStore::clipped(std::optional<QString> text)
{
    if (text)
        text = clipped(std::move(*text));
    return text;
}

std::int64_t DictationHistoryStore::countWords(const QString& text)
{
    // A word starts at the first character after a space or at the beginning, so runs of spaces
    // add nothing. Only the plain space separates: "one  two\nthree", with a line break before
    // "three", counts as 2.
    std::int64_t words = 0;
    bool inWord = false;
    for (const QChar c : text) {
        if (c == QChar(u' ')) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

void DictationHistoryStore::addEntry(
    const QString& rawText, const std::optional<QString>& cleanedText, double durationSeconds)
{
    // Clipping comes before anything is stored, so a new entry passes the size check in
    // pushEntry().
    const QString raw = clipped(rawText);
    const std::optional<QString> cleaned = clipped(cleanedText);
    DictationHistoryEntry entry;
    entry.id = Uuid::random();
    entry.timestamp = m_now();
    entry.rawText = raw.toStdString();
    entry.cleanedText = toStd(cleaned);
    entry.durationSeconds = durationSeconds;
    // Counts the text that displayText() returns, so the number agrees with what is shown.
    entry.wordCount = countWords(cleaned ? *cleaned : raw);
    // Inserting at the front keeps the newest entry first, which lastEntry() depends on. The list
    // gets a copy, since `entry` is moved into the upload below.
    m_entries.insert(m_entries.begin(), entry);
    saveEntries();
    Q_EMIT entriesChanged();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", durationSeconds);
    qCInfo(dictationlog::history, "Saved dictation: %ld words, %ss", static_cast<long>(entry.wordCount), seconds);
    if (m_apiClient)
        startDetached(pushEntry(std::move(entry)));
}

void DictationHistoryStore::deleteEntry(const Uuid& id)
{
    std::erase_if(m_entries, [&id](const DictationHistoryEntry& entry) { return entry.id == id; });
    saveEntries();
    Q_EMIT entriesChanged();
    if (!m_apiClient)
        return;
    // Reached only with a client set; otherwise the deletion stays local and leaves no tombstone.
    // Recording it before the request starts keeps the id remembered if the service cannot be
    // reached.
    m_tombstones.insert(id);
    saveTombstones();
    startDetached(deleteOnServer(id));
}

QCoro::Task<void> DictationHistoryStore::clearAll()
{
    // Both values are taken before the first wait, so that a resumed run can tell whether the
    // store was destroyed or its generation changed in between.
    auto alive = m_lifetime.alive();
    const quint64 generation = m_generation;
    // The ids are collected before the list is emptied, because the loop below still needs them.
    // Entries added while it waits are not among them and stay.
    std::vector<Uuid> ids;
    ids.reserve(m_entries.size());
    for (const DictationHistoryEntry& entry : m_entries)
        ids.push_back(entry.id);
    m_entries.clear();
    saveEntries();
    Q_EMIT entriesChanged();
    if (m_apiClient)
        m_tombstones.insert(ids.begin(), ids.end());
    saveTombstones();
    for (const Uuid& id : ids) {
        // The client is read anew for each id, as it may go away during a wait. Without one the
        // remaining ids are passed over and keep whatever tombstones they have.
        QPointer<APIClient> client = m_apiClient;
        if (!client)
            continue;
        const std::optional<QString> failure = co_await deleteFromService(*client, id);
        // `alive` has to be tested first: once the store is gone, reading m_generation would touch
        // a destroyed object.
        if (!alive || generation != m_generation)
            co_return;
        if (failure) {
            qCCritical(
                dictationlog::history, "Delete on server failed (tombstone remains): %s", qUtf8Printable(*failure));
            continue;
        }
        // The tombstone may have been removed during the wait; then there is nothing new to save.
        if (m_tombstones.erase(id) > 0)
            saveTombstones();
    }
}

std::int64_t DictationHistoryStore::totalWords() const
{
    std::int64_t total = 0;
    for (const DictationHistoryEntry& entry : m_entries)
        total += entry.wordCount;
    return total;
}

std::int64_t DictationHistoryStore::wordsPerMinute() const
{
    double seconds = 0;
    for (const DictationHistoryEntry& entry : m_entries)
        seconds += entry.durationSeconds;
    // Written as a negation so that a NaN total is caught together with zero and negative ones.
    if (!(seconds > 0))
        return 0;
    // 100 words in 45 seconds are 100 / 0.75 = 133.3, returned as 133 because the final cast drops
    // the fraction.
    const double rate = static_cast<double>(totalWords()) / (seconds / 60.0);
    // A vanishing total duration gives a quotient beyond the integer range.
    constexpr double kLimit = 9.2e18;
    // Converting a double outside the integer's range is undefined behavior, so such rates are
    // clamped before the cast. The limit lies just below 2^63, about 9.22e18.
    if (!std::isfinite(rate) || rate >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (rate <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rate);
}

std::int64_t DictationHistoryStore::dayStreak(const QTimeZone& zone) const
{
    if (m_entries.empty())
        return 0;
    // A set of calendar dates in the caller's zone: several dictations on one day count once, and
    // stepping by dates is unaffected by days of 23 or 25 hours.
    std::set<QDate> days;
    for (const DictationHistoryEntry& entry : m_entries)
        days.insert(dictationfiles::toDateTime(entry.timestamp).toTimeZone(zone).date());
    const QDate today = dictationfiles::toDateTime(m_now()).toTimeZone(zone).date();
    QDate anchor;
    // A day without a dictation so far does not end the streak, which may still end yesterday.
    // With today the 14th and dictations on the 10th, 12th and 13th, the anchor is the 13th, the
    // 12th is added, the missing 11th stops the loop, and the result is 2.
    if (days.contains(today))
        anchor = today;
    else if (days.contains(today.addDays(-1)))
        anchor = today.addDays(-1);
    else
        return 0;
    std::int64_t streak = 1;
    while (days.contains(anchor.addDays(-1))) {
        anchor = anchor.addDays(-1);
        ++streak;
    }
    return streak;
}

std::optional<DictationStore::LastEntry> DictationHistoryStore::lastEntry() const
{
    if (m_entries.empty())
        return std::nullopt;
    // The front is the newest because addEntry() inserts there and hydrating sorts by descending
    // time.
    const DictationHistoryEntry& newest = m_entries.front();
    LastEntry last;
    last.rawText = QString::fromStdString(newest.rawText);
    if (newest.cleanedText)
        last.cleanedText = QString::fromStdString(*newest.cleanedText);
    last.timestamp = dictationfiles::toDateTime(newest.timestamp).toLocalTime();
    return last;
}

void DictationHistoryStore::saveEntries()
{
    m_files.saveList(m_entries);
}

void DictationHistoryStore::clearAndSave()
{
    beginWipe();
    m_entries.clear();
    saveEntries();
    saveTombstones();
    Q_EMIT entriesChanged();
    // Blocks until the worker has gone through both saves, so the wipe does not depend on the
    // program running on.
    m_files.writer().flush();
}

// Takes the entry by value: the coroutine then owns it, while a reference into m_entries could
// dangle if the list changed during the upload.
QCoro::Task<void> DictationHistoryStore::pushEntry(DictationHistoryEntry entry)
{
    if (isOversized(entry)) {
        qCWarning(dictationlog::history, "Entry over %lld characters not uploaded",
            static_cast<long long>(kMaxEntryCharacters));
        co_return;
    }
    CreateDictationEntryRequest request { entry.id, entry.rawText, entry.cleanedText, entry.durationSeconds,
        entry.wordCount, internetDateTimeText(entry.timestamp) };
    co_await pushToServer(&DictationClient::createDictationEntry, std::move(request));
}

QCoro::Task<void> DictationHistoryStore::dropOversizedFromServer()
{
    auto alive = m_lifetime.alive();
    const quint64 generation = m_generation;
    // Ids rather than pointers are kept, since the list may change during each wait.
    std::vector<Uuid> oversized;
    for (const DictationHistoryEntry& entry : m_entries)
        if (isOversized(entry))
            oversized.push_back(entry.id);
    // With no oversized entry here, there is no id to ask the service to delete, so its records
    // are left as they are.
    if (oversized.empty()) {
        qCWarning(dictationlog::history, "The service's history is too large to fetch; none of it is held here");
        co_return;
    }
    qCWarning(dictationlog::history, "Deleting %ld entries over %lld characters from the service",
        static_cast<long>(oversized.size()), static_cast<long long>(kMaxEntryCharacters));
    for (const Uuid& id : oversized) {
        QPointer<APIClient> client = m_apiClient;
        if (!client)
            co_return;
        const std::optional<QString> failure = co_await deleteFromService(*client, id);
        if (!alive || generation != m_generation)
            co_return;
        // The local text stays whole after a failure, so a later run selects this entry again.
        if (failure) {
            qCWarning(dictationlog::history, "Delete on server failed: %s", qUtf8Printable(*failure));
            continue;
        }
        // The entry is looked up again after the wait, as it may have been deleted or moved within
        // the list.
        const auto found = std::find_if(
            m_entries.begin(), m_entries.end(), [&id](const DictationHistoryEntry& entry) { return entry.id == id; });
        if (found == m_entries.end())
            continue;
        // The local copy is shortened only once the service has dropped its own. No tombstone is
        // set because the entry lives on here, now small enough for pushEntry() to accept.
        found->rawText = clipped(QString::fromStdString(found->rawText)).toStdString();
        if (found->cleanedText)
            found->cleanedText = clipped(QString::fromStdString(*found->cleanedText)).toStdString();
        // Clipping may have cut words off, so the count is taken again from the displayed text.
        found->wordCount = countWords(QString::fromStdString(found->cleanedText.value_or(found->rawText)));
        saveEntries();
        Q_EMIT entriesChanged();
    }
}

QCoro::Task<void> DictationHistoryStore::hydrateFromServer()
{
    HydrateSteps<DictationEntryDTO, DictationHistoryEntry> steps;
    steps.list = &DictationClient::listDictationEntries;
    steps.id = &DictationEntryDTO::clientEntryID;
    // The pass works on m_entries itself through this pointer, not on a copy.
    steps.entries = &m_entries;
    steps.adopt = [](const DictationEntryDTO& record) {
        return DictationHistoryEntry { record.clientEntryID, record.occurredAt, record.rawText, record.cleanedText,
            record.durationSeconds, record.wordCount };
    };
    steps.tookOver = [this] {
        // Restores the newest-first order after records were taken over; entries with equal times
        // keep their relative order.
        std::stable_sort(m_entries.begin(), m_entries.end(),
            [](const DictationHistoryEntry& a, const DictationHistoryEntry& b) { return a.timestamp > b.timestamp; });
        saveEntries();
        Q_EMIT entriesChanged();
    };
    steps.push = [this](const DictationHistoryEntry& entry) { return pushEntry(entry); };
    steps.dropOversized = [this] { return dropOversizedFromServer(); };
    return hydrate(std::move(steps));
}

} // namespace vell

#include "moc_DictationHistoryStore.cpp"
