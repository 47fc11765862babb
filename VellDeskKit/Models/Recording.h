#pragma once

#include "Foundation/JsonCodec.h"
#include "Foundation/WireTypes.h"
#include "Models/RecordingStatus.h"
#include "Models/RecordingType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace vell {

// One recording as lists and single-recording replies describe it, without
// transcript or summary. Identified by `id`; no equality.
struct Recording {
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

    static auto jsonFields()
    {
        return std::tuple {
            json::required("id", &Recording::id),
            json::optional("title", &Recording::title),
            json::required("type", &Recording::type),
            json::optional("audio_url", &Recording::audioUrl).secret(),
            json::withDefault("status", &Recording::status),
            json::optional("failure_code", &Recording::failureCode),
            json::optional("failure_message", &Recording::failureMessage),
            json::optional("uploaded_at", &Recording::uploadedAt),
            json::optional("duration_seconds", &Recording::durationSeconds),
            json::optional("language", &Recording::language),
            json::optional("folder_id", &Recording::folderId),
            json::optional("deleted_at", &Recording::deletedAt),
            json::optional("starred_at", &Recording::starredAt),
            json::required("created_at", &Recording::createdAt),
        };
    }

    // The short text a recording row shows about where the recording stands,
    // in Russian when `languageCode` prefers it, else in English. No value for
    // a ready recording without a local backup.
    std::optional<std::string> statusLabel(bool hasLocalRecoveryBackup, bool hasPermanentLocalFailure,
        std::optional<std::string_view> languageCode) const;

    // The status alone, always in English.
    std::optional<std::string> englishStatusLabel() const;

    bool isFailed() const { return status == RecordingStatus::failed; }

    // The service's failure message in a form fit to show: trimmed, technical
    // texts replaced, one line, at most 90 characters.
    std::optional<std::string> userFacingFailureMessage() const;
};

} // namespace vell
