#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

namespace vell {

enum class ActionItemPriority { high, medium, low };

// X11 headers define `Status`, so the action item's status type is spelled
// ActionItemStatus rather than ActionItem::Status.
enum class ActionItemStatus { pending, inProgress, completed, cancelled };

} // namespace vell

template <> struct vell::json::EnumStrings<vell::ActionItemPriority> {
    static constexpr std::string_view name = "ActionItemPriority";
    static constexpr std::array<std::pair<vell::ActionItemPriority, std::string_view>, 3> values { {
        { vell::ActionItemPriority::high, "high" },
        { vell::ActionItemPriority::medium, "medium" },
        { vell::ActionItemPriority::low, "low" },
    } };
};

template <> struct vell::json::EnumStrings<vell::ActionItemStatus> {
    static constexpr std::string_view name = "ActionItemStatus";
    static constexpr std::array<std::pair<vell::ActionItemStatus, std::string_view>, 4> values { {
        { vell::ActionItemStatus::pending, "pending" },
        { vell::ActionItemStatus::inProgress, "in_progress" },
        { vell::ActionItemStatus::completed, "completed" },
        { vell::ActionItemStatus::cancelled, "cancelled" },
    } };
};

namespace vell {

// A task extracted from a recording. Identified by `id`; only `status` is
// meant to change on an existing value. Dates stay as the service wrote them.
struct ActionItem {
    using Priority = ActionItemPriority;

    std::string id;
    std::optional<std::string> recordingId;
    std::string task;
    std::optional<std::string> owner;
    std::optional<std::string> dueDate;
    std::optional<ActionItemPriority> priority;
    ActionItemStatus status {};
    std::optional<std::string> source;
    std::optional<std::string> createdAt;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &ActionItem::id),
            json::optional("recording_id", &ActionItem::recordingId),
            json::required("task", &ActionItem::task),
            json::optional("owner", &ActionItem::owner),
            json::optional("due_date", &ActionItem::dueDate),
            json::optional("priority", &ActionItem::priority),
            json::required("status", &ActionItem::status),
            json::optional("source", &ActionItem::source),
            json::optional("created_at", &ActionItem::createdAt),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::ActionItem>;
