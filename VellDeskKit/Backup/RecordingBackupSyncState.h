#pragma once

#include "Foundation/Json/JsonCodec.h"

#include <array>
#include <string_view>
#include <utility>

namespace vell {

// Where a backup's upload stands; stored in its manifest as the raw string.
enum class RecordingBackupSyncState {
    localRecording, // still being captured into its folder
    localReady, // complete locally, waiting for its first or next upload
    uploading, // never set here; accepted when read
    serverProcessing, // the service has the upload and is processing it
    remoteReady, // never set here; accepted when read
    retryableFailure, // the last attempt failed and will be retried
    permanentFailure, // cannot succeed without a change (deleted on the service, too large)
    authenticationRequired, // waits for the user to sign in again
};

} // namespace vell

template <> struct vell::json::EnumStrings<vell::RecordingBackupSyncState> {
    static constexpr std::string_view name = "RecordingBackupSyncState";
    static constexpr std::array<std::pair<vell::RecordingBackupSyncState, std::string_view>, 8> values { {
        { vell::RecordingBackupSyncState::localRecording, "localRecording" },
        { vell::RecordingBackupSyncState::localReady, "localReady" },
        { vell::RecordingBackupSyncState::uploading, "uploading" },
        { vell::RecordingBackupSyncState::serverProcessing, "serverProcessing" },
        { vell::RecordingBackupSyncState::remoteReady, "remoteReady" },
        { vell::RecordingBackupSyncState::retryableFailure, "retryableFailure" },
        { vell::RecordingBackupSyncState::permanentFailure, "permanentFailure" },
        { vell::RecordingBackupSyncState::authenticationRequired, "authenticationRequired" },
    } };
};
