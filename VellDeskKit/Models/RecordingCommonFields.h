#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/RecordingStatus.h"
#include "Models/RecordingType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

namespace vell {

// The fourteen fields that a recording and a recording detail both carry,
// under the same keys and with the same rules: the strict status, absent or
// null giving `pendingUpload`.
struct RecordingCommonFields {
    std::string id;
    std::optional<std::string> title;
    RecordingType type {};
    // Usually a signed, short-lived address: never printed.
    std::optional<std::string> audioUrl;
    RecordingStatus status = RecordingStatus::pendingUpload;
    std::optional<std::string> failureCode;
    std::optional<std::string> failureMessage;
    std::optional<Timestamp> uploadedAt;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> language;
    std::optional<std::string> folderId;
    std::optional<Timestamp> deletedAt;
    std::optional<Timestamp> starredAt;
    Timestamp createdAt {};

    static auto commonJsonFields()
    {
        using C = RecordingCommonFields;
        return json::FieldTable {
            json::required("id", &C::id),
            json::optional("title", &C::title),
            json::required("type", &C::type),
            json::optional("audio_url", &C::audioUrl).secret(),
            json::withDefault("status", &C::status),
            json::optional("failure_code", &C::failureCode),
            json::optional("failure_message", &C::failureMessage),
            json::optional("uploaded_at", &C::uploadedAt),
            json::optional("duration_seconds", &C::durationSeconds),
            json::optional("language", &C::language),
            json::optional("folder_id", &C::folderId),
            json::optional("deleted_at", &C::deletedAt),
            json::optional("starred_at", &C::starredAt),
            json::required("created_at", &C::createdAt),
        };
    }
};

} // namespace vell
