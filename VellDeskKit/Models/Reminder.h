/*
 * Describes reminders as they travel in JSON: the stored record, the list that wraps it and the
 * request that creates one. Each type's field table ties wire keys to members, and the codecs
 * declared extern at the end work from those tables. Stored records and the creation request treat
 * the due time differently: only the request overrides how it is written.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/InternetDateTime.h"
#include "Models/JSONValue.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// A text with a due time, kept and sent by the service. status is its free
// text.
struct Reminder {
    std::string id;
    std::string text;
    Timestamp dueAt {};
    std::string status;
    std::string source;
    std::optional<std::string> sourceRef;
    std::optional<Timestamp> sentAt;
    std::optional<Timestamp> failedAt;
    std::optional<std::string> error;
    // Free-form JSON under string keys. It is required here, though the creation request may leave
    // it out.
    std::map<std::string, JSONValue> metadata;
    Timestamp createdAt {};
    Timestamp updatedAt {};

    // Compares every field, not just the id: two readings of one reminder differ once `updatedAt`
    // or `metadata` has changed.
    bool operator==(const Reminder&) const = default;

    static auto jsonFields()
    {
        using R = Reminder;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("text", &R::text),
            json::required("due_at", &R::dueAt),
            json::required("status", &R::status),
            json::required("source", &R::source),
            json::optional("source_ref", &R::sourceRef),
            json::optional("sent_at", &R::sentAt),
            json::optional("failed_at", &R::failedAt),
            json::optional("error", &R::error),
            json::required("metadata", &R::metadata),
            json::required("created_at", &R::createdAt),
            json::required("updated_at", &R::updatedAt),
        };
    }
};

struct ReminderListResponse {
    std::vector<Reminder> reminders;

    // Order counts: the same reminders in another sequence compare unequal.
    bool operator==(const ReminderListResponse&) const = default;

    static auto jsonFields()
    {
        using R = ReminderListResponse;
        return json::FieldTable { json::required("reminders", &R::reminders) };
    }
};

// Creates a reminder. "due_at" is always written as UTC text with whole
// seconds, whatever the encoder's date strategy.
struct ReminderCreateRequest {
    std::string text;
    Timestamp dueAt {};
    std::optional<std::string> source;
    // No value and an empty map are distinct states, and equality tells them apart.
    std::optional<std::map<std::string, JSONValue>> metadata;

    bool operator==(const ReminderCreateRequest&) const = default;

    static auto jsonFields()
    {
        using R = ReminderCreateRequest;
        // The override is bound to "due_at" alone; dropping it would hand that field back to the
        // encoder's date strategy.
        return json::FieldTable {
            json::required("text", &R::text),
            json::required("due_at", &R::dueAt).with<InternetDateTimeCodec>(),
            json::optional("source", &R::source),
            json::optional("metadata", &R::metadata),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::Reminder>;
extern template struct vell::json::Codec<vell::ReminderListResponse>;
extern template struct vell::json::Codec<vell::ReminderCreateRequest>;
