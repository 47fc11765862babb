/*
 * Holds the active recordings, the trashed ones and the folders in memory and reloads them
 * together from the service. Deleting a folder and the bulk actions call the service first and
 * then run a full refresh, while a new folder is sorted into the list directly. The coroutines
 * check a lifetime token after an await before they touch members, and a generation number lets
 * the newest of several overlapping refreshes win. While an active recording is unfinished, a
 * successful refresh schedules the next one on the clock. Listeners learn of changes through
 * stateChanged.
 */
#include "Library/LibraryViewModel.h"

#include "Backup/RecordingBackupManifest.h"
#include "Client/RecordingsClient.h"
#include "Core/Detached.h"
#include "Core/RecordingBackups.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Text/Translations.h"
#include "Library/LibraryFailure.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <tuple>

namespace vell {

namespace {

using ManifestMap = std::map<QString, RecordingBackupManifest>;

bool isUnfinished(const Recording& recording)
{
    return recording.status == RecordingStatus::pendingUpload || recording.status == RecordingStatus::uploading
        || recording.status == RecordingStatus::processing;
}

// Tally of a set of concurrent deletions, counted as they finish. The first
// failure aborts the deletions still running.
struct DeletionTally {
    int successes = 0;
    std::exception_ptr firstFailure;
    CancellationSource abandon;
};

// Runs one permanent deletion and records its end in the tally shared with its siblings.
// Parameters are taken by value because the coroutine goes on after the call has returned to the
// loop that started it.
QCoro::Task<void> deleteOne(
    APIClient* client, QString recordingId, std::shared_ptr<DeletionTally> tally, std::function<void(int)> onSuccess)
{
    const CancellationToken cancel = tally->abandon.token();
    auto outcome = co_await captured(client->recordings().deleteRecording(recordingId, true, cancel));
    if (tally->firstFailure)
        co_return; // the rest no longer count once one has failed
    if (outcome.failed()) {
        // Stored before the cancel, so that a sibling ending because of the cancel finds a failure
        // already set and leaves without replacing the real cause.
        tally->firstFailure = outcome.error();
        tally->abandon.cancel();
        co_return;
    }
    ++tally->successes;
    onSuccess(tally->successes);
}

} // namespace

// The backups are captured by reference, and loading them happens on a worker thread. They must
// therefore outlive this object and a read still running when it is destroyed, and loadAll must be
// callable off the main thread.
LibraryViewModel::LibraryViewModel(Clock& clock, RecordingBackups& backups, QObject* parent)
    : LibraryViewModel(
        clock, [&backups] { return backups.loadAll(); },
        [&backups](APIClient* client) {
            if (client)
                startDetached(backups.requestSync(*client));
        },
        parent)
{
}

LibraryViewModel::LibraryViewModel(Clock& clock, ManifestLoader loadManifests, SyncWaker wakeSync, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_loadManifests(std::move(loadManifests))
    , m_wakeSync(std::move(wakeSync))
{
}

// Takes a pending refresh off the clock; coroutines still suspended find out through the lifetime
// token instead.
LibraryViewModel::~LibraryViewModel()
{
    cancelProcessingRefresh();
}

void LibraryViewModel::setError(std::optional<QString> error)
{
    if (m_error == error)
        return;
    m_error = std::move(error);
    Q_EMIT stateChanged();
}

bool LibraryViewModel::hasContent() const
{
    return !m_recordings.empty() || !m_trashedRecordings.empty() || !m_folders.empty();
}

// Looks at the active list alone, so an unfinished recording in the trash does not keep the
// periodic refresh going.
bool LibraryViewModel::listsUnfinishedRecording() const
{
    return std::any_of(m_recordings.begin(), m_recordings.end(), isUnfinished);
}

// A filter left as nullopt lets everything through, and the list order is kept. With a folder
// given, a recording that is in no folder is left out.
std::vector<Recording> LibraryViewModel::filteredRecordings(
    std::optional<RecordingType> type, std::optional<QString> folderId, bool trashed) const
{
    const auto& source = trashed ? m_trashedRecordings : m_recordings;
    const std::optional<std::string> folder
        = folderId ? std::optional<std::string>(folderId->toStdString()) : std::nullopt;
    std::vector<Recording> result;
    for (const auto& recording : source) {
        if (type && recording.type != *type)
            continue;
        if (folder && (!recording.folderId || *recording.folderId != *folder))
            continue;
        result.push_back(recording);
    }
    return result;
}

// Takes in every state but remoteReady, so a backup that failed permanently is in this set and in
// the one from permanentFailureIds.
QSet<QString> LibraryViewModel::localRecoveryIds(const ManifestMap& manifests)
{
    QSet<QString> ids;
    for (const auto& [id, manifest] : manifests)
        if (manifest.syncState != RecordingBackupSyncState::remoteReady)
            ids.insert(id);
    return ids;
}

QSet<QString> LibraryViewModel::permanentFailureIds(const ManifestMap& manifests)
{
    QSet<QString> ids;
    for (const auto& [id, manifest] : manifests)
        if (manifest.syncState == RecordingBackupSyncState::permanentFailure)
            ids.insert(id);
    return ids;
}

// Loads the three lists and the local backups, then replaces the state in one go. The client is a
// plain pointer used again after the awaits, so it must stay alive until the call ends.
QCoro::Task<void> LibraryViewModel::refresh(APIClient* client)
{
    auto alive = m_lifetime.alive();
    const bool hadContent = hasContent();
    // Makes this call the newest one. A call that later finds a higher number drops its results
    // and leaves the flags to the newer call.
    const qint64 generation = ++m_loadGeneration;
    if (hadContent)
        m_isRefreshing = true;
    else
        m_isLoading = true;
    m_error.reset();
    Q_EMIT stateChanged();

    // The three requests run side by side; their results are taken in order,
    // and the first failure aborts the requests not yet taken.
    CancellationSource abandon;
    const CancellationToken cancel = abandon.token();
    auto activeTask = client->recordings().listRecordings(0, kPageLimit, std::nullopt, std::nullopt, false, cancel);
    auto trashedTask = client->recordings().listRecordings(0, kPageLimit, std::nullopt, std::nullopt, true, cancel);
    auto foldersTask = client->recordings().listFolders(cancel);
    auto active = co_await captured(std::move(activeTask));
    if (active.failed())
        abandon.cancel();
    auto trashed = co_await captured(std::move(trashedTask));
    if (trashed.failed())
        abandon.cancel();
    auto folders = co_await captured(std::move(foldersTask));
    if (!alive)
        co_return;

    // The order picks the cause over its consequences: when the active list fails, the other two
    // may fail merely because they were aborted, and the first error is the one reported.
    std::exception_ptr failure = active.failed() ? active.error()
        : trashed.failed()                       ? trashed.error()
        : folders.failed()                       ? folders.error()
                                                 : nullptr;
    if (failure) {
        if (generation != m_loadGeneration)
            co_return;
        // With lists already on screen a failure is just logged, unless a recording is unfinished:
        // then its status may be out of date, so the sentence is shown and a retry scheduled.
        if (hadContent) {
            qWarning("[Library] Background refresh failed: %s", qUtf8Printable(failureDescription(failure)));
            if (listsUnfinishedRecording()) {
                m_error = failureSentence(failure, UserFacingErrorContext::library);
                cancelProcessingRefresh();
                scheduleProcessingRefresh(kFailedRefreshRetryDelay, client);
            }
        } else {
            m_error = failureSentence(failure, UserFacingErrorContext::library);
        }
        // Both flags are cleared, since an older call that gave way to this one may have set the
        // other flag.
        m_isLoading = false;
        m_isRefreshing = false;
        Q_EMIT stateChanged();
        co_return;
    }

    // The local backups are read on a worker; an unreadable one counts as none.
    auto loader = m_loadManifests;
    // The worker gets its own copy of the loader and never touches this object, which may be
    // destroyed during the read.
    QFuture<std::optional<ManifestMap>> reading = QtConcurrent::run([loader]() -> std::optional<ManifestMap> {
        try {
            return loader();
        } catch (...) {
            return std::nullopt;
        }
    });
    const std::optional<ManifestMap> manifests = co_await reading;
    // Checked again because a newer refresh may have started while the backups were being read.
    if (!alive || generation != m_loadGeneration)
        co_return;

    // No await lies between these assignments, so listeners never see new recordings beside old
    // folders.
    m_recordings = std::move(active).value();
    m_trashedRecordings = std::move(trashed).value();
    m_folders = std::move(folders).value();
    m_localRecoveryRecordingIDs = manifests ? localRecoveryIds(*manifests) : QSet<QString>();
    m_permanentLocalFailureRecordingIDs = manifests ? permanentFailureIds(*manifests) : QSet<QString>();
    // A refresh still waiting on the clock is dropped, as this result is newer; another is
    // scheduled below if the new list needs it.
    cancelProcessingRefresh();
    Q_EMIT stateChanged();
    if (manifests && !manifests->empty() && m_wakeSync)
        m_wakeSync(client);
    if (listsUnfinishedRecording())
        scheduleProcessingRefresh(kProcessingRefreshDelay, client);

    // The signal and the sync call above run other code, which may have started a newer refresh;
    // the flags then belong to that one.
    if (generation == m_loadGeneration) {
        m_isLoading = false;
        m_isRefreshing = false;
        Q_EMIT stateChanged();
    }
}

// Replaces a waiting refresh, so at most one is pending. The client is tracked weakly and may be
// gone when the time comes, in which case nothing is loaded.
void LibraryViewModel::scheduleProcessingRefresh(Clock::Duration delay, APIClient* client)
{
    cancelProcessingRefresh();
    auto alive = m_lifetime.alive();
    QPointer<APIClient> target(client);
    m_processingRefreshTimer = m_clock.scheduleAfter(delay, [this, alive, target] {
        if (!alive)
            return;
        // Zero stands for no timer. It is set before the refresh starts, so that the refresh does
        // not try to cancel a timer that has already fired.
        m_processingRefreshTimer = 0;
        if (target)
            startDetached(refresh(target.data()));
    });
}

void LibraryViewModel::cancelProcessingRefresh()
{
    if (m_processingRefreshTimer != 0)
        m_clock.cancel(m_processingRefreshTimer);
    m_processingRefreshTimer = 0;
}

void LibraryViewModel::reset(std::vector<Recording> recordings)
{
    m_recordings = std::move(recordings);
    m_trashedRecordings.clear();
    m_localRecoveryRecordingIDs.clear();
    m_permanentLocalFailureRecordingIDs.clear();
    m_isLoading = false;
    m_isRefreshing = false;
    m_error.reset();
    Q_EMIT stateChanged();
}

// Copies the five progress fields into the listed entries with the same id and leaves their other
// fields alone. A recording in neither list is not added.
void LibraryViewModel::followRecording(const Recording& recording)
{
    const auto standing = [](auto& each) {
        // std::tie yields references, so the same helper serves to compare two recordings and,
        // when assigned to, to write into the listed one.
        return std::tie(each.status, each.failureCode, each.failureMessage, each.durationSeconds, each.uploadedAt);
    };
    bool changed = false;
    for (std::vector<Recording>* list : { &m_recordings, &m_trashedRecordings }) {
        for (Recording& listed : *list) {
            if (listed.id != recording.id || standing(listed) == standing(recording))
                continue;
            standing(listed) = standing(recording);
            changed = true;
        }
    }
    if (changed)
        Q_EMIT stateChanged();
}

QString LibraryViewModel::bulkResultText(int processed, int sent, int failed)
{
    return untranslated("Processed %1 of %2 recordings. Failed: %3.").arg(processed).arg(sent).arg(failed);
}

// Names that differ by more than case go in the locale's order; names equal but for case, such as
// "Work" and "work", go by creation time, oldest first.
bool LibraryViewModel::folderPrecedes(const Folder& a, const Folder& b)
{
    const QString nameA = QString::fromStdString(a.name);
    const QString nameB = QString::fromStdString(b.name);
    if (nameA.compare(nameB, Qt::CaseInsensitive) != 0)
        return QString::localeAwareCompare(nameA.toCaseFolded(), nameB.toCaseFolded()) < 0;
    return a.createdAt < b.createdAt;
}

QCoro::Task<std::optional<Folder>> LibraryViewModel::createFolder(QString name, APIClient* client)
{
    auto alive = m_lifetime.alive();
    auto outcome = co_await captured(client->recordings().createFolder(name));
    if (!alive)
        co_return std::nullopt;
    if (outcome.failed()) {
        m_error = failureSentence(outcome.error(), UserFacingErrorContext::library);
        Q_EMIT stateChanged();
        co_return std::nullopt;
    }
    Folder folder = std::move(outcome).value();
    m_folders.push_back(folder);
    std::stable_sort(m_folders.begin(), m_folders.end(), folderPrecedes);
    Q_EMIT stateChanged();
    co_return folder;
}

QCoro::Task<bool> LibraryViewModel::deleteFolder(QString folderId, APIClient* client)
{
    auto alive = m_lifetime.alive();
    setError(std::nullopt);
    auto outcome = co_await captured(client->recordings().deleteFolder(folderId));
    if (!alive)
        co_return false;
    if (outcome.failed()) {
        setError(failureSentence(outcome.error(), UserFacingErrorContext::library));
        co_return false;
    }
    // The result speaks for the deletion alone: it stays true even if this reload fails. No member
    // is touched afterwards, so no lifetime check is needed.
    co_await refresh(client);
    co_return true;
}

void LibraryViewModel::setBulkCompleted(int completed)
{
    // A count arriving when no operation is shown is ignored.
    if (!m_bulkOperation)
        return;
    m_bulkOperation->completedCount = completed;
    Q_EMIT stateChanged();
}

// Sends the whole list in one request, so progress jumps from 0 to the processed count of the
// reply. The operation stays set until the reload has ended, and a failed request ends it without
// a reload.
QCoro::Task<void> LibraryViewModel::bulkOperationCall(
    LibraryBulkOperationKind kind, QStringList recordingIds, std::optional<QString> folderId, APIClient* client)
{
    if (recordingIds.isEmpty())
        co_return;
    auto alive = m_lifetime.alive();
    const int total = static_cast<int>(recordingIds.size());
    m_error.reset();
    m_bulkOperation = LibraryBulkOperation { kind, total, 0 };
    Q_EMIT stateChanged();

    // Moving to trash maps to delete_ here. Permanent deletion does not come this way; it has its
    // own method below.
    const BulkRecordingAction action = kind == LibraryBulkOperationKind::moving ? BulkRecordingAction::move
        : kind == LibraryBulkOperationKind::restoring                           ? BulkRecordingAction::restore
                                                                                : BulkRecordingAction::delete_;
    auto outcome
        = co_await captured(client->recordings().performBulkRecordingOperation(recordingIds, action, folderId));
    if (!alive)
        co_return;
    if (outcome.failed()) {
        m_error = failureSentence(outcome.error(), UserFacingErrorContext::library);
        m_bulkOperation.reset();
        Q_EMIT stateChanged();
        co_return;
    }
    const auto reply = std::move(outcome).value();
    setBulkCompleted(static_cast<int>(reply.processed));
    std::optional<QString> resultText;
    if (reply.failed >= 1)
        resultText = bulkResultText(static_cast<int>(reply.processed), total, static_cast<int>(reply.failed));
    co_await refresh(client);
    if (!alive)
        co_return;
    // Set after the reload because refresh clears the error when it starts. If 3 of 5 recordings
    // were processed and 2 failed, that text also replaces an error from the reload itself.
    if (resultText)
        m_error = resultText;
    m_bulkOperation.reset();
    Q_EMIT stateChanged();
}

QCoro::Task<void> LibraryViewModel::moveRecordings(
    QStringList recordingIds, std::optional<QString> folderId, APIClient* client)
{
    co_await bulkOperationCall(LibraryBulkOperationKind::moving, std::move(recordingIds), std::move(folderId), client);
}

QCoro::Task<void> LibraryViewModel::moveRecordingsToTrash(QStringList recordingIds, APIClient* client)
{
    co_await bulkOperationCall(LibraryBulkOperationKind::movingToTrash, std::move(recordingIds), std::nullopt, client);
}

QCoro::Task<void> LibraryViewModel::restoreRecordings(QStringList recordingIds, APIClient* client)
{
    co_await bulkOperationCall(LibraryBulkOperationKind::restoring, std::move(recordingIds), std::nullopt, client);
}

// Sends one request per recording, side by side, so progress counts up as they succeed. If the
// first of three succeeds and the second then fails, the count stays at 1 and the third is told to
// stop.
QCoro::Task<void> LibraryViewModel::deleteRecordingsPermanently(QStringList recordingIds, APIClient* client)
{
    if (recordingIds.isEmpty())
        co_return;
    auto alive = m_lifetime.alive();
    m_error.reset();
    m_bulkOperation = LibraryBulkOperation { LibraryBulkOperationKind::deletingPermanently,
        static_cast<int>(recordingIds.size()), 0 };
    Q_EMIT stateChanged();

    auto tally = std::make_shared<DeletionTally>();
    // A deletion can finish after this object is gone, so the callback holds it weakly.
    QPointer<LibraryViewModel> self(this);
    std::function<void(int)> onSuccess = [self](int count) {
        if (self)
            self->setBulkCompleted(count);
    };
    std::vector<QCoro::Task<void>> deletions;
    deletions.reserve(static_cast<std::size_t>(recordingIds.size()));
    for (const QString& id : recordingIds)
        deletions.push_back(deleteOne(client, id, tally, onSuccess));
    // Waits for all of them, also after a failure, so the reload below does not run beside a
    // deletion still in progress.
    for (auto& deletion : deletions)
        co_await std::move(deletion);
    if (!alive)
        co_return;

    std::optional<QString> sentence;
    if (tally->firstFailure)
        sentence = failureSentence(tally->firstFailure, UserFacingErrorContext::library);
    // Reloads after a failure too, since some recordings may already be deleted.
    co_await refresh(client);
    if (!alive)
        co_return;
    if (sentence)
        m_error = sentence;
    m_bulkOperation.reset();
    Q_EMIT stateChanged();
}

} // namespace vell

#include "moc_LibraryViewModel.cpp"
