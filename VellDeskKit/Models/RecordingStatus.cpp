/*
 * Gives each status a fixed, untranslated English title. The views point at string literals, so
 * they never dangle; a value outside the enum yields an empty view.
 */
#include "Models/RecordingStatus.h"

#include "Foundation/Json/JsonCodec.h"

namespace vell {

std::string_view displayTitle(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::pendingUpload:
        return "Waiting to Sync";
    case RecordingStatus::uploading:
        return "Syncing in Background";
    case RecordingStatus::processing:
        return "Processing";
    case RecordingStatus::ready:
        return "Ready";
    case RecordingStatus::failed:
        return "Needs Attention";
    }
    return {};
}

} // namespace vell
