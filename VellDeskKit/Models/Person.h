#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// A named speaker that transcript segments can be assigned to. Identified by
// `id`. Timestamps stay the service's text; absent `aliases` differ from empty.
struct Person {
    std::string id;
    std::string displayName;
    std::optional<std::string> color;
    std::optional<std::vector<std::string>> aliases;
    std::int64_t voiceprintCount = 0;
    std::string createdAt;
    std::string updatedAt;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &Person::id),
            json::required("display_name", &Person::displayName),
            json::optional("color", &Person::color),
            json::optional("aliases", &Person::aliases),
            json::required("voiceprint_count", &Person::voiceprintCount),
            json::required("created_at", &Person::createdAt),
            json::required("updated_at", &Person::updatedAt),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::Person>;
