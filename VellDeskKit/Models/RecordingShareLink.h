#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <string>
#include <tuple>

namespace vell {

// A web link under which others can open a recording. The token and the link
// that carries it are never printed. No identity, no equality.
struct RecordingShareLink {
    std::string recordingId;
    std::string token;
    Url url;
    Timestamp createdAt {};

    static auto jsonFields()
    {
        using L = RecordingShareLink;
        return json::FieldTable {
            json::required("recording_id", &L::recordingId),
            json::required("token", &L::token).secret(),
            json::required("url", &L::url).secret(),
            json::required("created_at", &L::createdAt),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::RecordingShareLink>;
