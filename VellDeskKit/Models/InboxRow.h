#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace vell {

// The kind of source behind an inbox row or a detail reference.
enum class InboxSourceKind { recording, item, chat };

// The state of an inbox row as the service reports it.
enum class InboxStatus { ready, processing, needsInput, failed, archived };

// Values of the inbox list's "status" query item; not a JSON value. It differs
// from InboxStatus: "needs_attention" exists only here.
enum class InboxStatusFilter { ready, processing, needsAttention };

} // namespace vell

template <> struct vell::json::EnumStrings<vell::InboxSourceKind> {
    static constexpr std::string_view name = "InboxSourceKind";
    static constexpr std::array<std::pair<vell::InboxSourceKind, std::string_view>, 3> values { {
        { vell::InboxSourceKind::recording, "recording" },
        { vell::InboxSourceKind::item, "item" },
        { vell::InboxSourceKind::chat, "chat" },
    } };
};

template <> struct vell::json::EnumStrings<vell::InboxStatus> {
    static constexpr std::string_view name = "InboxStatus";
    static constexpr std::array<std::pair<vell::InboxStatus, std::string_view>, 5> values { {
        { vell::InboxStatus::ready, "ready" },
        { vell::InboxStatus::processing, "processing" },
        { vell::InboxStatus::needsInput, "needs_input" },
        { vell::InboxStatus::failed, "failed" },
        { vell::InboxStatus::archived, "archived" },
    } };
};

// Only the raw-string table: the filter travels as a query value, never as JSON.
template <> struct vell::json::EnumStrings<vell::InboxStatusFilter> {
    static constexpr std::string_view name = "InboxStatusFilter";
    static constexpr std::array<std::pair<vell::InboxStatusFilter, std::string_view>, 3> values { {
        { vell::InboxStatusFilter::ready, "ready" },
        { vell::InboxStatusFilter::processing, "processing" },
        { vell::InboxStatusFilter::needsAttention, "needs_attention" },
    } };
};

namespace vell {

// Where the detail behind a row lives.
struct InboxDetailRef {
    InboxSourceKind kind {};
    std::string id;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("kind", &InboxDetailRef::kind),
            json::required("id", &InboxDetailRef::id),
        };
    }

    bool operator==(const InboxDetailRef&) const = default;
};

// Why a row failed.
struct InboxError {
    std::string code;
    std::string message;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("code", &InboxError::code),
            json::required("message", &InboxError::message),
        };
    }

    bool operator==(const InboxError&) const = default;
};

// One row of the unified inbox. Identified by `id`. No field has a default:
// `hasSummary` absent is a third state, and the four flags are required.
struct InboxRow {
    std::string id;
    InboxSourceKind sourceKind {};
    std::string sourceId;
    InboxDetailRef detail;
    std::optional<std::string> title;
    std::string sourceLabel;
    std::optional<std::string> sublabel;
    Timestamp activityAt {};
    Timestamp createdAt {};
    std::optional<Timestamp> updatedAt;
    std::optional<Timestamp> occurredAt;
    InboxStatus status {};
    std::optional<std::string> sourceStatus;
    std::optional<InboxError> error;
    std::optional<std::string> folderId;
    std::optional<std::int64_t> durationSeconds;
    std::optional<std::string> language;
    std::optional<bool> hasSummary;
    bool isStarred = false;
    bool isPinned = false;
    bool isArchived = false;
    bool isTrashed = false;

    static auto jsonFields()
    {
        using R = InboxRow;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("source_kind", &R::sourceKind),
            json::required("source_id", &R::sourceId),
            json::required("detail", &R::detail),
            json::optional("title", &R::title),
            json::required("source_label", &R::sourceLabel),
            json::optional("sublabel", &R::sublabel),
            json::required("activity_at", &R::activityAt),
            json::required("created_at", &R::createdAt),
            json::optional("updated_at", &R::updatedAt),
            json::optional("occurred_at", &R::occurredAt),
            json::required("status", &R::status),
            json::optional("source_status", &R::sourceStatus),
            json::optional("error", &R::error),
            json::optional("folder_id", &R::folderId),
            json::optional("duration_seconds", &R::durationSeconds),
            json::optional("language", &R::language),
            json::optional("has_summary", &R::hasSummary),
            json::required("is_starred", &R::isStarred),
            json::required("is_pinned", &R::isPinned),
            json::required("is_archived", &R::isArchived),
            json::required("is_trashed", &R::isTrashed),
        };
    }

    bool operator==(const InboxRow&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::InboxDetailRef>;
extern template struct vell::json::Codec<vell::InboxError>;
extern template struct vell::json::Codec<vell::InboxRow>;
