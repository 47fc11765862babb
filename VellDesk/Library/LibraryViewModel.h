#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Library/LibraryBulkOperation.h"
#include "Models/Folder.h"
#include "Models/Recording.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vell {

class APIClient;
class RecordingBackups;
struct RecordingBackupManifest;

// The main window's copy of the user's library: active and trashed
// recordings and folders as the service last reported them, the ids of
// recordings whose local backup has not reached the service (or failed for
// good), the bulk operation in progress, two loading flags and the sentence
// of the last failure. Lives on the main thread; every change is announced by
// `stateChanged`.
class LibraryViewModel final : public QObject {
    Q_OBJECT

public:
    // Reads every local backup manifest keyed by recording id; throws when one
    // cannot be read. Runs on a worker thread.
    using ManifestLoader = std::function<std::map<QString, RecordingBackupManifest>()>;
    // Wakes the backup sync with the client.
    using SyncWaker = std::function<void(APIClient*)>;

    static constexpr std::chrono::seconds kProcessingRefreshDelay { 4 };
    static constexpr std::chrono::seconds kFailedRefreshRetryDelay { 6 };
    static constexpr int kPageLimit = 100;

    // Over the application's recording backups.
    LibraryViewModel(Clock& clock, RecordingBackups& backups, QObject* parent = nullptr);
    LibraryViewModel(Clock& clock, ManifestLoader loadManifests, SyncWaker wakeSync, QObject* parent = nullptr);
    ~LibraryViewModel() override;

    const std::vector<Recording>& recordings() const { return m_recordings; }
    const std::vector<Recording>& trashedRecordings() const { return m_trashedRecordings; }
    const std::vector<Folder>& folders() const { return m_folders; }
    const QSet<QString>& localRecoveryRecordingIDs() const { return m_localRecoveryRecordingIDs; }
    const QSet<QString>& permanentLocalFailureRecordingIDs() const { return m_permanentLocalFailureRecordingIDs; }
    const std::optional<LibraryBulkOperation>& bulkOperation() const { return m_bulkOperation; }
    bool isLoading() const { return m_isLoading; }
    bool isRefreshing() const { return m_isRefreshing; }
    const std::optional<QString>& error() const { return m_error; }
    // The host clears the message after a while.
    void setError(std::optional<QString> error);
    qint64 loadGeneration() const { return m_loadGeneration; }
    bool hasPendingProcessingRefresh() const { return m_processingRefreshTimer != 0; }

    // The recordings of one list that pass the type and folder filters, in
    // list order. A recording without a folder never passes a folder filter.
    std::vector<Recording> filteredRecordings(
        std::optional<RecordingType> type, std::optional<QString> folderId, bool trashed) const;

    // Reloads the three lists and the local backup marks; never throws.
    QCoro::Task<void> refresh(APIClient* client);
    void reset(std::vector<Recording> recordings);
    // A recording as the service has sent it since the last refresh (its
    // page's fetch): its row takes where it stands (status, failure,
    // duration); a recording not listed changes nothing.
    void followRecording(const Recording& recording);

    // Folders and bulk operations; none throws, failures end in `error`.
    QCoro::Task<std::optional<Folder>> createFolder(QString name, APIClient* client);
    QCoro::Task<bool> deleteFolder(QString folderId, APIClient* client);
    QCoro::Task<void> moveRecordings(QStringList recordingIds, std::optional<QString> folderId, APIClient* client);
    QCoro::Task<void> moveRecordingsToTrash(QStringList recordingIds, APIClient* client);
    QCoro::Task<void> restoreRecordings(QStringList recordingIds, APIClient* client);
    QCoro::Task<void> deleteRecordingsPermanently(QStringList recordingIds, APIClient* client);

    // The result text of a partly failed bulk operation (English only).
    static QString bulkResultText(int processed, int sent, int failed);
    // The order of folders after a local creation.
    static bool folderPrecedes(const Folder& a, const Folder& b);
    // The manifest keys that go into each of the two id sets.
    static QSet<QString> localRecoveryIds(const std::map<QString, RecordingBackupManifest>& manifests);
    static QSet<QString> permanentFailureIds(const std::map<QString, RecordingBackupManifest>& manifests);

Q_SIGNALS:
    void stateChanged();

private:
    bool hasContent() const;
    bool listsUnfinishedRecording() const;
    void scheduleProcessingRefresh(Clock::Duration delay, APIClient* client);
    void cancelProcessingRefresh();
    QCoro::Task<void> bulkOperationCall(
        LibraryBulkOperationKind kind, QStringList recordingIds, std::optional<QString> folderId, APIClient* client);
    void setBulkCompleted(int completed);

    Clock& m_clock;
    ManifestLoader m_loadManifests;
    SyncWaker m_wakeSync;

    std::vector<Recording> m_recordings;
    std::vector<Recording> m_trashedRecordings;
    std::vector<Folder> m_folders;
    QSet<QString> m_localRecoveryRecordingIDs;
    QSet<QString> m_permanentLocalFailureRecordingIDs;
    std::optional<LibraryBulkOperation> m_bulkOperation;
    bool m_isLoading = false;
    bool m_isRefreshing = false;
    std::optional<QString> m_error;
    qint64 m_loadGeneration = 0;
    Clock::TimerId m_processingRefreshTimer = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
