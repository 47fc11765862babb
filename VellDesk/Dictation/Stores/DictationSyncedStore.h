#pragma once

#include "Core/DictationStore.h"
#include "Dictation/Engine/DictationServiceCall.h"
#include "Dictation/Stores/DictationStoreFiles.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace vell {

class APIClient;
class DictationClient;

// What the dictation stores share: the store's two files, the tombstones of
// entries deleted here while signed in (each kept until the service confirms
// its deletion), the client the store mirrors to, and the generation that the
// sign-out wipe bumps so that work begun before it stops at its next step.
// The store keeps its own list. Lives on the main thread.
class DictationSyncedStore : public QObject, public DictationStore {
    Q_OBJECT
public:
    using WallClock = std::function<Timestamp()>;
    // The store's log lines for uploads and deletions on the service, each
    // with one "%s" for the reason.
    struct ServiceMessages {
        const char* pushFailed;
        const char* deleteFailed;
        const char* replayFailed;
        const char* fetchFailed;
    };
    // One store's part in the synchronisation with the service: the call
    // that lists the service's records and the field that holds a record's
    // id; the store's list, how a record the list lacks becomes one of its
    // entries, and what follows once records were taken over (order, save,
    // announce); how one entry is uploaded; and, where the store can make
    // room, how it drops what the service holds over the reply's limit.
    template <class Record, class Entry> struct HydrateSteps {
        QCoro::Task<std::vector<Record>> (DictationClient::*list)();
        Uuid Record::*id;
        std::vector<Entry>* entries;
        std::function<Entry(const Record&)> adopt;
        std::function<void()> tookOver;
        std::function<QCoro::Task<void>(const Entry&)> push;
        std::function<QCoro::Task<void>()> dropOversized;
    };
    // The service's deletion of one of the store's records.
    using DeleteCall = QCoro::Task<void> (DictationClient::*)(Uuid id);

    ~DictationSyncedStore() override;

    const std::set<Uuid>& tombstones() const { return m_tombstones; }
    const QString& fileURL() const { return m_files.fileURL(); }
    const QString& tombstonesURL() const { return m_files.tombstonesURL(); }
    // Where the list file that could not be read at the start was kept.
    const std::optional<QString>& unreadableFile() const { return m_files.unreadableListCopy(); }
    APIClient* apiClient() const;
    void setApiClient(APIClient* client) override;

protected:
    // Makes the folder and reads the tombstones; the store reads its list.
    DictationSyncedStore(
        DictationStoreFiles files, WallClock now, DeleteCall deleteCall, ServiceMessages messages, QObject* parent);

    // The service's deletion of one entry; none when it succeeded, else why not.
    QCoro::Task<std::optional<QString>> deleteFromService(APIClient& client, Uuid id);
    // Uploads one entry made here, through `create`. A failure is only
    // logged: the next synchronisation pass uploads what the service lacks.
    template <class Reply, class Request>
    QCoro::Task<void> pushToServer(QCoro::Task<Reply> (DictationClient::*create)(Request), Request request)
    {
        QPointer<APIClient> client = m_apiClient;
        if (!client)
            co_return;
        const DictationStoreFiles::Logger logger = m_files.logCategory();
        const char* const message = m_messages.pushFailed;
        auto call = (dictationOf(*client).*create)(std::move(request));
        const std::optional<QString> failure = co_await dictationfiles::failureOf(std::move(call));
        if (failure)
            qCCritical(logger, message, qUtf8Printable(*failure));
    }

    // The client's dictation operations, which the store's calls are made on.
    static DictationClient& dictationOf(APIClient& client);
    void saveTombstones();
    // Deletes the entry on the service; once it is gone there, its tombstone goes too.
    QCoro::Task<void> deleteOnServer(Uuid id);
    // Deletes on the service, one after the other, each of `listed` (ids the
    // service still lists) that was deleted here, then saves the tombstones
    // left. Returns the ids it deleted there; none when the store was wiped or
    // destroyed meanwhile (then the caller stops at once).
    QCoro::Task<std::optional<std::set<Uuid>>> replayTombstones(QPointer<APIClient> client, std::vector<Uuid> listed);
    // The ids of the service's records, in its order.
    template <class Record> static std::vector<Uuid> idsOf(const std::vector<Record>& records, Uuid Record::*id)
    {
        std::vector<Uuid> ids;
        ids.reserve(records.size());
        for (const Record& record : records)
            ids.push_back(record.*id);
        return ids;
    }
    // Uploads, one after the other, each entry of `list` whose id is not in
    // `serviceIds`. Each is read from the list as it is at its turn: one
    // deleted or changed during an earlier upload is not sent as it was.
    // Stops once `current` no longer holds (the store wiped or destroyed).
    template <class Entry, class Push, class Current>
    static QCoro::Task<void> uploadMissing(
        const std::vector<Entry>& list, std::set<Uuid> serviceIds, Push push, Current current)
    {
        std::vector<Uuid> toUpload;
        for (const Entry& entry : list)
            if (!serviceIds.contains(entry.id))
                toUpload.push_back(entry.id);
        for (const Uuid& id : toUpload) {
            const auto found
                = std::find_if(list.begin(), list.end(), [&id](const Entry& entry) { return entry.id == id; });
            if (found == list.end())
                continue;
            // A copy: the list may change while the entry uploads.
            const Entry entry = *found; // NOLINT(performance-unnecessary-copy-initialization)
            co_await push(entry);
            if (!current())
                co_return;
        }
    }
    // The synchronisation after sign-in: fetches the service's records,
    // deletes there what was deleted here, takes over the first record of
    // each id that the list, the tombstones and those deletions do not
    // hold, then uploads the entries the service did not list. A failed
    // fetch is logged and ends it (after the oversized entries are dropped
    // when the reply was too large); a wipe or the store's end stops it at
    // its next step.
    template <class Record, class Entry> QCoro::Task<void> hydrate(HydrateSteps<Record, Entry> steps)
    {
        QPointer<APIClient> client = m_apiClient;
        if (!client)
            co_return;
        auto alive = m_lifetime.alive();
        const quint64 generation = m_generation;
        const auto current = [&] { return alive && generation == m_generation; };

        std::vector<Record> fetched;
        bool failed = false;
        bool tooLarge = false;
        try {
            fetched = co_await (dictationOf(*client).*steps.list)();
        } catch (const std::exception& error) {
            logFetchFailure(error);
            failed = true;
            tooLarge = isReplyTooLarge(error);
        }
        // The service holds more than it can hand back: what this store sent
        // it over the limit goes, so the next fetch gets the rest.
        if (tooLarge && steps.dropOversized && current())
            co_await steps.dropOversized();
        if (failed || !current())
            co_return;

        std::vector<Uuid> listed = idsOf(fetched, steps.id);
        const std::optional<std::set<Uuid>> replayed = co_await replayTombstones(client, std::move(listed));
        if (!replayed || !current())
            co_return;
        const std::set<Uuid>& deleted = *replayed;

        std::vector<Entry>& entries = *steps.entries;
        std::set<Uuid> localIds;
        for (const Entry& entry : entries)
            localIds.insert(entry.id);
        // One record per id: the first one when the service repeats an id.
        std::set<Uuid> serviceIds;
        bool tookOver = false;
        for (const Record& record : fetched) {
            const Uuid& id = record.*steps.id;
            if (!serviceIds.insert(id).second)
                continue;
            if (localIds.contains(id) || m_tombstones.contains(id) || deleted.contains(id))
                continue;
            entries.push_back(steps.adopt(record));
            tookOver = true;
        }
        if (tookOver)
            steps.tookOver();
        co_await uploadMissing(entries, std::move(serviceIds), steps.push, current);
    }
    // The wipe's first step: later steps of work begun before it do nothing,
    // and the tombstones are empty (saved with the list by the store).
    void beginWipe();

    DictationStoreFiles m_files;
    WallClock m_now;
    std::set<Uuid> m_tombstones;
    QPointer<APIClient> m_apiClient;
    quint64 m_generation = 0;
    LifetimeGuard m_lifetime;

private:
    void logFetchFailure(const std::exception& error) const;
    static bool isReplyTooLarge(const std::exception& error);

    DeleteCall m_deleteCall;
    ServiceMessages m_messages;
};

} // namespace vell
