#pragma once

#include "Core/DictationStore.h"
#include "Dictation/DictationHistoryEntry.h"
#include "Dictation/DictationStoreFiles.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vell {

class APIClient;

// Every finished dictation, newest first, kept in "dictation_history.json"
// and mirrored to the service; a deletion made while signed in leaves a
// tombstone until the service confirms it. Also the history page's three
// figures. Local first, like the dictionary. Lives on the main thread;
// failures are only logged.
class DictationHistoryStore final : public QObject, public DictationStore {
    Q_OBJECT
public:
    static inline const QString kFileName = QStringLiteral("dictation_history.json");
    static inline const QString kTombstonesFileName = QStringLiteral("dictation_history_tombstones.json");
    using WallClock = std::function<Timestamp()>;
    // The most one dictation keeps (UTF-16 units), raw and cleaned alike:
    // well over an hour of speech. What a provider or a service sends
    // beyond it is dropped, and an older entry over it is never uploaded.
    static constexpr qsizetype kMaxEntryCharacters = 100'000;

    // Makes the folder and reads both files; writes nothing.
    explicit DictationHistoryStore(DictationFileWriter& writer, const QString& folder = dictationfiles::defaultFolder(),
        WallClock now = {}, QObject* parent = nullptr);
    ~DictationHistoryStore() override;

    const std::vector<DictationHistoryEntry>& entries() const { return m_entries; }
    const std::set<Uuid>& tombstones() const { return m_tombstones; }
    const QString& fileURL() const { return m_files.fileURL(); }
    const QString& tombstonesURL() const { return m_files.tombstonesURL(); }
    // Where the history file that could not be read at the start was kept.
    const std::optional<QString>& unreadableFile() const { return m_files.unreadableListCopy(); }
    APIClient* apiClient() const;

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
    void setApiClient(APIClient* client) override;
    // The sign-out wipe: empty list and tombstones, both files written "[]"
    // before it returns. Work in flight from before writes nothing more.
    void clearAndSave() override;
    std::optional<LastEntry> lastEntry() const override;

Q_SIGNALS:
    void entriesChanged();

private:
    void saveEntries();
    void saveTombstones();
    QCoro::Task<void> pushEntry(DictationHistoryEntry entry);
    // After the service's list came back too large to read: deletes there
    // the entries over the limit that this history still holds in full, and
    // keeps them here cut to the limit, so that the next fetch can succeed.
    QCoro::Task<void> dropOversizedFromServer();
    QCoro::Task<void> deleteOnServer(Uuid id);

    DictationStoreFiles m_files;
    WallClock m_now;
    std::vector<DictationHistoryEntry> m_entries;
    std::set<Uuid> m_tombstones;
    QPointer<APIClient> m_apiClient;
    // Bumped by the wipe: jobs started before it stop at their next step.
    quint64 m_generation = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
