/*
 * Holds the JSON records for listing agent actions and answering them. A list response carries
 * AgentAction values, the user's decision travels in a ResolveAgentActionRequest, and its response
 * reports the status of both the action and the run. Each record's jsonFields() pairs wire names
 * with member pointers for the codec, so a new member also needs an entry there. The decision's
 * wire strings come from the EnumStrings specialization, which stands between the enum and the
 * first record that uses it.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/JSONValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vell {

// An action of an agent run that waits for (or has had) the user's decision.
// kind, tool, status and preview belong to the service.
struct AgentAction {
    std::string id;
    std::optional<std::string> agentId;
    std::optional<std::string> runId;
    // Optional, so that a step index of 0 stays distinct from no step at all.
    std::optional<std::int64_t> stepIdx;
    std::string kind;
    std::string tool;
    std::string status;
    std::string preview;
    std::optional<std::string> recipient;
    Timestamp expiresAt {};
    std::optional<Timestamp> resolvedAt;
    std::optional<std::map<std::string, JSONValue>> receipt;

    // Compares every member, not just the id: the same action before and after a status change is
    // unequal. JSONValue and Timestamp must therefore be equality-comparable.
    bool operator==(const AgentAction&) const = default;

    static auto jsonFields()
    {
        using R = AgentAction;
        return json::FieldTable {
            json::required("id", &R::id),
            json::optional("agent_id", &R::agentId),
            json::optional("run_id", &R::runId),
            json::optional("step_idx", &R::stepIdx),
            json::required("kind", &R::kind),
            json::required("tool", &R::tool),
            json::required("status", &R::status),
            json::required("preview", &R::preview),
            json::optional("recipient", &R::recipient),
            json::required("expires_at", &R::expiresAt),
            json::optional("resolved_at", &R::resolvedAt),
            json::optional("receipt", &R::receipt),
        };
    }
};

struct AgentActionListResponse {
    std::vector<AgentAction> actions;

    bool operator==(const AgentActionListResponse&) const = default;

    static auto jsonFields()
    {
        using R = AgentActionListResponse;
        return json::FieldTable { json::required("actions", &R::actions) };
    }
};

// The user's answer to an action.
enum class AgentActionDecision { once, always, reject };

} // namespace vell

namespace vell::json {

template <> struct EnumStrings<AgentActionDecision> {
    // The size is written by hand. Raising it to 4 without adding a fourth entry still compiles
    // and leaves a last pair of `once` and an empty string.
    static constexpr std::array<std::pair<AgentActionDecision, std::string_view>, 3> values { {
        { AgentActionDecision::once, "once" },
        { AgentActionDecision::always, "always" },
        { AgentActionDecision::reject, "reject" },
    } };
};

} // namespace vell::json

namespace vell {

struct ResolveAgentActionRequest {
    // A default-constructed request already says `once`, so set this for either of the other
    // answers.
    AgentActionDecision decision = AgentActionDecision::once;
    // nullopt and an empty map are different values: the first has no edited arguments to send,
    // the second is set and holds none.
    std::optional<std::map<std::string, JSONValue>> editedArgs;

    bool operator==(const ResolveAgentActionRequest&) const = default;

    static auto jsonFields()
    {
        using R = ResolveAgentActionRequest;
        return json::FieldTable {
            json::required("decision", &R::decision),
            json::optional("edited_args", &R::editedArgs),
        };
    }
};

struct ResolveAgentActionResponse {
    std::string actionId;
    std::string status;
    std::string runStatus;
    std::optional<std::string> recipient;

    bool operator==(const ResolveAgentActionResponse&) const = default;

    static auto jsonFields()
    {
        using R = ResolveAgentActionResponse;
        return json::FieldTable {
            json::required("action_id", &R::actionId),
            json::required("status", &R::status),
            json::required("run_status", &R::runStatus),
            json::optional("recipient", &R::recipient),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::AgentAction>;
// Each extern line needs its matching definition in a .cpp file; with the extern line alone, code
// that uses the codec compiles but fails to link.
extern template struct vell::json::Codec<vell::AgentActionListResponse>;
extern template struct vell::json::Codec<vell::ResolveAgentActionRequest>;
extern template struct vell::json::Codec<vell::ResolveAgentActionResponse>;
