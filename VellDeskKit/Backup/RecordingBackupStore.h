#pragma once

#include "Backup/RecordingBackup.h"
#include "Backup/RecordingBackupManifest.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/RecordingType.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vell {

// The one component that touches the recording backups: one folder per
// recording id under "<data folder>/VellDesk/PendingTranscripts", holding
// "manifest.json", "segments.json" (only with segments), "recording.wav"
// (from capture start, unless discarded) and, once the sync has compressed
// the audio, "recording.m4a".
//
// Every operation is synchronous and reads what it needs from disk, so a
// backup survives a crash at any point: folders are 0700, files 0600, and
// the manifest and segments are replaced atomically. Removal never follows a
// symbolic link. Callers keep to the main thread, so two read-modify-writes
// of one manifest never interleave.
//
// Failures are RecordingBackupError, or json::DecodeError for a file that
// does not decode; a manifest that does not decode is never replaced. Every
// operation that takes an id refuses one that is not a single path
// component before touching anything.
class RecordingBackupStore final {
public:
    static constexpr auto kFolderName = "PendingTranscripts";
    static constexpr auto kManifestFileName = "manifest.json";
    static constexpr auto kSegmentsFileName = "segments.json";
    static constexpr auto kAudioFileName = "recording.wav";
    static constexpr auto kCorruptManifestFileName = "manifest.json.corrupt";
    // A manifest holds a recording's details and transcript: a few hundred
    // kilobytes for a recording of many hours. A larger one, and a segments
    // file past its own limit, is refused unread (readFailed, EFBIG).
    static constexpr qint64 kMaxManifestBytes = 8 * 1024 * 1024;
    static constexpr qint64 kMaxSegmentsBytes = 64 * 1024 * 1024;

    RecordingBackupStore() = delete;

    // Paths. The base folder is not created here.
    static QString baseDirectory();
    static RecordingBackup backup(const QString& recordingId);
    // The backup when its folder exists; the marks and removeBackup do
    // nothing without one.
    static std::optional<RecordingBackup> existingBackup(const QString& recordingId);
    static QString audioFileURL(const QString& recordingId);

    // Recording start: the folder (and any missing parents), then the
    // manifest in localRecording with `hasAudioFile` set. From
    // ensureManifest until its save, the id counts as recorded into by this
    // process (isRecordingInThisProcess).
    static void prepareBackupDirectory(const QString& recordingId);
    // `type`, when given, is written at once, so that a recording cut off
    // before its save keeps its type.
    static void ensureManifest(const QString& recordingId, std::optional<RecordingType> type = std::nullopt);

    // Recording stop: the manifest (keeping createdAt, the audio flag, the
    // sync progress, and serverProcessing), then the segments, or no
    // segments file when there are none.
    static RecordingBackup save(const QString& recordingId, const std::optional<QString>& title, RecordingType type,
        const std::optional<QString>& transcript, double durationSeconds,
        const std::vector<LiveTranscriptSegment>& segments);
    // Deletes "recording.wav" and says so in the manifest, if there is one.
    static void discardAudioFile(const QString& recordingId);

    // Every recording folder, the most recently updated manifest first;
    // folders without a readable manifest last. Plain files, symbolic links
    // and hidden entries are not listed. Reads each manifest once.
    static std::vector<RecordingBackup> listBackups();
    // The manifests by folder name; one that does not decode fails the call.
    static std::map<QString, RecordingBackupManifest> loadAll();
    static std::optional<RecordingBackupManifest> loadManifest(const QString& recordingId);
    static std::vector<LiveTranscriptSegment> loadSegments(const QString& recordingId);

    static void removeBackup(const QString& recordingId);
    static void removeAll();

    // Sync-state marks. Each does nothing without the recording's folder.
    // Those that record a failure start from the placeholder manifest when
    // the folder has none.
    static void recordSyncAttempt(const QString& recordingId);
    static std::optional<RecordingBackup> recordSaveFailure(const QString& recordingId, const QString& message);
    static void markRetryableFailure(
        const QString& recordingId, const QString& message, const std::optional<QString>& failureCode);
    static void markServerProcessing(const QString& recordingId, const std::optional<QString>& serverJobId);
    static void markAuthenticationRequired(const QString& recordingId);
    static void markPermanentFailure(const QString& recordingId);
    static void clearAuthenticationRequired(const QString& recordingId);
    static void resetOversizedFailure(const QString& recordingId);
    // Every permanent failure with audio whose message says it was too large
    // to upload, back to localReady; the ids reset, in list order.
    static std::vector<QString> resetOversizedPermanentFailures();

    // Whether this process called ensureManifest for the id and has not
    // saved or removed it since.
    static bool isRecordingInThisProcess(const QString& recordingId);

    // A backup left in localRecording by a process that ended during
    // capture, made ready for the sync: the WAV header is mended from the
    // samples on disk and the duration taken from them; audio under the
    // upload minimum is discarded, as the recorder does at stop.
    struct Recovery {
        enum class Outcome { audioKept, audioDiscarded, noAudio };
        Outcome outcome = Outcome::noAudio;
        double durationSeconds = 0;
        std::int64_t audioBytes = 0;
    };
    // None when there is nothing to recover: no folder or manifest, another
    // state, or an id this process records into. Throws the store's errors,
    // and AudioFileError for a WAV file that cannot be mended (the backup is
    // then left as it was).
    // A save that failed (a full disk) is kept in memory and tried again
    // here first, so the transcript still goes with the audio once there is
    // room; it then answers none, as the save itself would have.
    static std::optional<Recovery> recoverInterruptedRecording(const QString& recordingId);

    // For a backup whose manifest cannot be read or decoded: the manifest is
    // set aside as by setAsideCorruptManifest and the backup recovered like
    // one cut off by a crash, from what its folder holds. None when the
    // manifest reads after all, or for an id this process records into.
    static std::optional<Recovery> recoverFromUnreadableManifest(const QString& recordingId);

    // Moves a manifest that does not decode aside, as "manifest.json.corrupt"
    // (or "manifest.json.corrupt.N" when that is taken: one never replaces
    // another), and returns where it went. It goes with its folder.
    static QString setAsideCorruptManifest(const QString& recordingId);

private:
    static RecordingBackup saveNow(const QString& recordingId, const std::optional<QString>& title, RecordingType type,
        const std::optional<QString>& transcript, double durationSeconds,
        const std::vector<LiveTranscriptSegment>& segments);
    // Mends the audio of a backup left in capture and marks it ready.
    static Recovery recoverFromFolder(const RecordingBackup& found, RecordingBackupManifest manifest);
};

} // namespace vell
