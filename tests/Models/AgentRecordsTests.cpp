/*
 * Checks the JSON form of agent records: definitions, runs, steps, actions and capabilities, with
 * the requests that create or change them. Enumerated members accept only their exact spellings,
 * required members may be neither absent nor null, and unset optional ones are left out when
 * written. Where a test calls decodeFailure and ignores its result, only the refusal matters; the
 * other checks also compare the path to the offending member.
 */
#include "Models/AgentAction.h"
#include "Models/AgentCapabilitiesResponse.h"
#include "Models/AgentDefinition.h"
#include "Models/AgentRun.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;
using recordstest::encoded;
using recordstest::encodedKeys;
using Keys = std::set<std::string>;

// Carries three things the decoder must cope with: a null inside config, a null next_run_at and a
// member the record does not know.
constexpr const char* kAgent
    = R"({"id":"a","name":"n","kind":"digest","trigger_type":"cron","config":{"x":null},)"
      R"("autonomy":"ask","enabled":true,"next_run_at":null,"created_at":"2025-01-31T09:30:00Z",)"
      R"("updated_at":"2025-01-31T09:30:00Z","extra":[1]})";

TEST(AgentDefinitionTest, DecodesStrictTriggerTypesAndKeepsNullConfigMembers)
{
    const auto agent = json::decode<AgentDefinition>(kAgent);
    EXPECT_EQ(agent.triggerType, AgentTriggerType::cron);
    // A null inside config is the agent's own data and is kept as a JSON null. A null next_run_at
    // only means no value, so it is gone after encoding.
    EXPECT_TRUE(agent.config.at("x").isNull());
    EXPECT_EQ(agent.nextRunAt, std::nullopt);
    EXPECT_EQ(encodedKeys(agent).count("next_run_at"), 0u);

    // An unknown word, a known word in the wrong case, null and a number are all refused. No
    // spelling falls back to some default trigger.
    for (const char* replacement : { R"("weekly")", R"("Manual")", "null", "1" }) {
        auto document = nlohmann::json::parse(kAgent);
        document["trigger_type"] = nlohmann::json::parse(replacement);
        EXPECT_EQ(decodeFailure<AgentDefinition>(document.dump()).path(), "trigger_type") << replacement;
        // The same broken agent inside a list puts the list's name and index in front of the path,
        // which tells which entry was at fault.
        EXPECT_EQ(decodeFailure<AgentListResponse>(R"({"agents":[)" + document.dump() + "]}").path(),
            "agents[0].trigger_type");
    }
    auto noConfig = nlohmann::json::parse(kAgent);
    // Null is allowed for a member inside config but not for config itself.
    noConfig["config"] = nullptr;
    decodeFailure<AgentDefinition>(noConfig.dump());

    auto other = agent;
    other.config["x"] = JSONValue::int_(1);
    EXPECT_NE(agent, other);
    EXPECT_TRUE(json::decode<AgentListResponse>(R"({"agents":[]})").agents.empty());
    // An empty list of agents is a valid answer; a reply without the list is not.
    decodeFailure<AgentListResponse>("{}");
}

TEST(AgentRequestTest, WriteOnlyTheFieldsThatAreSet)
{
    AgentCreateRequest create;
    create.name = "n";
    EXPECT_EQ(json::encode(create), R"({"name":"n"})");
    create.enabled = false;
    // An empty configuration counts as set and is written as an empty object, whereas the first
    // request, which never set it, has no such member. The comparison is on text, so it also fixes
    // the order of the members.
    create.config = std::map<std::string, JSONValue> {};
    EXPECT_EQ(json::encode(create), R"({"name":"n","config":{},"enabled":false})");
    EXPECT_EQ(json::encode(AgentUpdateRequest {}), "{}");
    AgentUpdateRequest update;
    update.triggerType = AgentTriggerType::cron;
    EXPECT_EQ(json::encode(update), R"({"trigger_type":"cron"})");
    decodeFailure<AgentCreateRequest>("{}");
    // An update may be empty, but a create request must at least have a name, as the line above
    // checks.
    EXPECT_EQ(json::decode<AgentUpdateRequest>("{}"), AgentUpdateRequest {});

    EXPECT_EQ(json::encode(StartAgentRunRequest {}), "{}");
    StartAgentRunRequest start;
    // False is an explicit choice and has to reach the body; only the untouched request leaves the
    // member out.
    start.runInline = false;
    EXPECT_EQ(json::encode(start), R"({"run_inline":false})");
}

TEST(AgentRunTest, EightRequiredKeysAndSevenTriggerKinds)
{
    // The eight required members, plus two optional ones that are null. The status is a made-up
    // word because it is kept as free text, while trigger_kind must be a known value.
    constexpr const char* minimal = R"({"id":"r","agent_id":"a","trigger_key":"k","trigger_kind":"telegram",)"
                                    R"("status":"anything","next_step_idx":2,"created_at":"2025-01-31T09:30:00Z",)"
                                    R"("updated_at":"2025-01-31T09:30:00Z","plan":null,"heartbeat_at":null})";
    const auto run = json::decode<AgentRun>(minimal);
    EXPECT_EQ(run.triggerKind, AgentRunTriggerKind::telegram);
    EXPECT_EQ(run.plan, std::nullopt);
    // Comparing the full set of keys shows both that nothing required is lost and that the two
    // nulls are not written back.
    EXPECT_EQ(encodedKeys(run),
        (Keys {
            "id", "agent_id", "trigger_key", "trigger_kind", "status", "next_step_idx", "created_at", "updated_at" }));
    EXPECT_EQ(encoded(run)["status"], "anything");

    auto webhook = nlohmann::json::parse(minimal);
    webhook["trigger_kind"] = "webhook";
    decodeFailure<AgentRun>(webhook.dump());
    auto noIdx = nlohmann::json::parse(minimal);
    noIdx.erase("next_step_idx");
    decodeFailure<AgentRun>(noIdx.dump());

    auto later = run;
    // One optional timestamp is enough to make two runs unequal, so comparing runs notices a new
    // heartbeat.
    later.heartbeatAt = run.createdAt;
    EXPECT_NE(run, later);
}

TEST(AgentStepTest, PayloadIsRequired)
{
    // Left without its closing brace so that each case below can add a payload or end the object
    // there.
    constexpr const char* head = R"({"id":"s","run_id":"r","idx":0,"kind":"tool","created_at":"2025-01-31T09:30:00Z",)"
                                 R"("updated_at":"2025-01-31T09:30:00Z")";
    // An empty payload is accepted; a missing or null one is refused, so code that reads a step
    // can count on having an object.
    EXPECT_TRUE(json::decode<AgentStep>(std::string(head) + R"(,"payload":{}})").payload.empty());
    decodeFailure<AgentStep>(std::string(head) + "}");
    decodeFailure<AgentStep>(std::string(head) + R"(,"payload":null})");
    EXPECT_TRUE(json::decode<AgentStepListResponse>(R"({"steps":[]})").steps.empty());
}

TEST(AgentActionTest, MinimalActionAndDecisions)
{
    const auto action
        = json::decode<AgentAction>(R"({"id":"x","kind":"k","tool":"t","status":"new","preview":"p",)"
                                    R"("expires_at":"2025-01-31T09:30:00Z","step_idx":null,"recipient":null})");
    EXPECT_EQ(encodedKeys(action), (Keys { "id", "kind", "tool", "status", "preview", "expires_at" }));
    auto withReceipt = action;
    // A receipt that is present but empty differs from no receipt at all.
    withReceipt.receipt = std::map<std::string, JSONValue> {};
    EXPECT_NE(action, withReceipt);
    decodeFailure<AgentAction>(
        R"({"id":"x","kind":"k","tool":"t","status":"new","preview":null,"expires_at":"2025-01-31T09:30:00Z"})");

    // The second value is unset and leaves no trace in the body, so a decision alone is a complete
    // request.
    EXPECT_EQ(json::encode(ResolveAgentActionRequest { AgentActionDecision::always, std::nullopt }),
        R"({"decision":"always"})");
    EXPECT_EQ(json::decode<ResolveAgentActionRequest>(R"({"decision":"once"})").decision, AgentActionDecision::once);
    // Decisions are matched by exact case: "once" is accepted just above, "ONCE" is not.
    decodeFailure<ResolveAgentActionRequest>(R"({"decision":"ONCE"})");
    decodeFailure<ResolveAgentActionResponse>(R"({"action_id":"a","status":"s"})");
}

TEST(AgentCapabilitiesTest, StrictDeploymentModeAndRequiredBooleans)
{
    const std::string capability
        = R"({"id":"c","label":"l","category":"g","description":"d","availability":"ga",)"
          R"("surfaces":[],"requires_approval":true,"cloud_supported":true,"self_host_supported":false,)"
          R"("local_gateway_required":false,"risk_level":"low","permission_scopes":[],"safety_notes":"",)"
          R"("runtime_tool":null})";
    // Builds a whole reply around one capability and one contract. Both arguments are pasted in as
    // raw JSON, so a mode has to bring its own quotation marks.
    const auto reply = [&](const std::string& mode, const std::string& contract) {
        return R"({"schema_version":"1","deployment_mode":)" + mode
            + R"(,"max_steps":8,"runtime_modes":[],"capabilities":[)" + capability + R"(],"tool_contracts":[)"
            + contract + "]}";
    };
    const std::string contract
        = R"({"name":"t","capability_id":"c","kind":"k","description":"d","side_effect":"none",)"
          R"("requires_approval":false,"args_schema":{},"result_schema":{"type":"object"},"permission_scopes":[]})";
    const auto decoded = json::decode<AgentCapabilitiesResponse>(reply(R"("self_host")", contract));
    EXPECT_EQ(decoded.deploymentMode, DeploymentMode::selfHost);
    EXPECT_EQ(decoded.capabilities[0].runtimeTool, std::nullopt);
    EXPECT_EQ(encoded(decoded)["capabilities"][0].count("runtime_tool"), 0u);
    // An empty schema is written back as an empty object and is not dropped as if it were unset.
    EXPECT_EQ(encoded(decoded)["tool_contracts"][0]["args_schema"], nlohmann::json::object());

    // Case matters here as well, and a shortened name such as "cloud" does not stand for
    // "vell_cloud".
    for (const char* mode : { R"("Self_Host")", R"("")", R"("cloud")" })
        EXPECT_EQ(decodeFailure<AgentCapabilitiesResponse>(reply(mode, contract)).path(), "deployment_mode");
    auto noResult = nlohmann::json::parse(contract);
    noResult.erase("result_schema");
    // The mode is a valid one this time, so the missing result_schema is the only thing wrong and
    // the path must lead to it.
    EXPECT_EQ(decodeFailure<AgentCapabilitiesResponse>(reply(R"("vell_cloud")", noResult.dump())).path(),
        "tool_contracts[0].result_schema");
}

} // namespace
} // namespace vell
