/*
 * Holds the records for listing, creating and updating agents. A list response carries
 * AgentDefinition values, whose members are mostly plain, while the two request types wrap theirs
 * in optionals so that unset fields can be left out. Both requests get six of their fields from
 * one shared template and add the name themselves, as mandatory for a create and optional for an
 * update. The trigger type's wire strings are specialized before the records that use the enum.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/JSONValue.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vell {

enum class AgentTriggerType { manual, cron, event, signal, chat };

} // namespace vell

namespace vell::json {

template <> struct EnumStrings<AgentTriggerType> {
    // Maps each enumerator to its wire string. A new trigger type needs an enumerator, an entry
    // here and a larger array size; the compiler rejects too many entries but accepts too few.
    static constexpr std::array<std::pair<AgentTriggerType, std::string_view>, 5> values { {
        { AgentTriggerType::manual, "manual" },
        { AgentTriggerType::cron, "cron" },
        { AgentTriggerType::event, "event" },
        { AgentTriggerType::signal, "signal" },
        { AgentTriggerType::chat, "chat" },
    } };
};

} // namespace vell::json

namespace vell {

// One agent as the service stores it. kind and autonomy are the service's
// free text.
struct AgentDefinition {
    std::string id;
    std::string name;
    std::string kind;
    AgentTriggerType triggerType = AgentTriggerType::manual;
    // A plain map here but an optional one in the requests: a stored agent has a config, possibly
    // empty, while a request can say nothing about it.
    std::map<std::string, JSONValue> config;
    std::string autonomy;
    bool enabled = false;
    // The two run times are optional, unlike the creation and update times below, so check them
    // before dereferencing.
    std::optional<Timestamp> nextRunAt;
    std::optional<Timestamp> lastRunAt;
    Timestamp createdAt {};
    Timestamp updatedAt {};

    bool operator==(const AgentDefinition&) const = default;

    static auto jsonFields()
    {
        using R = AgentDefinition;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("name", &R::name),
            json::required("kind", &R::kind),
            json::required("trigger_type", &R::triggerType),
            json::required("config", &R::config),
            json::required("autonomy", &R::autonomy),
            json::required("enabled", &R::enabled),
            json::optional("next_run_at", &R::nextRunAt),
            json::optional("last_run_at", &R::lastRunAt),
            json::required("created_at", &R::createdAt),
            json::required("updated_at", &R::updatedAt),
        };
    }
};

struct AgentListResponse {
    std::vector<AgentDefinition> agents;

    bool operator==(const AgentListResponse&) const = default;

    static auto jsonFields()
    {
        using R = AgentListResponse;
        return json::FieldTable { json::required("agents", &R::agents) };
    }
};

namespace detail {

// The six optional fields a create and an update request share, after the
// name.
template <class R> auto agentRequestFields()
{
    // R must have members with exactly these six names, or the instantiation fails to compile. A
    // field added here has to be added to both request structs as well.
    return json::FieldTable {
        json::optional("kind", &R::kind),
        json::optional("trigger_type", &R::triggerType),
        json::optional("config", &R::config),
        json::optional("autonomy", &R::autonomy),
        json::optional("enabled", &R::enabled),
        json::optional("next_run_at", &R::nextRunAt),
    };
}

} // namespace detail

// Creates an agent: only the name is mandatory, the rest is sent when set.
struct AgentCreateRequest {
    std::string name;
    std::optional<std::string> kind;
    std::optional<AgentTriggerType> triggerType;
    std::optional<std::map<std::string, JSONValue>> config;
    std::optional<std::string> autonomy;
    // Has three states. Testing the optional itself asks only whether it is set, so `if (enabled)`
    // is true even when it holds false; use the contained value to learn the setting.
    std::optional<bool> enabled;
    std::optional<Timestamp> nextRunAt;

    bool operator==(const AgentCreateRequest&) const = default;

    static auto jsonFields()
    {
        using R = AgentCreateRequest;
        // Joins the one-entry name table with the six shared fields, giving seven, the same number
        // as the struct has members.
        return json::joinFields(json::FieldTable { json::required("name", &R::name) }, detail::agentRequestFields<R>());
    }
};

// A partial update: every field optional, the name included.
struct AgentUpdateRequest {
    std::optional<std::string> name;
    std::optional<std::string> kind;
    std::optional<AgentTriggerType> triggerType;
    std::optional<std::map<std::string, JSONValue>> config;
    std::optional<std::string> autonomy;
    std::optional<bool> enabled;
    // Unset means the field is left out of the update, not that the time is cleared; this type has
    // no separate state for an explicit null.
    std::optional<Timestamp> nextRunAt;

    bool operator==(const AgentUpdateRequest&) const = default;

    static auto jsonFields()
    {
        using R = AgentUpdateRequest;
        // The same join as for a create, except that the name is optional, so renaming an agent
        // and changing only its config are both possible.
        return json::joinFields(json::FieldTable { json::optional("name", &R::name) }, detail::agentRequestFields<R>());
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::AgentDefinition>;
extern template struct vell::json::Codec<vell::AgentListResponse>;
extern template struct vell::json::Codec<vell::AgentCreateRequest>;
extern template struct vell::json::Codec<vell::AgentUpdateRequest>;
