#pragma once

#include <QString>

namespace vell {

// The paths of one recording's backup, computed from its id alone; says
// nothing about what exists on disk.
struct RecordingBackup {
    QString recordingId; // the folder's name
    QString directoryURL; // base folder / recordingId
    QString manifestURL; // "manifest.json"
    QString segmentsFileURL; // "segments.json"
    QString audioFileURL; // "recording.wav"

    // The AAC copy made for upload: "recording.m4a".
    QString compressedAudioFileURL() const { return directoryURL + QStringLiteral("/recording.m4a"); }

    bool operator==(const RecordingBackup&) const = default;
};

} // namespace vell
