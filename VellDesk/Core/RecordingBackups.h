#pragma once

#include "Backup/RecordingBackupManifest.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/RecordingType.h"

#include <QCoroTask>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace vell {

class APIClient;

// The local safety copies of recordings and their upload to the service:
// the one object the recorder, the library and the shell keep them through.
class RecordingBackups {
public:
    virtual ~RecordingBackups() = default;
    // How many recordings are saved locally and not yet on the service.
    virtual int pendingCount() const = 0;
    // Deletes every pending backup; throws the first removal error.
    virtual void removeAll() = 0;
    // Wakes the background upload with this client; returns at once.
    virtual QCoro::Task<void> requestSync(APIClient& client) = 0;
    // Every backup's manifest by recording id; throws when one cannot be
    // read. Safe on a worker thread.
    virtual std::map<QString, RecordingBackupManifest> loadAll() const = 0;
    // One recording's manifest (none without a backup) and its saved
    // segments; each throws when the file cannot be read. Safe on a worker
    // thread.
    virtual std::optional<RecordingBackupManifest> loadManifest(const QString& recordingId) const = 0;
    virtual std::vector<LiveTranscriptSegment> loadSegments(const QString& recordingId) const = 0;

    // One recording's copy; each throws what the disk refused.
    // At its start: makes the recording's folder and gives the path its
    // audio is written to.
    virtual QString prepareAudioFile(const QString& recordingId) = 0;
    // Then the manifest, with the type, so that a recording cut off before
    // its save keeps it.
    virtual void ensureManifest(const QString& recordingId, RecordingType type) = 0;
    // At its stop: the manifest and the segments.
    virtual void save(const QString& recordingId, const std::optional<QString>& title, RecordingType type,
        const std::optional<QString>& transcript, double durationSeconds,
        const std::vector<LiveTranscriptSegment>& segments)
        = 0;
    // The audio goes (too short to upload); the manifest says so.
    virtual void discardAudioFile(const QString& recordingId) = 0;
    // The whole copy goes (a discarded or aborted recording).
    virtual void removeBackup(const QString& recordingId) = 0;
};

} // namespace vell
