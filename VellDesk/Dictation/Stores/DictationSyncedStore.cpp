/*
 * Keeps deletions made here in step with the service through a set of tombstones. deleteOnServer
 * handles a single id, while replayTombstones works through the ids the service still lists during
 * hydrate; both call deleteFromService, which hands back a failure as a reason string. Each of the
 * two notes the lifetime guard and the generation before it suspends and compares them afterwards,
 * so a wipe or the store's end keeps it from touching the tombstones.
 */
#include "Dictation/Stores/DictationSyncedStore.h"

#include "Client/APIClient.h"
#include "Client/DictationClient.h"
#include "Dictation/Stores/DictationFiles.h"
#include "Foundation/APIError.h"
#include "Foundation/Error.h"
#include "Foundation/TransportError.h"

namespace vell {

// Members are initialised in declaration order, so m_files is ready when the tombstones are loaded
// from it.
DictationSyncedStore::DictationSyncedStore(
    DictationStoreFiles files, WallClock now, DeleteCall deleteCall, ServiceMessages messages, QObject* parent)
    : QObject(parent)
    , m_files(std::move(files))
    , m_now(now ? std::move(now) : WallClock(&dictationfiles::currentTime))
    , m_tombstones(m_files.loadTombstones())
    , m_deleteCall(deleteCall)
    , m_messages(messages)
{
}

DictationSyncedStore::~DictationSyncedStore() = default;

DictationClient& DictationSyncedStore::dictationOf(APIClient& client)
{
    return client.dictation();
}

APIClient* DictationSyncedStore::apiClient() const
{
    return m_apiClient;
}

void DictationSyncedStore::setApiClient(APIClient* client)
{
    m_apiClient = client;
}

void DictationSyncedStore::saveTombstones()
{
    m_files.saveTombstones(m_tombstones);
}

void DictationSyncedStore::beginWipe()
{
    // A coroutine that noted generation 3 finds 4 after its wait and returns without changing the
    // cleared set.
    ++m_generation;
    m_tombstones.clear();
}

QCoro::Task<std::optional<QString>> DictationSyncedStore::deleteFromService(APIClient& client, Uuid id)
{
    auto call = (client.dictation().*m_deleteCall)(id);
    co_return co_await dictationfiles::failureOf(std::move(call));
}

QCoro::Task<void> DictationSyncedStore::deleteOnServer(Uuid id)
{
    QPointer<APIClient> client = m_apiClient;
    if (!client)
        co_return;
    auto alive = m_lifetime.alive();
    const quint64 generation = m_generation;
    // Copied into the coroutine before the wait, because the failure is logged ahead of the alive
    // check, when the store's members may be gone.
    const DictationStoreFiles::Logger logger = m_files.logCategory();
    const char* const message = m_messages.deleteFailed;
    const std::optional<QString> failure = co_await deleteFromService(*client, id);
    if (failure) {
        qCCritical(logger, message, qUtf8Printable(*failure));
        co_return;
    }
    if (!alive || generation != m_generation)
        co_return;
    // A replay may have removed the id meanwhile; the file is written only if something was
    // erased.
    if (m_tombstones.erase(id) > 0)
        saveTombstones();
}

QCoro::Task<std::optional<std::set<Uuid>>> DictationSyncedStore::replayTombstones(
    QPointer<APIClient> client, std::vector<Uuid> listed)
{
    auto alive = m_lifetime.alive();
    const quint64 generation = m_generation;
    std::set<Uuid> deleted;
    for (const Uuid& id : listed) {
        // Tested again at each turn: an earlier wait gives other work time to drop the tombstone
        // or destroy the client.
        if (!m_tombstones.contains(id) || !client)
            continue;
        const std::optional<QString> failure = co_await deleteFromService(*client, id);
        if (!alive || generation != m_generation)
            co_return std::nullopt;
        if (failure) {
            qCCritical(m_files.logCategory(), m_messages.replayFailed, qUtf8Printable(*failure));
            // The tombstone stays, so a later pass tries again and hydrate does not take the
            // record back.
            continue;
        }
        m_tombstones.erase(id);
        // The caller's fetched records predate this deletion and still hold the entry; the
        // returned id stops hydrate from adopting it again now that its tombstone is gone.
        deleted.insert(id);
    }
    saveTombstones();
    co_return deleted;
}

void DictationSyncedStore::logFetchFailure(const std::exception& error) const
{
    qCCritical(m_files.logCategory(), m_messages.fetchFailed, qUtf8Printable(describeException(error)));
}

bool DictationSyncedStore::isReplyTooLarge(const std::exception& error)
{
    const auto* api = dynamic_cast<const APIError*>(&error);
    return api && api->networkErrorCode() == TransportError::kReplyTooLarge;
}

} // namespace vell

#include "moc_DictationSyncedStore.cpp"
