#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <string>
#include <tuple>

namespace vell {

// A recording folder. Identified by `id`; no equality.
struct Folder {
    std::string id;
    std::string name;
    Timestamp createdAt {};

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &Folder::id),
            json::required("name", &Folder::name),
            json::required("created_at", &Folder::createdAt),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::Folder>;
