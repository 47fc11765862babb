/*
 * Uploads locally kept recordings in passes until none is left to retry. requestSync() starts the
 * loop or, if it is running, wakes its back-off or notes that another pass is wanted.
 * runSyncLoop() has runSyncPass() mend and send the backups one after another, and sleeps between
 * passes with a growing delay. The state of a backup lives in its manifest in
 * RecordingBackupStore, while the members hold the loop's own flags. Coroutines that use members
 * after a wait check a lifetime token first, since the coordinator may be gone.
 */
#include "Backup/PendingRecordingSyncCoordinator.h"

#include "Audio/AudioCompressor.h"
#include "Audio/AudioFileProbe.h"
#include "Backup/BackupLog.h"
#include "Backup/PendingRecordingNotifier.h"
#include "Backup/RecordingBackupError.h"
#include "Backup/RecordingBackupStore.h"
#include "Client/APIClientCalls.h"
#include "Client/RecordingsClient.h"
#include "Client/RetryAfterHints.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Defaults.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/Translations.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Models/RecordingDetail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <coroutine>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

// Supplies tr() under the coordinator's translation context for the notices posted below.
struct PendingRecordingSyncCoordinatorTr {
    Q_DECLARE_TR_FUNCTIONS(PendingRecordingSyncCoordinator)
};

using State = RecordingBackupSyncState;

// The sentences a manifest stores for the user, English whatever the
// interface language.
const QString kNoManifestMessage = untranslated("Saved locally and waiting to sync.");
const QString kDeletedOnServerMessage = untranslated("This recording was deleted from the server.");
const QString kTooLargeMessage = untranslated("This recording is too large to upload.");
const QString kSignInMessage = untranslated("Please sign in again to sync this recording.");
const QString kRefusedAudioMessage = untranslated(
    "This recording's audio could not be read, so it was not uploaded. Its files are kept on this computer.");
const QString kServerFailedFallback
    = untranslated("We couldn't finish saving your recording right now. We'll keep trying in the background.");

// Resumes the coroutine at the next turn of the main loop, so a request
// returns before the loop it starts does any work.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The queued connection is what defers the work: a direct call on the same thread would
        // resume the loop inside requestSync().
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

// A failed listing counts as an empty one, so the callers need no error path of their own.
std::vector<RecordingBackup> listOrNone()
{
    try {
        return RecordingBackupStore::listBackups();
    } catch (const std::exception&) {
        return {};
    }
}

// listOrNone() on the thread pool: listing reads every manifest, which the
// main loop does not wait for.
QCoro::Task<std::vector<RecordingBackup>> listInBackground()
{
    auto [stream, continuation] = makeStream<std::vector<RecordingBackup>>();
    // The worker yields one list and ends the stream. The next() below takes that list, and a
    // stream that ends without one gives an empty list.
    QThreadPool::globalInstance()->start([continuation = std::move(continuation)] {
        continuation.yield(listOrNone());
        continuation.finish();
    });
    auto listed = co_await stream.next();
    co_return listed ? std::move(*listed) : std::vector<RecordingBackup>();
}

// Where the compressed copy of a backup stands before an upload.
enum class CopyCheck { usable, absent, refused };

// The copy is sent only as a plain file (never through a symbolic link)
// that decodes to its end. An empty one, which a full disk can leave, is
// removed. Reads the whole file: on a worker.
CopyCheck checkCompressedCopy(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // FIFO, which the file type check below then turns away.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    // A missing file simply means no copy has been made yet. Other failures, such as a symbolic
    // link at the path, count as refused.
    if (fd < 0)
        return errno == ENOENT ? CopyCheck::absent : CopyCheck::refused;
    struct stat info { };
    // Stays refused unless a check below says otherwise, which covers a directory, a failed fstat
    // and audio that does not decode.
    CopyCheck check = CopyCheck::refused;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        if (info.st_size == 0) {
            QFile::remove(path);
            // Counted as absent, so the caller compresses the original again.
            check = CopyCheck::absent;
        } else if (AudioFileProbe::decodesCompletely(QStringLiteral("/proc/self/fd/%1").arg(fd))) {
            // The probe reads the file this descriptor holds, whatever the path names meanwhile.
            check = CopyCheck::usable;
        }
    }
    ::close(fd);
    return check;
}

// A plain file, not a symbolic link.
bool isPlainFile(const QString& path)
{
    // lstat looks at the link itself, where stat would follow it and report the file it points to.
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Moves a refused copy out of the way, never over another, and keeps it.
void setAsideRefusedCopy(const QString& path)
{
    const QByteArray source = QFile::encodeName(path);
    // Tries .refused, then .refused.2, .refused.3 and so on. RENAME_NOREPLACE makes the check for
    // a taken name and the move one step, so a file that appears in between is not overwritten.
    for (int n = 1;; ++n) {
        const QString target = path + QStringLiteral(".refused") + (n == 1 ? QString() : QStringLiteral(".%1").arg(n));
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, QFile::encodeName(target).constData(), RENAME_NOREPLACE)
            == 0)
            return;
        // A taken name leads to the next number; another error would come back with any number, so
        // it ends the loop.
        if (errno != EEXIST)
            throw RecordingBackupError(RecordingBackupError::Kind::writeFailed, target, errno);
    }
}

// The manifest, with an absent, unreadable or undecodable one as none.
std::optional<RecordingBackupManifest> manifestOrNone(const QString& recordingId)
{
    try {
        return RecordingBackupStore::loadManifest(recordingId);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Runs a store operation whose failure the sync drops: the backup keeps its
// previous state and the next pass sees it.
template <class Operation> void ignoringFailure(Operation operation)
{
    try {
        operation();
    } catch (const std::exception&) {
    }
}

std::optional<QString> toQt(const std::optional<std::string>& text)
{
    // An absent text stays absent instead of turning into an empty one.
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

// What a failed step says: the recording's sentence, except that a lost
// connection is not the live recording's (the capture has long ended).
QString syncFailureSentence(const std::exception& error)
{
    const QString sentence = UserFacingErrorFormatter::messageForAnyError(error, UserFacingErrorContext::recording);
    // The formatter returns finished text without a category, so the lost connection is recognised
    // by comparing sentences.
    if (sentence == UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext::recording))
        return UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext::generic);
    return sentence;
}

} // namespace

PendingRecordingSyncCoordinator& PendingRecordingSyncCoordinator::shared()
{
    // Created at the first call and not deleted, so its destructor does not run at exit.
    static auto* coordinator = new PendingRecordingSyncCoordinator(
        Clock::system(), Defaults::standard(), PendingRecordingNotifier::shared());
    return *coordinator;
}

PendingRecordingSyncCoordinator::PendingRecordingSyncCoordinator(
    Clock& clock, Defaults& defaults, PendingRecordingNotifier& notifier, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_defaults(defaults)
    , m_notifier(notifier)
{
}

PendingRecordingSyncCoordinator::~PendingRecordingSyncCoordinator()
{
    // Wakes a back-off so its coroutine ends instead of waiting forever.
    if (m_retrySleep)
        m_retrySleep->cancel();
}

std::int64_t PendingRecordingSyncCoordinator::retryDelaySeconds(std::int64_t attempt)
{
    // Doubles from 5 seconds: attempts 1 to 6 give 5, 10, 20, 40, 80 and 160, and attempt 7 would
    // give 320 and is cut to 300. The clamp keeps the shift in range for attempts below 1 and for
    // very large ones.
    const std::int64_t exponent = std::clamp<std::int64_t>(attempt - 1, 0, 6);
    return std::min<std::int64_t>(5 * (std::int64_t(1) << exponent), 300);
}

std::int64_t PendingRecordingSyncCoordinator::wholeSeconds(double seconds)
{
    // Converting NaN, infinity or a number beyond the integer's range is undefined behaviour, so
    // such values become 0. Others round to the nearest second, with halves away from zero: 2.5
    // gives 3.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 9.0e15)
        return 0;
    return std::int64_t(std::round(seconds));
}

void PendingRecordingSyncCoordinator::requestSync(APIClient* apiClient)
{
    healOversizedBackupsOnce();
    if (m_syncing) {
        // Done before the back-off is weighed, because a backup it frees can be the new work that
        // mayWakeBackOff() looks for.
        reenableAfterSessionRefresh(apiClient);
        // Without a sleep to cancel, the loop is in a pass or about to begin one. The wish is
        // noted, and runSyncLoop() weighs it when the pass ends.
        if (!m_retrySleep) {
            m_retryImmediatelyAfterCurrentPass = true;
            return;
        }
        if (!mayWakeBackOff()) {
            qCInfo(loggers::sync(), "Keeping sync backoff delay after a failure (external trigger)");
            return;
        }
        qCInfo(loggers::sync(), "Waking sync backoff delay (external trigger)");
        // Cancelling ends the wait in sleepForRetry(), and the loop goes on to its next pass. The
        // attempt count is kept, so if that pass leaves work behind, the delay goes on growing.
        m_retrySleep->cancel();
        m_retrySleep.reset();
        return;
    }
    qCInfo(loggers::sync(), "Starting sync loop");
    // Set before the loop is launched; until finishSyncLoop() clears it, further requests take the
    // branch above and no second loop starts.
    m_syncing = true;
    reenableAfterSessionRefresh(apiClient);
    // Not awaited: the loop carries on by itself after this returns. The QPointer becomes null
    // when the client is destroyed, which the loop checks.
    runSyncLoop(QPointer<APIClient>(apiClient));
}

bool PendingRecordingSyncCoordinator::mayWakeBackOff() const
{
    // A wait the service asked for is not cut short by a request, not even for new work.
    if (m_backOffIsServerRequested)
        return false;
    // The pass left work without a failure, for example a recording the server is still
    // processing, so looking again early is fine.
    if (!m_backOffFollowsFailure)
        return true;
    // New work (a recording just saved, one that waited for a sign-in) goes
    // up without waiting for the failing ones' back-off.
    for (const RecordingBackup& backup : listOrNone()) {
        const std::optional<RecordingBackupManifest> manifest = manifestOrNone(backup.recordingId);
        if (manifest && manifest->syncState == State::localReady)
            return true;
    }
    return false;
}

void PendingRecordingSyncCoordinator::healOversizedBackupsOnce()
{
    const QString key = QLatin1String(healedOversizedBackupsKey);
    if (m_defaults.boolValue(key))
        return;
    // Stored before the reset, so later requests return early whether or not this run finds a
    // backup to reset.
    m_defaults.setValue(key, true);
    const std::vector<QString> reset = RecordingBackupStore::resetOversizedPermanentFailures();
    if (reset.empty())
        return;
    qCInfo(loggers::sync(), "Healed %ld oversized backup(s) for recompression", long(reset.size()));
    CrashReporting::addBreadcrumb(QStringLiteral("backup"),
        QStringLiteral("healed oversized backups for recompression"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("count"), qlonglong(reset.size()) } });
}

void PendingRecordingSyncCoordinator::reenableAfterSessionRefresh(APIClient* apiClient)
{
    // Without an access token there is no fresh session, so backups waiting for a sign-in stay as
    // they are.
    if (!apiClient || !apiClient->currentAccessToken() || apiClient->currentAccessToken()->isEmpty())
        return;
    for (const RecordingBackup& backup : listOrNone()) {
        const std::optional<RecordingBackupManifest> manifest = manifestOrNone(backup.recordingId);
        if (!manifest || manifest->syncState != State::authenticationRequired)
            continue;
        ignoringFailure([&] { RecordingBackupStore::clearAuthenticationRequired(backup.recordingId); });
        qCInfo(loggers::sync(), "Re-enabled sync for %s after session refresh", qUtf8Printable(backup.recordingId));
    }
}

QCoro::Task<void> PendingRecordingSyncCoordinator::runSyncLoop(QPointer<APIClient> apiClient)
{
    // Taken before the first suspension, while the object surely exists. After a wait it must be
    // checked before any member is used.
    const auto alive = m_lifetime.alive();
    NextTurn nextTurn;
    co_await nextTurn;
    if (!alive)
        co_return;
    std::int64_t attempt = 0;
    // The loop ends by itself when its client goes away.
    while (apiClient) {
        // Listed afresh in each round, since backups can come and go while the loop sleeps.
        const std::vector<RecordingBackup> backups = co_await listInBackground();
        if (!alive)
            co_return;
        if (backups.empty()) {
            qCInfo(loggers::sync(), "No pending backups, exiting sync loop");
            break;
        }
        qCInfo(loggers::sync(), "Sync pass attempt %ld, %ld pending backups", long(attempt), long(backups.size()));
        const std::int64_t remaining = co_await runSyncPass(apiClient);
        if (!alive)
            co_return;
        // Zero means nothing is left to retry, not that no backup exists: those being recorded,
        // failed for good or waiting for a sign-in are not counted.
        if (remaining == 0) {
            if (!m_retryImmediatelyAfterCurrentPass) {
                qCInfo(loggers::sync(), "All backups synced successfully");
                break;
            }
            qCInfo(loggers::sync(), "Retrying sync immediately after successful pass");
            // Cleared before going round again, so one request brings one more pass and not an
            // endless run of them.
            m_retryImmediatelyAfterCurrentPass = false;
            attempt = 0;
            continue;
        }
        attempt += 1;
        std::int64_t delay = retryDelaySeconds(attempt);
        m_passRetryAfterSeconds = RetryAfterHints::takeLongest();
        m_backOffFollowsFailure = m_passFailed;
        // The service's hint counts when it is longer than the computed delay: at attempt 2, with
        // 10 seconds computed, a hint of 60 makes the wait 60, while a hint of 5 changes nothing.
        m_backOffIsServerRequested = m_passRetryAfterSeconds > delay;
        if (m_backOffIsServerRequested) {
            delay = m_passRetryAfterSeconds;
            qCInfo(loggers::sync(), "Service asked to retry after %lds", long(delay));
        }
        // A request that came during the pass counts as one during the
        // back-off that follows it: it cuts neither a wait the service asked
        // for nor the back-off of a failure, unless new work waits.
        if (std::exchange(m_retryImmediatelyAfterCurrentPass, false)) {
            // The two back-off flags were set just above for the coming wait, so the answer is the
            // same as for a request made during it.
            if (mayWakeBackOff()) {
                qCInfo(loggers::sync(), "Resetting attempt counter (immediate retry requested)");
                // This path skips the sleep, so the flags that sleepForRetry() clears at its end
                // are cleared here.
                m_backOffFollowsFailure = false;
                m_backOffIsServerRequested = false;
                attempt = 0;
                continue;
            }
            qCInfo(loggers::sync(), "Keeping sync backoff delay after a failure (external trigger)");
        }
        qCInfo(loggers::sync(), "Sync pass done, %ld remaining. Retrying in %lds (attempt %ld)", long(remaining),
            long(delay), long(attempt));
        CrashReporting::addBreadcrumb(QStringLiteral("sync"), QStringLiteral("sync retry backoff"),
            CrashReporting::Level::info,
            CrashReporting::Extras { { QStringLiteral("attempt"), qlonglong(attempt) },
                { QStringLiteral("remaining"), qlonglong(remaining) },
                { QStringLiteral("delaySeconds"), qlonglong(delay) } });
        co_await sleepForRetry(delay);
        if (!alive)
            co_return;
    }
    // Reached when nothing is left to retry or the client is gone. The early returns above skip it
    // because there are no members left to reset.
    finishSyncLoop();
}

QCoro::Task<std::int64_t> PendingRecordingSyncCoordinator::runSyncPass(QPointer<APIClient> apiClient)
{
    const auto alive = m_lifetime.alive();
    // Describes this pass alone. It is set again by a failed status, a failed step or a recording
    // that could not be mended, and the loop reads it to decide whether a request may cut the
    // back-off.
    m_passFailed = false;
    RetryAfterHints::takeLongest(); // what came before the pass is not its answer
    std::int64_t remaining = 0;
    const std::vector<RecordingBackup> backups = co_await listInBackground();
    if (!alive)
        co_return 0;
    for (const RecordingBackup& backup : backups) {
        std::optional<RecordingBackupManifest> manifest;
        try {
            // Loaded directly and not through manifestOrNone(), because here a failure has to
            // start the recovery.
            manifest = RecordingBackupStore::loadManifest(backup.recordingId);
        } catch (const std::exception&) {
            recoverFromUnreadableManifest(backup.recordingId);
            // If there is still no readable manifest, the backup goes on to syncBackup(), which
            // can send audio without one.
            manifest = manifestOrNone(backup.recordingId);
        }
        // In capture but not by this process: cut off by a crash, or by a
        // save that failed when the capture ended.
        if (manifest && manifest->syncState == State::localRecording
            && !RecordingBackupStore::isRecordingInThisProcess(backup.recordingId)) {
            recoverInterruptedRecording(backup.recordingId);
            // Read again because the recovery changes the stored state, and the checks below must
            // see the result.
            manifest = manifestOrNone(backup.recordingId);
            if (manifest && manifest->syncState == State::localRecording) {
                // Not mended yet (no room on the disk): tried again after the back-off.
                m_passFailed = true;
                remaining += 1;
                continue;
            }
        }
        if (manifest) {
            switch (manifest->syncState) {
            case State::localRecording:
                qCInfo(loggers::sync(), "Skipping in-progress recording backup %s", qUtf8Printable(backup.recordingId));
                // Left out of the remaining count, so a recording in progress does not keep the
                // loop running.
                continue;
            case State::permanentFailure:
            case State::authenticationRequired:
            case State::remoteReady:
                // Another try after a delay does not help these states. If they were counted as
                // remaining, the loop would go on backing off for them without end.
                continue;
            // States that another attempt can move on. uploading is among them, so a backup left
            // in that state is not stranded.
            case State::localReady:
            case State::uploading:
            case State::serverProcessing:
            case State::retryableFailure:
                break;
            }
        }
        // The client went away during an earlier upload. The pass ends with its count so far, and
        // the loop ends on its own check of the client.
        if (!apiClient)
            break;
        const bool synced = co_await syncBackup(backup, apiClient);
        if (!alive)
            co_return 0;
        if (!synced)
            remaining += 1;
    }
    co_return remaining;
}

QCoro::Task<void> PendingRecordingSyncCoordinator::sleepForRetry(std::int64_t seconds)
{
    const auto alive = m_lifetime.alive();
    m_retrySleep.emplace();
    // Held as a local because requestSync() may empty the optional while this coroutine is still
    // suspended.
    const CancellationToken token = m_retrySleep->token();
    const Clock::Duration delay = std::chrono::seconds(seconds);
    try {
        co_await sleepFor(delay, token, m_clock);
    } catch (const CancelledError&) {
        // Cut short by a request, or by the coordinator going away.
    }
    if (!alive)
        co_return;
    // Emptied before the next pass, so a request made during it is noted for later and not taken
    // for one that wakes a back-off. The flags go too, as they describe this wait alone.
    m_retrySleep.reset();
    m_backOffFollowsFailure = false;
    m_backOffIsServerRequested = false;
}

void PendingRecordingSyncCoordinator::finishSyncLoop()
{
    // Lets the next requestSync() start a new loop; the resets below keep an old wish or back-off
    // from reaching it.
    m_syncing = false;
    m_retryImmediatelyAfterCurrentPass = false;
    if (m_retrySleep) {
        m_retrySleep->cancel();
        m_retrySleep.reset();
    }
    qCInfo(loggers::sync(), "Sync loop ended");
}

void PendingRecordingSyncCoordinator::recoverInterruptedRecording(const QString& recordingId)
{
    using Outcome = RecordingBackupStore::Recovery::Outcome;
    std::optional<RecordingBackupStore::Recovery> recovery;
    try {
        recovery = RecordingBackupStore::recoverInterruptedRecording(recordingId);
    } catch (const std::exception& error) {
        // Left as it was, for the next start to try again.
        qCCritical(loggers::sync(), "Could not recover interrupted recording %s: %s", qUtf8Printable(recordingId),
            qUtf8Printable(describeException(error)));
        return;
    }
    if (!recovery)
        return;
    qCInfo(loggers::sync(), "Recovered interrupted recording %s: %.1f s of audio", qUtf8Printable(recordingId),
        recovery->durationSeconds);
    CrashReporting::addBreadcrumb(QStringLiteral("backup"), QStringLiteral("interrupted recording recovered"),
        CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), recordingId },
            { QStringLiteral("audioBytes"), qlonglong(recovery->audioBytes) } });
    // The notice promises an upload, so it is posted when audio was kept and not for other
    // outcomes.
    if (recovery->outcome != Outcome::audioKept)
        return;
    m_notifier.postRecoveryNotice(PendingRecordingSyncCoordinatorTr::tr(
        "A recording interrupted when VellDesk closed unexpectedly was recovered. It will be uploaded and processed."));
}

void PendingRecordingSyncCoordinator::recoverFromUnreadableManifest(const QString& recordingId)
{
    using Outcome = RecordingBackupStore::Recovery::Outcome;
    std::optional<RecordingBackupStore::Recovery> recovery;
    try {
        recovery = RecordingBackupStore::recoverFromUnreadableManifest(recordingId);
    } catch (const std::exception& error) {
        qCCritical(loggers::sync(), "Could not recover recording %s with an unreadable manifest: %s",
            qUtf8Printable(recordingId), qUtf8Printable(describeException(error)));
        return;
    }
    if (!recovery)
        return;
    qCWarning(loggers::sync(), "Recovered recording %s from an unreadable manifest: %.1f s of audio",
        qUtf8Printable(recordingId), recovery->durationSeconds);
    CrashReporting::addBreadcrumb(QStringLiteral("backup"), QStringLiteral("unreadable manifest recovered"),
        CrashReporting::Level::warning,
        CrashReporting::Extras { { QStringLiteral("recordingId"), recordingId },
            { QStringLiteral("audioBytes"), qlonglong(recovery->audioBytes) } });
    // Once: the backup has a readable manifest from now on.
    if (recovery->outcome != Outcome::audioKept)
        return;
    m_notifier.postRecoveryNotice(PendingRecordingSyncCoordinatorTr::tr(
        "A recording whose saved details could not be read was recovered. It will be uploaded and processed."));
}

// Chooses one of three requests: ask for the status of a recording the server is processing,
// upload the audio, or send the transcript alone. Returns true when the backup is finished and
// removed. Failures are recorded and give false, so one bad backup does not stop the pass.
QCoro::Task<bool> PendingRecordingSyncCoordinator::syncBackup(RecordingBackup backup, QPointer<APIClient> apiClient)
{
    const auto alive = m_lifetime.alive();
    const QString recordingId = backup.recordingId;
    try {
        std::optional<RecordingBackupManifest> manifest;
        try {
            // Text that does not decode is handled just below; another failure, such as one while
            // reading the file, goes to the outer handler.
            manifest = RecordingBackupStore::loadManifest(recordingId);
        } catch (const json::DecodeError&) {
            // Kept beside the backup, never replaced; the audio still goes
            // up as a backup without a manifest.
            RecordingBackupStore::setAsideCorruptManifest(recordingId);
            qCWarning(loggers::sync(), "Manifest of recording %s does not decode; syncing without it",
                qUtf8Printable(recordingId));
        }
        // The file must exist and the manifest, if one was read, must say it has audio. Without a
        // manifest the file alone decides.
        const bool hasAudio = QFileInfo::exists(backup.audioFileURL) && (!manifest || manifest->hasAudioFile);
        // Recorded before the request goes out, so an attempt that fails is recorded as well.
        RecordingBackupStore::recordSyncAttempt(recordingId);

        std::optional<RecordingDetail> reply;
        if (manifest && manifest->isServerProcessing()) {
            qCInfo(loggers::sync(), "Polling server processing status for recording %s", qUtf8Printable(recordingId));
            reply = co_await apiClient->recordings().getRecording(recordingId);
        } else if (hasAudio) {
            const std::int64_t duration = manifest ? wholeSeconds(manifest->durationSeconds) : 0;
            const QString file = co_await compressedAudioForUpload(backup);
            // runSyncPass() checked the client just before this call, but compressing takes time,
            // and by now the coordinator or the client may be gone.
            if (!alive || !apiClient)
                co_return false;
            qCInfo(loggers::sync(), "Uploading audio for recording %s", qUtf8Printable(recordingId));
            std::optional<qint64> clientDuration;
            // Zero stands for an unknown length here and is left out of the request.
            if (duration > 0)
                clientDuration = duration;
            reply = co_await apiClient->recordings().uploadRecordingAudio(recordingId, file, clientDuration);
        } else if (!manifest) {
            qCCritical(loggers::sync(), "No manifest for recording %s, skipping", qUtf8Printable(recordingId));
            // With neither audio nor manifest there is nothing to send. The false returned below
            // leaves the backup among the remaining ones.
            ignoringFailure([&] { RecordingBackupStore::recordSaveFailure(recordingId, kNoManifestMessage); });
            co_return false;
        } else {
            qCInfo(loggers::sync(), "Syncing transcript for recording %s", qUtf8Printable(recordingId));
            const std::vector<LiveTranscriptSegment> segments = segmentsForTranscriptUpload(recordingId, manifest);
            const std::int64_t duration = wholeSeconds(manifest->durationSeconds);
            reply = co_await apiClient->recordings().saveTranscript(recordingId, segments, duration);
        }
        if (!alive)
            co_return false;
        // Called inside the try, so a store failure while applying the reply is recorded like a
        // failed request.
        co_return handleReply(recordingId, *reply);
    } catch (...) {
        if (!alive)
            co_return false;
        recordStepFailure(recordingId, std::current_exception());
    }
    co_return false;
}

// Turns the service's status into the backup's next state. At ready the local copy is removed and
// the result is true; the other statuses keep the copy and return false, so the pass counts it as
// remaining.
bool PendingRecordingSyncCoordinator::handleReply(const QString& recordingId, const RecordingDetail& reply)
{
    // Has to live as long as `id`, which points into its bytes.
    const QByteArray utf8 = recordingId.toUtf8();
    const char* id = utf8.constData();
    switch (reply.status) {
    case RecordingStatus::failed: {
        qCCritical(loggers::sync(), "Server returned failed status for recording %s", id);
        const QString message
            = UserFacingErrorFormatter::serverMessageOrFallback(toQt(reply.failureMessage), kServerFailedFallback);
        m_passFailed = true;
        RecordingBackupStore::markRetryableFailure(recordingId, message, toQt(reply.failureCode));
        return false;
    }
    case RecordingStatus::pendingUpload:
    case RecordingStatus::uploading:
    case RecordingStatus::processing:
        qCInfo(loggers::sync(), "Server accepted recording %s with status %s", id,
            json::enumToString(reply.status).data());
        // After pendingUpload the state stays as it is, so the audio can be sent again; marking it
        // as processing would turn the next attempt into a status query.
        if (reply.status != RecordingStatus::pendingUpload)
            RecordingBackupStore::markServerProcessing(recordingId, std::nullopt);
        return false;
    case RecordingStatus::ready:
        break;
    }
    // Removed before the signal goes out, so listeners that refresh no longer find the backup. If
    // the removal throws, no success is announced.
    RecordingBackupStore::removeBackup(recordingId);
    qCInfo(loggers::sync(), "Recording %s synced successfully", id);
    CrashReporting::addBreadcrumb(QStringLiteral("backup"), QStringLiteral("pending recording synced"),
        CrashReporting::Level::info, CrashReporting::Extras { { QStringLiteral("recordingId"), recordingId } });
    m_notifier.postSyncDidFinish(recordingId);
    return true;
}

// Rethrows the failure to sort it by type. Status 404, status 413 and refused audio end as
// permanent failures, a rejected session waits for a sign-in, and the rest record a sentence
// without either mark. Store errors met on the way are dropped.
void PendingRecordingSyncCoordinator::recordStepFailure(const QString& recordingId, const std::exception_ptr& failure)
{
    const QByteArray id = recordingId.toUtf8();
    const auto record = [&](const QString& message) {
        ignoringFailure([&] { RecordingBackupStore::recordSaveFailure(recordingId, message); });
    };
    m_passFailed = true;
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        qCCritical(loggers::sync(), "Sync failed for %s with API error", id.constData());
        const bool isHttp = error.kind() == APIError::Kind::httpError;
        if (isHttp && error.statusCode() == 404) {
            // The message is written first and the state after it, here and in the branches like
            // it, so the mark is the last word.
            record(kDeletedOnServerMessage);
            ignoringFailure([&] { RecordingBackupStore::markPermanentFailure(recordingId); });
            qCCritical(loggers::sync(), "Marked %s as permanent failure (deleted on server)", id.constData());
        } else if (isHttp && error.statusCode() == 413) {
            record(kTooLargeMessage);
            ignoringFailure([&] { RecordingBackupStore::markPermanentFailure(recordingId); });
            qCCritical(loggers::sync(), "Marked %s as permanent failure (too large)", id.constData());
        } else if (error.kind() == APIError::Kind::unauthorized) {
            record(kSignInMessage);
            ignoringFailure([&] { RecordingBackupStore::markAuthenticationRequired(recordingId); });
            qCCritical(loggers::sync(), "Marked %s as authentication-required", id.constData());
        } else {
            record(syncFailureSentence(error));
        }
    } catch (const RecordingBackupError& error) {
        qCCritical(loggers::sync(), "Sync failed for %s", id.constData());
        if (error.kind() != RecordingBackupError::Kind::audioRefused) {
            record(syncFailureSentence(error));
            return;
        }
        // Sending it again cannot help: kept, and left alone until the user acts.
        record(kRefusedAudioMessage);
        ignoringFailure([&] { RecordingBackupStore::markPermanentFailure(recordingId); });
        qCCritical(loggers::sync(), "Marked %s as permanent failure (audio refused)", id.constData());
    } catch (const std::exception& error) {
        qCCritical(loggers::sync(), "Sync failed for %s", id.constData());
        record(syncFailureSentence(error));
    } catch (...) {
        qCCritical(loggers::sync(), "Sync failed for %s", id.constData());
        // What was thrown is not a std::exception and has no text to read, so the formatter gets
        // an empty exception pointer.
        record(UserFacingErrorFormatter::message(std::exception_ptr(), UserFacingErrorContext::recording));
    }
}

// Returns the path of a compressed copy fit to send. One left by an earlier attempt is used again
// if it still decodes to its end; otherwise the original is compressed to the same path.
QCoro::Task<QString> PendingRecordingSyncCoordinator::compressedAudioForUpload(RecordingBackup backup)
{
    const QString target = backup.compressedAudioFileURL();
    auto [checked, continuation] = makeStream<CopyCheck>();
    QThreadPool::globalInstance()->start([continuation = std::move(continuation), target] {
        continuation.yield(checkCompressedCopy(target));
        continuation.finish();
    });
    // A stream that ends without a value matches neither test below, so it leads to a new
    // compression, just as an absent copy does.
    const std::optional<CopyCheck> check = co_await checked.next();
    if (check == CopyCheck::usable)
        co_return target;
    if (check == CopyCheck::refused) {
        qCWarning(loggers::sync(), "Set aside the compressed audio of %s: not a plain file of readable audio",
            qUtf8Printable(backup.recordingId));
        // Moved away before compressing, so the new copy does not meet the refused one at the same
        // path.
        setAsideRefusedCopy(target);
    }
    const QString source = backup.audioFileURL;
    // The original is held to the same rule as the copy: a symbolic link, a directory or a missing
    // file is refused, and recordStepFailure() turns that into a permanent failure.
    if (!isPlainFile(source)) {
        qCCritical(
            loggers::sync(), "The audio of %s is not a plain file; not uploaded", qUtf8Printable(backup.recordingId));
        throw RecordingBackupError(RecordingBackupError::Kind::audioRefused, source);
    }
    const AudioCompressor::CompressedAudio compressed
        = co_await AudioCompressor::compressInBackground(source, target, uploadBitRate);
    qCInfo(loggers::sync(), "Compressed audio for %s: %lld bytes", qUtf8Printable(backup.recordingId),
        static_cast<long long>(compressed.byteCount));
    CrashReporting::addBreadcrumb(QStringLiteral("audio"), QStringLiteral("compressed recording for upload"),
        CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), backup.recordingId },
            { QStringLiteral("bytes"), qlonglong(compressed.byteCount) } });
    co_return target;
}

// Prefers the stored segments and otherwise makes one final segment from the manifest's
// transcript. With no text in either the list is empty, and syncBackup() still sends it.
std::vector<LiveTranscriptSegment> PendingRecordingSyncCoordinator::segmentsForTranscriptUpload(
    const QString& recordingId, const std::optional<RecordingBackupManifest>& manifest)
{
    RecordingBackupStore::baseDirectory();
    std::vector<LiveTranscriptSegment> segments = RecordingBackupStore::loadSegments(recordingId);
    if (!segments.empty())
        return segments;
    if (!manifest || !manifest->transcript)
        return {};
    const QString text = QString::fromStdString(*manifest->transcript).trimmed();
    if (text.isEmpty())
        return {};
    LiveTranscriptSegment segment;
    segment.text = text.toStdString();
    segment.isFinal = true;
    segment.startMs = 0;
    // Lasts at least one second, so an unknown length does not give a segment that ends where it
    // starts: 0 becomes 1000 ms, and 12.4 seconds become 12000 ms.
    segment.endMs = 1000 * std::max<std::int64_t>(1, wholeSeconds(manifest->durationSeconds));
    segment.confidence = 1.0;
    return { segment };
}

} // namespace vell
