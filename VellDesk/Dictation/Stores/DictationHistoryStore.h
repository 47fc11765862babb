#pragma once

#include "Dictation/Stores/DictationHistoryEntry.h"
#include "Dictation/Stores/DictationSyncedStore.h"

#include <QCoroTask>
#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

// Every finished dictation, newest first, kept in "dictation_history.json"
// and mirrored to the service; a deletion made while signed in leaves a
// tombstone until the service confirms it. Also the history page's three
// figures. Local first, like the dictionary. Lives on the main thread;
// failures are only logged.
class DictationHistoryStore final : public DictationSyncedStore {
    Q_OBJECT
public:
    static inline const QString kFileName = QStringLiteral("dictation_history.json");
    static inline const QString kTombstonesFileName = QStringLiteral("dictation_history_tombstones.json");
    // The most one dictation keeps (UTF-16 units), raw and cleaned alike:
    // well over an hour of speech. What a provider or a service sends
    // beyond it is dropped, and an older entry over it is never uploaded.
    static constexpr qsizetype kMaxEntryCharacters = 100'000;

    // Makes the folder and reads both files; writes nothing.
    explicit DictationHistoryStore(DictationFileWriter& writer, const QString& folder = dictationfiles::defaultFolder(),
        WallClock now = {}, QObject* parent = nullptr);
    ~DictationHistoryStore() override;

    const std::vector<DictationHistoryEntry>& entries() const { return m_entries; }

    // Records one dictation at the front, after every insertion attempt.
    void addEntry(const QString& rawText, const std::optional<QString>& cleanedText, double durationSeconds);
    void deleteEntry(const Uuid& id);
    // Empties the history here and deletes every entry on the service, one
    // after the other.
    QCoro::Task<void> clearAll();

    // The text cut to kMaxEntryCharacters, never inside a surrogate pair.
    static QString clipped(QString text);
    static std::optional<QString> clipped(std::optional<QString> text);

    // The words of a text: runs of characters between U+0020 spaces.
    static std::int64_t countWords(const QString& text);

    std::int64_t totalWords() const;
    std::int64_t wordsPerMinute() const;
    // Consecutive days with a dictation, ending today or yesterday, in the
    // given time zone (the user's by default).
    std::int64_t dayStreak(const QTimeZone& zone = QTimeZone::systemTimeZone()) const;

    QCoro::Task<void> hydrateFromServer() override;
    // The sign-out wipe: empty list and tombstones, both files written "[]"
    // before it returns. Work in flight from before writes nothing more.
    void clearAndSave() override;
    std::optional<LastEntry> lastEntry() const override;

Q_SIGNALS:
    void entriesChanged();

private:
    void saveEntries();
    QCoro::Task<void> pushEntry(DictationHistoryEntry entry);
    // After the service's list came back too large to read: deletes there
    // the entries over the limit that this history still holds in full, and
    // keeps them here cut to the limit, so that the next fetch can succeed.
    QCoro::Task<void> dropOversizedFromServer();

    std::vector<DictationHistoryEntry> m_entries;
};

} // namespace vell
