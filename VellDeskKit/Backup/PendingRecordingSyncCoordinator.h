#pragma once

#include "Backup/RecordingBackup.h"
#include "Backup/RecordingBackupManifest.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/LiveTranscriptSegment.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace vell {

class APIClient;
class Defaults;
class PendingRecordingNotifier;
struct RecordingDetail;

// Carries the recording backups to the service. A request starts a loop of
// passes over every backup, each giving every eligible backup one step
// (ask about a recording in processing, upload its audio compressed to AAC,
// or send the transcript of a backup without audio); while some have not
// reached the service the loop backs off (5, 10, 20 ... 300 s) before the
// next pass, or for as long as the service's Retry-After asked when that is
// longer. A request during a back-off ends it only when the back-off follows
// no failed step, or when a backup waits for its first step and the service
// asked for no wait: a failing upload is never sent again sooner than its
// back-off. A request during a pass makes one more pass follow at once when
// the pass succeeded, and otherwise counts as a request during the back-off
// that follows it.
//
// Each pass also recovers recordings left in capture that this process does
// not record into (a previous process ended, or a save failed as a capture
// ended) and recordings whose manifest cannot be read: their audio is made
// whole and they are uploaded like any other, with a notice to the user.
//
// Lives on the main thread; its loop and sleeps are coroutines on the
// injected clock, and compression runs on a worker.
class PendingRecordingSyncCoordinator final : public QObject {
    Q_OBJECT
public:
    static constexpr auto healedOversizedBackupsKey = "vell.healedOversizedBackups.v1";
    static constexpr int uploadBitRate = 48000;

    // The process's coordinator, on the system clock and the standard
    // defaults; never released.
    static PendingRecordingSyncCoordinator& shared();

    PendingRecordingSyncCoordinator(
        Clock& clock, Defaults& defaults, PendingRecordingNotifier& notifier, QObject* parent = nullptr);
    ~PendingRecordingSyncCoordinator() override;

    // Decides and returns at once; never fails. A loop syncs with the client
    // of the request that started it.
    void requestSync(APIClient* apiClient);

    // Once per installation: too-large failures with audio go back to the
    // queue, to be compressed and tried again.
    void healOversizedBackupsOnce();
    // When the client holds an access token, backups that waited for a
    // sign-in go back to the queue.
    void reenableAfterSessionRefresh(APIClient* apiClient);

    // One step for one backup; true only when the service has the recording
    // and its backup was removed. Never throws: failures are recorded in
    // the backup's manifest.
    QCoro::Task<bool> syncBackup(RecordingBackup backup, QPointer<APIClient> apiClient);

    // The "recording.m4a" to upload: a finished copy from an earlier step is
    // reused; otherwise the WAV is compressed on a worker. The compressor
    // moves a copy into place only once complete, so a copy left by a
    // failed compression is never taken for a finished one.
    QCoro::Task<QString> compressedAudioForUpload(RecordingBackup backup);
    // What to send for a backup without audio: its segments, else one
    // segment of the manifest's transcript, else nothing.
    static std::vector<LiveTranscriptSegment> segmentsForTranscriptUpload(
        const QString& recordingId, const std::optional<RecordingBackupManifest>& manifest);

    // min(5 × 2^min(attempt − 1, 6), 300): the back-off before the next pass.
    static std::int64_t retryDelaySeconds(std::int64_t attempt);
    // Seconds to the nearest whole second, halves away from zero; 0 for a
    // value that is not finite.
    static std::int64_t wholeSeconds(double seconds);

    // The failure handling of a step: the failure sorted (deleted on the
    // service, too large, sign-in needed, or retryable) and recorded in the
    // backup's manifest with its sentence for the user.
    void recordStepFailure(const QString& recordingId, const std::exception_ptr& failure);

    bool isSyncing() const { return m_syncing; }
    bool isWaitingForRetry() const { return m_retrySleep.has_value(); }

private:
    QCoro::Task<void> runSyncLoop(QPointer<APIClient> apiClient);
    QCoro::Task<std::int64_t> runSyncPass(QPointer<APIClient> apiClient);
    QCoro::Task<void> sleepForRetry(std::int64_t seconds);
    void finishSyncLoop();
    void recoverInterruptedRecording(const QString& recordingId);
    void recoverFromUnreadableManifest(const QString& recordingId);
    bool handleReply(const QString& recordingId, const RecordingDetail& reply);
    // Whether a request may cut the running back-off short.
    bool mayWakeBackOff() const;

    Clock& m_clock;
    Defaults& m_defaults;
    PendingRecordingNotifier& m_notifier;
    bool m_syncing = false;
    // Set while the loop backs off; cancelling it ends the sleep.
    std::optional<CancellationSource> m_retrySleep;
    bool m_retryImmediatelyAfterCurrentPass = false;
    // What the steps of the current pass met: a failure, and the longest
    // Retry-After of the service (0 for none).
    bool m_passFailed = false;
    std::int64_t m_passRetryAfterSeconds = 0;
    // What the running back-off follows.
    bool m_backOffFollowsFailure = false;
    bool m_backOffIsServerRequested = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
