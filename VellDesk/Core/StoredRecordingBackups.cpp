/*
 * Implements the recording-backup interface on top of RecordingBackupStore's static functions and
 * keeps no state of its own. Most methods pass their arguments straight on, and whatever the store
 * throws reaches their caller. The pending count is worked out here from the listed backups and
 * their manifests, and it catches the store's exceptions itself.
 */
#include "Core/StoredRecordingBackups.h"

#include "Backup/RecordingBackupStore.h"
#include "Core/ShellLog.h"

namespace vell {

int StoredRecordingBackups::pendingCount() const
{
    std::vector<RecordingBackup> backups;
    try {
        backups = RecordingBackupStore::listBackups();
    } catch (...) {
        qCWarning(shelllog::lifecycle, "[Backups] Could not list the pending recording backups");
        return 0;
    }
    // Of three backups, one marked remoteReady, one without a manifest and one whose manifest
    // throws, the count is 2.
    int pending = 0;
    for (const RecordingBackup& backup : backups) {
        std::optional<RecordingBackupManifest> manifest;
        try {
            manifest = RecordingBackupStore::loadManifest(backup.recordingId);
        } catch (...) {
            // The try block sits inside the loop, so one unreadable manifest counts its own folder
            // and the remaining folders are still examined.
            ++pending;
            continue;
        }
        // An empty optional makes this false, so a backup without a manifest counts as pending.
        const bool onService = manifest
            && (manifest->syncState == RecordingBackupSyncState::serverProcessing
                || manifest->syncState == RecordingBackupSyncState::remoteReady);
        if (!onService)
            ++pending;
    }
    return pending;
}

void StoredRecordingBackups::removeAll()
{
    RecordingBackupStore::removeAll();
}

std::map<QString, RecordingBackupManifest> StoredRecordingBackups::loadAll() const
{
    return RecordingBackupStore::loadAll();
}

std::optional<RecordingBackupManifest> StoredRecordingBackups::loadManifest(const QString& recordingId) const
{
    return RecordingBackupStore::loadManifest(recordingId);
}

std::vector<LiveTranscriptSegment> StoredRecordingBackups::loadSegments(const QString& recordingId) const
{
    return RecordingBackupStore::loadSegments(recordingId);
}

QString StoredRecordingBackups::prepareAudioFile(const QString& recordingId)
{
    // The directory is prepared before the path is handed out, so the caller can create the audio
    // file there.
    RecordingBackupStore::prepareBackupDirectory(recordingId);
    return RecordingBackupStore::audioFileURL(recordingId);
}

void StoredRecordingBackups::ensureManifest(const QString& recordingId, RecordingType type)
{
    RecordingBackupStore::ensureManifest(recordingId, type);
}

void StoredRecordingBackups::save(const QString& recordingId, const std::optional<QString>& title, RecordingType type,
    const std::optional<QString>& transcript, double durationSeconds,
    const std::vector<LiveTranscriptSegment>& segments)
{
    RecordingBackupStore::save(recordingId, title, type, transcript, durationSeconds, segments);
}

void StoredRecordingBackups::discardAudioFile(const QString& recordingId)
{
    RecordingBackupStore::discardAudioFile(recordingId);
}

void StoredRecordingBackups::removeBackup(const QString& recordingId)
{
    RecordingBackupStore::removeBackup(recordingId);
}

} // namespace vell
