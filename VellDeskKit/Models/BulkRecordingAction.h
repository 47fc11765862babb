#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <string_view>
#include <utility>

namespace vell {

// What a bulk operation does to the recordings it names. "delete" is a C++
// keyword, so that case is spelled delete_ here; the wire string is "delete".
enum class BulkRecordingAction { delete_, restore, move };

} // namespace vell

template <> struct vell::json::EnumStrings<vell::BulkRecordingAction> {
    static constexpr std::string_view name = "BulkRecordingAction";
    static constexpr std::array<std::pair<vell::BulkRecordingAction, std::string_view>, 3> values { {
        { vell::BulkRecordingAction::delete_, "delete" },
        { vell::BulkRecordingAction::restore, "restore" },
        { vell::BulkRecordingAction::move, "move" },
    } };
};
