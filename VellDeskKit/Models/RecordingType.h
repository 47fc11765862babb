#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <string_view>
#include <utility>

namespace vell {

// The kind of a recording; its raw strings are also the values of the
// recordings list's "type" filter.
enum class RecordingType { meeting, note, reflection };

} // namespace vell

template <> struct vell::json::EnumStrings<vell::RecordingType> {
    static constexpr std::string_view name = "RecordingType";
    static constexpr std::array<std::pair<vell::RecordingType, std::string_view>, 3> values { {
        { vell::RecordingType::meeting, "meeting" },
        { vell::RecordingType::note, "note" },
        { vell::RecordingType::reflection, "reflection" },
    } };
};
