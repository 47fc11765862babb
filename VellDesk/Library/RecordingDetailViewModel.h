#pragma once

#include "Backup/RecordingBackupManifest.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Library/DetailTranscriptState.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/Recording.h"
#include "Models/RecordingDetail.h"
#include "Platform/SummaryAudioPlaying.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

class APIClient;
class RecordingBackups;

// The state behind the recording detail page: the shown detail (with the
// local backup's transcript when the service has none yet), loading and
// error marks, the in-flight marks of the summary jobs and of summary-audio
// download and playback. Only the newest load applies its reply. Main thread
// only; every change emits `stateChanged`.
class RecordingDetailViewModel final : public QObject {
    Q_OBJECT

public:
    using FallbackSource = std::function<QCoro::Task<std::optional<RecordingDetail>>()>;

    // The local recovery is read from `backups`, which outlives the model.
    RecordingDetailViewModel(std::optional<RecordingDetail> initialDetail, SummaryAudioPlayerFactory playerFactory,
        Clock& clock, const RecordingBackups& backups, QObject* parent = nullptr);
    ~RecordingDetailViewModel() override;

    const std::optional<RecordingDetail>& recordingDetail() const { return m_recordingDetail; }
    void setRecordingDetail(std::optional<RecordingDetail> detail);
    // Counts the changes of what the transcript rows show (the recording, and
    // its segments' ids, speakers, people, texts and start times), so that a
    // page rebuilds its rows only when one of them changed.
    std::uint64_t transcriptGeneration() const { return m_transcriptGeneration; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& error() const { return m_error; }
    void setError(std::optional<QString> error);
    const std::optional<RecordingBackupManifest>& localRecoveryManifest() const { return m_localRecoveryManifest; }
    const std::optional<QString>& generatingSummaryRecordingId() const { return m_generatingSummaryRecordingId; }
    const std::optional<QString>& generatingSummaryAudioRecordingId() const
    {
        return m_generatingSummaryAudioRecordingId;
    }
    const std::optional<QString>& downloadingSummaryAudioRecordingId() const
    {
        return m_downloadingSummaryAudioRecordingId;
    }
    const std::optional<QString>& playingSummaryAudioRecordingId() const { return m_playingSummaryAudioRecordingId; }
    DetailTranscriptState backupSyncState() const;

    QCoro::Task<void> loadRecording(QString recordingId, APIClient* client, FallbackSource fallback, bool showLoading,
        CancellationToken cancel = {});
    QCoro::Task<void> pollWhileProcessing(
        QString recordingId, APIClient* client, FallbackSource fallback, CancellationToken cancel = {});
    QCoro::Task<void> generateSummary(QString recordingId, APIClient* client);
    QCoro::Task<void> createSummaryAudio(QString recordingId, APIClient* client);
    QCoro::Task<void> downloadAndPlaySummaryAudio(QString recordingId, APIClient* client);
    QCoro::Task<bool> deleteRecording(APIClient* client, bool permanently);
    QCoro::Task<bool> restoreRecording(APIClient* client);
    QCoro::Task<bool> moveToFolder(std::optional<QString> folderId, APIClient* client);
    QCoro::Task<bool> renameRecording(QString title, APIClient* client);
    // Throws when the player cannot be made or does not start.
    QCoro::Task<void> playSummaryAudio(QByteArray bytes, QString recordingId);
    void stopSummaryAudio(const QString& recordingId);

    static bool shouldPoll(const std::optional<RecordingDetail>& detail);
    static Clock::Duration pollInterval(const RecordingDetail& detail);
    static DetailTranscriptState backupSyncStateFor(const std::vector<Segment>& segments, RecordingStatus status,
        const std::optional<RecordingBackupManifest>& manifest);
    // The saved segments (or the manifest's transcript) as service segments.
    static std::vector<Segment> localTranscriptSegments(const QString& recordingId,
        const RecordingBackupManifest& manifest, const std::vector<LiveTranscriptSegment>& saved);

Q_SIGNALS:
    void stateChanged();
    // A detail the service has just sent, as a library row holds it: the
    // lists that show the recording take its status from here.
    void recordingFetched(const vell::Recording& recording);

private:
    // Publishes a fetched detail with its local recovery; with a generation,
    // only while that load is still the newest.
    QCoro::Task<void> applyLoadedDetail(RecordingDetail detail, std::optional<qint64> generation);
    // Fetches the detail again after a move or rename and applies it.
    QCoro::Task<bool> reloadAfterChange(QString recordingId, APIClient* client);
    QCoro::Task<void> followSummaryJob(QString recordingId, APIClient* client, bool audio);
    void setFailure(const std::exception_ptr& error);
    // Takes a new detail, counting a change of what the transcript rows show.
    void adoptDetail(std::optional<RecordingDetail> detail);

    Clock& m_clock;
    const RecordingBackups& m_backups;
    SummaryAudioPlayerFactory m_makePlayer;
    std::optional<RecordingDetail> m_recordingDetail;
    std::uint64_t m_transcriptGeneration = 0;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    std::optional<RecordingBackupManifest> m_localRecoveryManifest;
    std::optional<QString> m_generatingSummaryRecordingId;
    std::optional<QString> m_generatingSummaryAudioRecordingId;
    std::optional<QString> m_downloadingSummaryAudioRecordingId;
    std::optional<QString> m_playingSummaryAudioRecordingId;
    std::unique_ptr<SummaryAudioPlaying> m_player;
    QUuid m_playbackToken = QUuid::createUuid();
    Clock::TimerId m_playbackTimer = 0;
    qint64 m_loadGeneration = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
