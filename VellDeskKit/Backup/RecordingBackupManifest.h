#pragma once

#include "Backup/RecordingBackupSyncState.h"
#include "Foundation/Json/WireTypes.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// What a recording's backup folder holds and how far its upload has come:
// "manifest.json" in the folder. The first seven fields describe the
// recording and are given by a save; the others record the backup's progress.
//
// On disk: compact JSON with sorted keys, absent optionals left out (never
// null), dates as "2025-01-31T09:30:00Z" (whole seconds; a fraction fails to
// read). A manifest of the older form, with four boolean flags in place of
// `syncState`, is read through the flags and written back without them.
struct RecordingBackupManifest {
    std::string recordingId;
    std::optional<std::string> title;
    // "meeting", "note" or "reflection".
    std::string recordingType;
    Timestamp createdAt {};
    double durationSeconds = 0;
    std::int64_t segmentCount = 0;
    std::optional<std::string> transcript;

    // The user-facing text of the last failure.
    std::optional<std::string> lastErrorMessage;
    // The last change of any kind; orders the list of backups.
    Timestamp updatedAt {};
    // Whether "recording.wav" belongs to the backup.
    bool hasAudioFile = false;
    RecordingBackupSyncState syncState = RecordingBackupSyncState::localReady;
    std::optional<std::string> serverJobId;
    std::optional<Timestamp> lastSyncAttemptAt;
    std::int64_t syncAttemptCount = 0;
    // "authentication_required", "permanent_failure" or a code the service gave.
    std::optional<std::string> lastFailureCode;

    bool isPermanentFailure() const { return syncState == RecordingBackupSyncState::permanentFailure; }
    bool requiresAuthentication() const { return syncState == RecordingBackupSyncState::authenticationRequired; }
    bool isServerProcessing() const { return syncState == RecordingBackupSyncState::serverProcessing; }
    // The states the sync tries: localReady, uploading, serverProcessing, retryableFailure.
    bool isReadyForSync() const;

    bool operator==(const RecordingBackupManifest&) const = default;

    // What an operation starts from for a folder that has no manifest: a
    // "note" of no duration and no segments, localReady, both dates `now`.
    static RecordingBackupManifest placeholder(std::string recordingId, Timestamp now);

    // Throws json::DecodeError: a missing or mistyped required key, a state
    // outside the eight, a date with a fraction or without a zone.
    static RecordingBackupManifest decode(std::string_view text);
    // Throws json::EncodeError for a text that is not UTF-8 or a date outside
    // the years 0000 to 9999.
    static QByteArray encode(const RecordingBackupManifest& manifest);
};

} // namespace vell
