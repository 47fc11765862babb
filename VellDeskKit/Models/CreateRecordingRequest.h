#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/RecordingType.h"

#include <optional>
#include <string>
#include <tuple>

namespace vell {

// Body of POST /api/recordings. `language` is a language code or "multi".
struct CreateRecordingRequest {
    std::optional<std::string> title;
    RecordingType type {};
    std::string language;
    std::optional<std::string> folderId;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::optional("title", &CreateRecordingRequest::title),
            json::required("type", &CreateRecordingRequest::type),
            json::required("language", &CreateRecordingRequest::language),
            json::optional("folder_id", &CreateRecordingRequest::folderId),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::CreateRecordingRequest>;
