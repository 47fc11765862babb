#pragma once

#include "Core/RecordingBackups.h"

namespace vell {

// The recording backups in the data folder (the backup store's), for a
// subclass that says how their upload is woken.
class StoredRecordingBackups : public RecordingBackups {
public:
    // Every backup folder whose manifest does not say the service has the
    // recording; a folder whose manifest cannot be read counts, since its
    // audio is only here.
    int pendingCount() const override;
    void removeAll() override;
    std::map<QString, RecordingBackupManifest> loadAll() const override;
    std::optional<RecordingBackupManifest> loadManifest(const QString& recordingId) const override;
    std::vector<LiveTranscriptSegment> loadSegments(const QString& recordingId) const override;
    QString prepareAudioFile(const QString& recordingId) override;
    void ensureManifest(const QString& recordingId, RecordingType type) override;
    void save(const QString& recordingId, const std::optional<QString>& title, RecordingType type,
        const std::optional<QString>& transcript, double durationSeconds,
        const std::vector<LiveTranscriptSegment>& segments) override;
    void discardAudioFile(const QString& recordingId) override;
    void removeBackup(const QString& recordingId) override;
};

} // namespace vell
