/*
 * Turns a backup manifest into JSON text and back, and tells which upload states the sync still
 * works on. Both directions pass through StoredManifest, which adds to the plain manifest the keys
 * that exist only on disk: the optional stored state and the older flags. Decoding settles these
 * into the single `syncState` and drops the extras, so callers never see which form a file had.
 * Encoding goes the other way and puts the state where the field table looks for it.
 */
#include "Backup/RecordingBackupManifest.h"

#include "Backup/BackupJsonCoding.h"

#include <tuple>
#include <utility>

namespace vell {

namespace {

using Date = BackupJsonCoding::WholeSecondDate;
using State = RecordingBackupSyncState;

// The manifest as it sits on disk: `syncState` may be missing, in which case
// the older form's four flags say where the upload stands. Writing fills
// `storedSyncState` and leaves the flags empty, so they are never written.
struct StoredManifest : RecordingBackupManifest {
    // Kept apart from the inherited `syncState`, whose default is localReady: only an empty
    // optional can show that the key was missing and the flags must be asked.
    std::optional<State> storedSyncState;
    std::optional<bool> legacyIsPermanentFailure;
    std::optional<bool> legacyRequiresAuthentication;
    std::optional<bool> legacyIsReadyForSync;
    std::optional<bool> legacyIsServerProcessing;

    // Lists no entry for the inherited `syncState`; the "syncState" key is bound to
    // `storedSyncState`, so decode and encode must each carry the value across.
    static auto jsonFields()
    {
        using M = RecordingBackupManifest;
        using S = StoredManifest;
        return std::tuple {
            json::required("recordingId", &M::recordingId),
            json::optional("title", &M::title),
            json::required("recordingType", &M::recordingType),
            json::required("createdAt", &M::createdAt).with<Date>(),
            json::required("durationSeconds", &M::durationSeconds),
            json::required("segmentCount", &M::segmentCount),
            json::optional("transcript", &M::transcript),
            json::optional("lastErrorMessage", &M::lastErrorMessage),
            json::required("updatedAt", &M::updatedAt).with<Date>(),
            json::withDefault("hasAudioFile", &M::hasAudioFile),
            json::optional("syncState", &S::storedSyncState),
            json::optional("serverJobId", &M::serverJobId),
            json::optional("lastSyncAttemptAt", &M::lastSyncAttemptAt).with<Date>(),
            json::withDefault("syncAttemptCount", &M::syncAttemptCount),
            json::optional("lastFailureCode", &M::lastFailureCode),
            json::optional("isPermanentFailure", &S::legacyIsPermanentFailure),
            json::optional("requiresAuthentication", &S::legacyRequiresAuthentication),
            json::optional("isReadyForSync", &S::legacyIsReadyForSync),
            json::optional("isServerProcessing", &S::legacyIsServerProcessing),
        };
    }

    // The older form's rule: the first flag that holds decides.
    State stateFromLegacyFlags() const
    {
        // With isPermanentFailure and isServerProcessing both true the result is permanentFailure,
        // because this test comes first. A missing flag counts as false here.
        if (legacyIsPermanentFailure.value_or(false))
            return State::permanentFailure;
        if (legacyRequiresAuthentication.value_or(false))
            return State::authenticationRequired;
        if (legacyIsServerProcessing.value_or(false))
            return State::serverProcessing;
        // An empty optional does not equal false, so only a flag stored as false gives
        // localRecording; a missing one falls through to localReady.
        if (legacyIsReadyForSync == false)
            return State::localRecording;
        return State::localReady;
    }
};

} // namespace

bool RecordingBackupManifest::isReadyForSync() const
{
    // Without a default label, a compiler that checks enum switches can point here when a state is
    // added; an unlisted state would count as not ready.
    switch (syncState) {
    case State::localReady:
    case State::uploading:
    case State::serverProcessing:
    case State::retryableFailure:
        return true;
    case State::localRecording:
    case State::remoteReady:
    case State::permanentFailure:
    case State::authenticationRequired:
        break;
    }
    return false;
}

RecordingBackupManifest RecordingBackupManifest::placeholder(std::string recordingId, Timestamp now)
{
    RecordingBackupManifest manifest;
    manifest.recordingId = std::move(recordingId);
    manifest.recordingType = "note";
    manifest.createdAt = now;
    manifest.updatedAt = now;
    return manifest;
}

RecordingBackupManifest RecordingBackupManifest::decode(std::string_view text)
{
    StoredManifest stored = json::decode<StoredManifest>(text);
    // Moves only the base part out; the disk-only members stay in `stored`, untouched and still
    // readable on the next line.
    RecordingBackupManifest manifest = std::move(static_cast<RecordingBackupManifest&>(stored));
    // A stored state wins even when old flags stand beside it.
    manifest.syncState = stored.storedSyncState ? *stored.storedSyncState : stored.stateFromLegacyFlags();
    return manifest;
}

QByteArray RecordingBackupManifest::encode(const RecordingBackupManifest& manifest)
{
    StoredManifest stored;
    static_cast<RecordingBackupManifest&>(stored) = manifest;
    // Without this the key would be left out, and the next decode, finding no flags either, would
    // read any state as localReady.
    stored.storedSyncState = manifest.syncState;
    return BackupJsonCoding::sortedCompact(json::toJson(stored));
}

} // namespace vell
