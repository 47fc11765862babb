/*
 * Describes, as JSON records, what agents can do in a deployment. AgentCapabilitiesResponse is the
 * root and owns three lists by value: runtime modes, capabilities and tool contracts. A contract
 * refers to a capability by a string id, not by a pointer, so copies of the response stay
 * self-contained and any lookup between the lists is up to the caller. The nested records have
 * their own jsonFields() tables, and the root's table names only the lists.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/DeploymentMode.h"
#include "Models/JSONValue.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One capability an agent may use. The descriptive texts belong to the
// service.
struct AgentCapability {
    std::string id;
    std::string label;
    std::string category;
    std::string description;
    std::string availability;
    // The only optional member of this record; test it before use, since a capability can come
    // without a runtime tool.
    std::optional<std::string> runtimeTool;
    std::vector<std::string> surfaces;
    // The four flags start as false so that a default-constructed record has defined values;
    // without the initializers, comparing two such records would read indeterminate bools.
    bool requiresApproval = false;
    bool cloudSupported = false;
    bool selfHostSupported = false;
    bool localGatewayRequired = false;
    std::string riskLevel;
    std::vector<std::string> permissionScopes;
    std::string safetyNotes;

    // Lists compare element by element in order, so the same surfaces or scopes in another order
    // make two capabilities unequal.
    bool operator==(const AgentCapability&) const = default;

    static auto jsonFields()
    {
        using R = AgentCapability;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("label", &R::label),
            json::required("category", &R::category),
            json::required("description", &R::description),
            json::required("availability", &R::availability),
            json::optional("runtime_tool", &R::runtimeTool),
            json::required("surfaces", &R::surfaces),
            json::required("requires_approval", &R::requiresApproval),
            json::required("cloud_supported", &R::cloudSupported),
            json::required("self_host_supported", &R::selfHostSupported),
            json::required("local_gateway_required", &R::localGatewayRequired),
            json::required("risk_level", &R::riskLevel),
            json::required("permission_scopes", &R::permissionScopes),
            json::required("safety_notes", &R::safetyNotes),
        };
    }
};

// The contract of one tool, identified by its name.
struct AgentToolContract {
    std::string name;
    // Nothing in these records checks that this id occurs among the response's capabilities, so a
    // lookup must handle no match.
    std::string capabilityId;
    std::string kind;
    std::string description;
    std::string sideEffect;
    // Independent of the flag of the same name in AgentCapability; nothing here keeps the two
    // equal, so a reader must choose which one it consults.
    bool requiresApproval = false;
    // Both schemas are held as untyped JSON under their top-level keys. std::map iterates in key
    // order, so keys inserted as "type", "properties" come back as "properties", "type".
    std::map<std::string, JSONValue> argsSchema;
    std::map<std::string, JSONValue> resultSchema;
    std::vector<std::string> permissionScopes;

    bool operator==(const AgentToolContract&) const = default;

    static auto jsonFields()
    {
        using R = AgentToolContract;
        return json::FieldTable {
            json::required("name", &R::name),
            json::required("capability_id", &R::capabilityId),
            json::required("kind", &R::kind),
            json::required("description", &R::description),
            json::required("side_effect", &R::sideEffect),
            json::required("requires_approval", &R::requiresApproval),
            json::required("args_schema", &R::argsSchema),
            json::required("result_schema", &R::resultSchema),
            json::required("permission_scopes", &R::permissionScopes),
        };
    }
};

// One way of running agents.
struct AgentRuntimeMode {
    std::string id;
    std::string label;
    std::string description;
    bool available = false;

    bool operator==(const AgentRuntimeMode&) const = default;

    static auto jsonFields()
    {
        using R = AgentRuntimeMode;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("label", &R::label),
            json::required("description", &R::description),
            json::required("available", &R::available),
        };
    }
};

// What agents can do in the deployment the client talks to.
struct AgentCapabilitiesResponse {
    std::string schemaVersion;
    // The initial value is a real mode, not an "unknown" marker: a default-constructed response
    // looks like a cloud deployment until it is filled in.
    DeploymentMode deploymentMode = DeploymentMode::vellCloud;
    // 0 is only the starting value before the record is filled; the struct itself sets no range
    // for it.
    std::int64_t maxSteps = 0;
    std::vector<AgentRuntimeMode> runtimeModes;
    std::vector<AgentCapability> capabilities;
    std::vector<AgentToolContract> toolContracts;

    bool operator==(const AgentCapabilitiesResponse&) const = default;

    static auto jsonFields()
    {
        using R = AgentCapabilitiesResponse;
        return json::FieldTable {
            json::required("schema_version", &R::schemaVersion),
            json::required("deployment_mode", &R::deploymentMode),
            json::required("max_steps", &R::maxSteps),
            json::required("runtime_modes", &R::runtimeModes),
            json::required("capabilities", &R::capabilities),
            json::required("tool_contracts", &R::toolContracts),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::AgentCapability>;
extern template struct vell::json::Codec<vell::AgentToolContract>;
extern template struct vell::json::Codec<vell::AgentRuntimeMode>;
extern template struct vell::json::Codec<vell::AgentCapabilitiesResponse>;
