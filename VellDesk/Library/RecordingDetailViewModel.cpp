/*
 * Holds the state behind one recording's page: its detail, its local backup, the error text and
 * the marks of summary and audio work under way, with changes announced through stateChanged. A
 * load takes a detail from the fallback source or the service, joins it with the backup read on a
 * worker, stores it and sends recordingFetched. Polling repeats quiet loads while the detail shows
 * unfinished work, and a started summary job is followed by that same polling. A coroutine may
 * resume after this object is gone, so the lifetime guard is checked before members are touched
 * again, and a load generation makes a superseded load drop its result.
 */
#include "Library/RecordingDetailViewModel.h"

#include "Client/RecordingsClient.h"
#include "Core/RecordingBackups.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Error.h"
#include "Library/LibraryFailure.h"
#include "Platform/SummaryAudioPlaybackError.h"

#include <QCoroFuture>
#include <QtConcurrentRun>
#include <cmath>

namespace vell {

namespace {

// Any other status string, an unknown one included, counts as finished and so does not keep
// polling going.
bool isActiveJob(const std::string& status)
{
    return status == "queued" || status == "running";
}

// The mark may name another recording by the time a job ends; clearing it then would hide work
// that is still running. An empty mark matches nothing.
void clearIfHolding(std::optional<QString>& mark, const QString& recordingId)
{
    if (mark == recordingId)
        mark.reset();
}

bool shows(const std::optional<RecordingDetail>& detail, const QString& recordingId)
{
    return detail && QString::fromStdString(detail->id) == recordingId;
}

// What the worker hands back. The failure travels as a value so that the main loop can turn it
// into a sentence; it can accompany a manifest when only the segments could not be read.
struct LocalRecovery {
    std::optional<RecordingBackupManifest> manifest;
    std::vector<Segment> segments;
    std::exception_ptr failure;
};

} // namespace

RecordingDetailViewModel::RecordingDetailViewModel(std::optional<RecordingDetail> initialDetail,
    SummaryAudioPlayerFactory playerFactory, Clock& clock, const RecordingBackups& backups, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_backups(backups)
    , m_makePlayer(std::move(playerFactory))
    , m_recordingDetail(std::move(initialDetail))
{
}

namespace {

// Whether the two details show the same transcript rows.
bool sameTranscriptRows(const std::optional<RecordingDetail>& a, const std::optional<RecordingDetail>& b)
{
    // Two absent details count as equal; one absent and one present do not.
    if (!a || !b)
        return !a && !b;
    if (a->id != b->id || a->segments.size() != b->segments.size())
        return false;
    for (std::size_t i = 0; i < a->segments.size(); ++i) {
        const Segment& x = a->segments[i];
        const Segment& y = b->segments[i];
        // A change only in endMs or confidence is not seen here, so it does not advance the
        // transcript generation. A field that starts to matter to the rows has to be added to this
        // comparison.
        if (x.id != y.id || x.speaker != y.speaker || x.rawLabel != y.rawLabel || x.personId != y.personId
            || x.displayName != y.displayName || x.autoAssigned != y.autoAssigned
            || x.matchConfidence != y.matchConfidence || x.content != y.content || x.startMs != y.startMs)
            return false;
    }
    return true;
}

} // namespace

// Every replacement of the whole detail after construction goes through here, so the transcript
// generation moves when the rows differ and stays put when a poll brings the same transcript. The
// comparison has to come before the move, while the old rows still exist. No signal is sent;
// callers emit stateChanged.
void RecordingDetailViewModel::adoptDetail(std::optional<RecordingDetail> detail)
{
    if (!sameTranscriptRows(m_recordingDetail, detail))
        ++m_transcriptGeneration;
    m_recordingDetail = std::move(detail);
}

RecordingDetailViewModel::~RecordingDetailViewModel()
{
    if (m_playbackTimer != 0)
        m_clock.cancel(m_playbackTimer);
}

void RecordingDetailViewModel::setRecordingDetail(std::optional<RecordingDetail> detail)
{
    adoptDetail(std::move(detail));
    Q_EMIT stateChanged();
}

void RecordingDetailViewModel::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    Q_EMIT stateChanged();
}

void RecordingDetailViewModel::setFailure(const std::exception_ptr& error)
{
    setError(failureSentence(error, UserFacingErrorContext::library));
}

bool RecordingDetailViewModel::shouldPoll(const std::optional<RecordingDetail>& detail)
{
    if (!detail)
        return false;
    // An active job keeps polling going even when the recording itself is finished, because its
    // result arrives only with a later detail.
    if (detail->summaryGeneration && isActiveJob(detail->summaryGeneration->status))
        return true;
    if (detail->summaryAudio && isActiveJob(detail->summaryAudio->status))
        return true;
    return detail->status == RecordingStatus::pendingUpload || detail->status == RecordingStatus::uploading
        || detail->status == RecordingStatus::processing;
}

// Gives 4 s only to a recording in processing with no active job. Processing with a queued summary
// is polled every 2 s, as are the upload states.
Clock::Duration RecordingDetailViewModel::pollInterval(const RecordingDetail& detail)
{
    using namespace std::chrono_literals;
    const bool job = (detail.summaryGeneration && isActiveJob(detail.summaryGeneration->status))
        || (detail.summaryAudio && isActiveJob(detail.summaryAudio->status));
    if (!job && detail.status == RecordingStatus::processing)
        return 4s;
    return 2s;
}

// Order decides: segments win over everything, then a missing manifest, then a failed status, then
// a synced backup. For example, no segments, a processing status and a remoteReady manifest give
// processing; the same with a manifest not yet remoteReady gives localBackup.
DetailTranscriptState RecordingDetailViewModel::backupSyncStateFor(const std::vector<Segment>& segments,
    RecordingStatus status, const std::optional<RecordingBackupManifest>& manifest)
{
    if (!segments.empty())
        return DetailTranscriptState::available;
    const bool unfinished = status == RecordingStatus::pendingUpload || status == RecordingStatus::uploading
        || status == RecordingStatus::processing;
    if (!manifest)
        return unfinished ? DetailTranscriptState::processing : DetailTranscriptState::empty;
    if (status == RecordingStatus::failed)
        return DetailTranscriptState::empty;
    if (manifest->syncState == RecordingBackupSyncState::remoteReady)
        return unfinished ? DetailTranscriptState::processing : DetailTranscriptState::empty;
    return DetailTranscriptState::localBackup;
}

DetailTranscriptState RecordingDetailViewModel::backupSyncState() const
{
    if (!m_recordingDetail)
        return DetailTranscriptState::empty;
    // The stored segments may themselves come from the backup, and then the state is available.
    // localBackup is therefore left for a backup that yielded no transcript text.
    return backupSyncStateFor(m_recordingDetail->segments, m_recordingDetail->status, m_localRecoveryManifest);
}

// Builds rows from the saved live segments, and falls back to the manifest's whole transcript as a
// single row only when no live segment has text. Blank text in both gives an empty list.
std::vector<Segment> RecordingDetailViewModel::localTranscriptSegments(const QString& recordingId,
    const RecordingBackupManifest& manifest, const std::vector<LiveTranscriptSegment>& saved)
{
    const std::string id = recordingId.toStdString();
    std::vector<Segment> segments;
    for (std::size_t position = 0; position < saved.size(); ++position) {
        const LiveTranscriptSegment& source = saved[position];
        const QString text = QString::fromStdString(source.text).trimmed();
        if (text.isEmpty())
            continue;
        Segment segment;
        // The id uses the position in the saved list, not in the result: if the second of three is
        // blank, the rows end in -local-0 and -local-2. The same saved list thus gives the same
        // ids on each load, and the rows compare as unchanged.
        segment.id = id + "-local-" + std::to_string(position);
        segment.speaker = source.speaker;
        segment.rawLabel = source.speaker;
        segment.content = text.toStdString();
        segment.startMs = source.startMs;
        segment.endMs = source.endMs;
        segment.confidence = source.confidence;
        segments.push_back(std::move(segment));
    }
    if (!segments.empty() || !manifest.transcript)
        return segments;
    const QString transcript = QString::fromStdString(*manifest.transcript).trimmed();
    if (transcript.isEmpty())
        return segments;
    // Whole seconds, halves away from zero, at least one; a duration that is
    // not finite counts as one second.
    double seconds = std::isfinite(manifest.durationSeconds) ? std::round(manifest.durationSeconds) : 1.0;
    // For example, 2.5 s rounds to 3 and ends at 3000 ms, while 0.2 s rounds to 0 and is raised to
    // 1000 ms. The upper bound keeps the cast and the multiplication by 1000 within 64 bits.
    seconds = std::clamp(seconds, 1.0, 1e12);
    Segment whole;
    whole.id = id + "-local-transcript";
    whole.content = transcript.toStdString();
    whole.startMs = 0;
    whole.endMs = static_cast<std::int64_t>(seconds) * 1000;
    whole.confidence = 1.0;
    segments.push_back(std::move(whole));
    return segments;
}

// Joins a fetched detail with the local backup and stores both. A given generation must still be
// the current one after the disk read; without one the detail is applied regardless of other
// loads.
QCoro::Task<void> RecordingDetailViewModel::applyLoadedDetail(RecordingDetail detail, std::optional<qint64> generation)
{
    auto alive = m_lifetime.alive();
    // The backup is read on a worker; the main loop never waits on the disk.
    const RecordingBackups* backups = &m_backups;
    const QString id = QString::fromStdString(detail.id);
    const bool needsSegments = detail.segments.empty();
    // The lambda captures the backups pointer and plain values but not this object, so the worker
    // can finish after the view model is gone. The backups must outlive it.
    QFuture<LocalRecovery> reading = QtConcurrent::run([backups, id, needsSegments] {
        LocalRecovery recovery;
        try {
            recovery.manifest = backups->loadManifest(id);
        } catch (...) {
            recovery.failure = std::current_exception();
            return recovery;
        }
        // Saved segments are read only when the service sent none, so the service's transcript is
        // never replaced by the local one.
        if (!recovery.manifest || !needsSegments)
            return recovery;
        try {
            recovery.segments = localTranscriptSegments(id, *recovery.manifest, backups->loadSegments(id));
        } catch (...) {
            recovery.failure = std::current_exception();
        }
        return recovery;
    });
    LocalRecovery recovery = co_await reading;
    if (!alive || (generation && *generation != m_loadGeneration))
        co_return;
    Recording fetched;
    // Copied before local segments are put in and the detail is moved away, so listeners get the
    // fields as they were received.
    static_cast<RecordingCommonFields&>(fetched) = detail;
    if (!recovery.segments.empty())
        detail.segments = std::move(recovery.segments);
    adoptDetail(std::move(detail));
    m_localRecoveryManifest = std::move(recovery.manifest);
    // A backup that cannot be read does not reject the detail: it is stored and the error appears
    // beside it.
    if (recovery.failure)
        m_error = failureSentence(recovery.failure, UserFacingErrorContext::library);
    Q_EMIT stateChanged();
    // A slot on stateChanged may have destroyed this object, hence the second check between the
    // two signals.
    if (alive)
        Q_EMIT recordingFetched(fetched);
}

QCoro::Task<void> RecordingDetailViewModel::loadRecording(
    QString recordingId, APIClient* client, FallbackSource fallback, bool showLoading, CancellationToken cancel)
{
    auto alive = m_lifetime.alive();
    // Each load takes the next number. If load 5 is still waiting when load 6 starts, 5 finds 6 on
    // its return and leaves without touching the detail or the error.
    const qint64 generation = ++m_loadGeneration;
    // Another recording's detail and manifest are dropped at once so they do not show during the
    // load. The same recording's detail stays visible while it is refreshed.
    if (m_recordingDetail && QString::fromStdString(m_recordingDetail->id) != recordingId) {
        adoptDetail(std::nullopt);
        m_localRecoveryManifest.reset();
    }
    if (showLoading)
        m_isLoading = true;
    m_error.reset();
    Q_EMIT stateChanged();

    std::optional<RecordingDetail> reply;
    std::exception_ptr failure;
    // A failing fallback source is not reported; the service is asked instead, and only its
    // failure reaches the user.
    if (fallback) {
        auto fromSource = co_await captured(fallback());
        if (!alive)
            co_return;
        if (!fromSource.failed())
            reply = std::move(fromSource).value();
    }
    if (!reply) {
        auto fetched = co_await captured(client->recordings().getRecording(recordingId));
        if (!alive)
            co_return;
        if (fetched.failed())
            failure = fetched.error();
        else
            reply = std::move(fetched).value();
    }
    // The token is not passed to the request, so cancelling does not stop it; the reply is
    // discarded here.
    if (cancel.isCancelled() || generation != m_loadGeneration)
        co_return;
    if (reply)
        co_await applyLoadedDetail(std::move(*reply), generation);
    else
        m_error = failureSentence(failure, UserFacingErrorContext::library);
    if (!alive)
        co_return;
    // Applying the detail waited on the disk, and a newer load may have begun meanwhile; the
    // loading flag then belongs to that one.
    if (showLoading && generation == m_loadGeneration)
        m_isLoading = false;
    Q_EMIT stateChanged();
}

QCoro::Task<void> RecordingDetailViewModel::pollWhileProcessing(
    QString recordingId, APIClient* client, FallbackSource fallback, CancellationToken cancel)
{
    auto alive = m_lifetime.alive();
    // The guard comes first because the object may have gone during the last reload. The check on
    // the shown recording ends the loop when the page moves on, and makes it valid to dereference
    // the detail below. A failed reload keeps the old detail, so polling goes on.
    while (alive && !cancel.isCancelled() && shows(m_recordingDetail, recordingId) && shouldPoll(m_recordingDetail)) {
        auto slept = co_await captured(sleepFor(pollInterval(*m_recordingDetail), cancel, m_clock));
        if (!alive || slept.failed() || cancel.isCancelled())
            co_return;
        co_await loadRecording(recordingId, client, fallback, false, cancel);
    }
}

// Starts a summary or summary-audio job and keeps its mark set until polling ends, so the mark
// covers the wait for the result as well as the request.
QCoro::Task<void> RecordingDetailViewModel::followSummaryJob(QString recordingId, APIClient* client, bool audio)
{
    auto alive = m_lifetime.alive();
    auto& mark = audio ? m_generatingSummaryAudioRecordingId : m_generatingSummaryRecordingId;
    mark = recordingId;
    Q_EMIT stateChanged();
    bool started = false;
    if (audio) {
        auto outcome = co_await captured(client->recordings().generateSummaryAudio(recordingId));
        if (!alive)
            co_return;
        if (outcome.failed()) {
            setFailure(outcome.error());
        } else {
            started = true;
            // The page may have changed recordings during the request. Storing the returned job
            // also lets polling see it as active straight away, without a reload first.
            if (shows(m_recordingDetail, recordingId))
                m_recordingDetail->summaryAudio = std::move(outcome).value();
        }
    } else {
        auto outcome = co_await captured(client->recordings().startSummaryGeneration(recordingId));
        if (!alive)
            co_return;
        if (outcome.failed()) {
            setFailure(outcome.error());
        } else {
            started = true;
            if (shows(m_recordingDetail, recordingId))
                m_recordingDetail->summaryGeneration = std::move(outcome).value();
        }
    }
    if (started) {
        Q_EMIT stateChanged();
        // With no fallback source, each poll asks the service.
        FallbackSource noFallback;
        co_await pollWhileProcessing(recordingId, client, noFallback);
        if (!alive)
            co_return;
    }
    clearIfHolding(audio ? m_generatingSummaryAudioRecordingId : m_generatingSummaryRecordingId, recordingId);
    Q_EMIT stateChanged();
}

QCoro::Task<void> RecordingDetailViewModel::generateSummary(QString recordingId, APIClient* client)
{
    co_await followSummaryJob(std::move(recordingId), client, false);
}

QCoro::Task<void> RecordingDetailViewModel::createSummaryAudio(QString recordingId, APIClient* client)
{
    co_await followSummaryJob(std::move(recordingId), client, true);
}

QCoro::Task<void> RecordingDetailViewModel::downloadAndPlaySummaryAudio(QString recordingId, APIClient* client)
{
    // A second call for the recording that is playing acts as a stop.
    if (m_playingSummaryAudioRecordingId == recordingId) {
        stopSummaryAudio(recordingId);
        co_return;
    }
    auto alive = m_lifetime.alive();
    m_downloadingSummaryAudioRecordingId = recordingId;
    Q_EMIT stateChanged();
    auto outcome = co_await captured(client->recordings().downloadSummaryAudio(recordingId));
    if (!alive)
        co_return;
    if (outcome.failed()) {
        setFailure(outcome.error());
    } else if (shows(m_recordingDetail, recordingId)) {
        // The audio is dropped without an error when another recording is shown by now. The
        // download mark stays set until the player has started or failed.
        auto played = co_await captured(playSummaryAudio(std::move(outcome).value(), recordingId));
        if (!alive)
            co_return;
        if (played.failed())
            setFailure(played.error());
    }
    clearIfHolding(m_downloadingSummaryAudioRecordingId, recordingId);
    Q_EMIT stateChanged();
}

// Failures are thrown for the caller to capture and show. The previous player is stopped only once
// the new one plays, so a failed start leaves it running.
QCoro::Task<void> RecordingDetailViewModel::playSummaryAudio(QByteArray bytes, QString recordingId)
{
    if (!m_makePlayer)
        throw SummaryAudioPlaybackError();
    auto alive = m_lifetime.alive();
    std::unique_ptr<SummaryAudioPlaying> player = co_await m_makePlayer(std::move(bytes));
    if (!alive)
        co_return;
    if (!player)
        throw SummaryAudioPlaybackError();
    player->prepareToPlay();
    if (!player->play())
        throw SummaryAudioPlaybackError();
    if (m_player)
        m_player->stop();
    m_player = std::move(player);
    m_playingSummaryAudioRecordingId = recordingId;
    const QUuid token = QUuid::createUuid();
    m_playbackToken = token;
    const double length = std::max(0.0, m_player->duration());
    // Playback is taken as over a quarter second after its length: 12 s waits 12.25 s. A zero,
    // negative or non-finite length waits 1 s.
    const Clock::Duration wait = length > 0 && std::isfinite(length)
        ? std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::min(length, 1e6) + 0.25))
        : Clock::Duration(std::chrono::seconds(1));
    if (m_playbackTimer != 0)
        m_clock.cancel(m_playbackTimer);
    m_playbackTimer = m_clock.scheduleAfter(wait, [this, alive, token] {
        if (!alive)
            return;
        // Zeroed before the token check so that a timer that has fired is not cancelled later. A
        // different token means this playback was stopped or replaced, and its state must be left
        // alone.
        m_playbackTimer = 0;
        if (m_playbackToken != token)
            return;
        m_playingSummaryAudioRecordingId.reset();
        m_player.reset();
        Q_EMIT stateChanged();
    });
    Q_EMIT stateChanged();
}

void RecordingDetailViewModel::stopSummaryAudio(const QString& recordingId)
{
    if (m_playingSummaryAudioRecordingId != recordingId)
        return;
    // A new token turns the timer still scheduled into a no-op, so it need not be cancelled here.
    m_playbackToken = QUuid::createUuid();
    if (m_player)
        m_player->stop();
    m_player.reset();
    m_playingSummaryAudioRecordingId.reset();
    Q_EMIT stateChanged();
}

// Returns true once the service has accepted the deletion; the stored detail is left as it is, and
// the caller decides what to show next. A failure sets the error and returns false.
QCoro::Task<bool> RecordingDetailViewModel::deleteRecording(APIClient* client, bool permanently)
{
    if (!m_recordingDetail)
        co_return false;
    auto alive = m_lifetime.alive();
    auto outcome = co_await captured(
        client->recordings().deleteRecording(QString::fromStdString(m_recordingDetail->id), permanently));
    if (!alive)
        co_return false;
    if (outcome.failed()) {
        setFailure(outcome.error());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> RecordingDetailViewModel::restoreRecording(APIClient* client)
{
    if (!m_recordingDetail)
        co_return false;
    auto alive = m_lifetime.alive();
    auto outcome
        = co_await captured(client->recordings().restoreRecording(QString::fromStdString(m_recordingDetail->id)));
    if (!alive)
        co_return false;
    if (outcome.failed()) {
        setFailure(outcome.error());
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> RecordingDetailViewModel::moveToFolder(std::optional<QString> folderId, APIClient* client)
{
    if (!m_recordingDetail)
        co_return false;
    auto alive = m_lifetime.alive();
    // The id is copied before the wait, since the stored detail can change during it and the
    // reload must concern the recording that was moved.
    const QString id = QString::fromStdString(m_recordingDetail->id);
    auto moved = co_await captured(client->recordings().moveRecording(id, folderId));
    if (!alive)
        co_return false;
    if (moved.failed()) {
        setFailure(moved.error());
        co_return false;
    }
    co_return co_await reloadAfterChange(id, client);
}

// Fetches the recording again after a change, so the page shows what the service now holds. A
// failed fetch gives false even though the change itself went through.
QCoro::Task<bool> RecordingDetailViewModel::reloadAfterChange(QString recordingId, APIClient* client)
{
    auto alive = m_lifetime.alive();
    auto fetched = co_await captured(client->recordings().getRecording(recordingId));
    if (!alive)
        co_return false;
    if (fetched.failed()) {
        setFailure(fetched.error());
        co_return false;
    }
    co_await applyLoadedDetail(std::move(fetched).value(), std::nullopt);
    co_return true;
}

QCoro::Task<bool> RecordingDetailViewModel::renameRecording(QString title, APIClient* client)
{
    const QString trimmed = title.trimmed();
    // A blank title is refused without a request or an error. "  Standup " is sent as "Standup".
    if (!m_recordingDetail || trimmed.isEmpty())
        co_return false;
    auto alive = m_lifetime.alive();
    const QString id = QString::fromStdString(m_recordingDetail->id);
    auto updated = co_await captured(client->recordings().updateRecording(id, trimmed, std::nullopt));
    if (!alive)
        co_return false;
    if (updated.failed()) {
        setFailure(updated.error());
        co_return false;
    }
    co_return co_await reloadAfterChange(id, client);
}

} // namespace vell

#include "moc_RecordingDetailViewModel.cpp"
