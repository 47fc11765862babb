#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <string_view>
#include <utility>

namespace vell {

// Where a recording stands on the service. Only the service moves a recording
// from one status to the next; the client learns of it by reading again.
enum class RecordingStatus { pendingUpload, uploading, processing, ready, failed };

// Title-case English name of a status, `ready` included.
std::string_view displayTitle(RecordingStatus status);

} // namespace vell

template <> struct vell::json::EnumStrings<vell::RecordingStatus> {
    // Names the type in the message of an unknown string, which callers show.
    static constexpr std::string_view name = "RecordingStatus";
    static constexpr std::array<std::pair<vell::RecordingStatus, std::string_view>, 5> values { {
        { vell::RecordingStatus::pendingUpload, "pending_upload" },
        { vell::RecordingStatus::uploading, "uploading" },
        { vell::RecordingStatus::processing, "processing" },
        { vell::RecordingStatus::ready, "ready" },
        { vell::RecordingStatus::failed, "failed" },
    } };
};
