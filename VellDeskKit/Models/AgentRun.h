/*
 * Holds the records for starting agent runs and reading them back with their steps.
 * StartAgentRunRequest carries what the caller may choose; AgentRun and AgentStep carry the stored
 * state, each wrapped in a list response. The records are linked only by string ids and step
 * numbers: a step names its run, and a run may name a parent run and a step in it. Payloads, plans
 * and results stay untyped JSON maps, so their contents are not checked by these structs.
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

// What triggered a run: the agent's trigger types and two more.
enum class AgentRunTriggerKind { manual, cron, event, signal, chat, telegram, agent };

} // namespace vell

namespace vell::json {

template <> struct EnumStrings<AgentRunTriggerKind> {
    // This enum is separate from AgentTriggerType, with its own table, so a trigger added there
    // must be added here by hand. The first five enumerators stand in the same order in both, but
    // convert by name rather than by cast, because nothing enforces that order.
    static constexpr std::array<std::pair<AgentRunTriggerKind, std::string_view>, 7> values { {
        { AgentRunTriggerKind::manual, "manual" },
        { AgentRunTriggerKind::cron, "cron" },
        { AgentRunTriggerKind::event, "event" },
        { AgentRunTriggerKind::signal, "signal" },
        { AgentRunTriggerKind::chat, "chat" },
        { AgentRunTriggerKind::telegram, "telegram" },
        { AgentRunTriggerKind::agent, "agent" },
    } };
};

} // namespace vell::json

namespace vell {

// One execution of an agent. status is the service's free text.
struct AgentRun {
    using Map = std::map<std::string, JSONValue>;

    std::string id;
    std::string agentId;
    // This and parentStepIdx are two independent optionals; nothing here guarantees that they are
    // set together, so check each one. A parent step index of 0 is a set value.
    std::optional<std::string> parentRunId;
    std::optional<std::int64_t> parentStepIdx;
    std::string triggerKey;
    AgentRunTriggerKind triggerKind = AgentRunTriggerKind::manual;
    // For the optional maps of this record, nullopt and an empty map differ, also under
    // operator==: a run with no payload is not equal to one whose payload is {}.
    std::optional<Map> triggerPayload;
    // No enum backs this string, so code that compares it must cope with values it does not know.
    std::string status;
    std::optional<Map> plan;
    std::optional<Map> doneSpec;
    std::optional<Map> result;
    std::optional<std::string> contentHash;
    std::optional<std::string> error;
    // A plain integer that starts at 0, whereas parentStepIdx is optional; 0 here cannot be told
    // apart from a value that was never filled in.
    std::int64_t nextStepIdx = 0;
    // These four times are optional and independent of each other and of status; the struct does
    // not enforce, for example, that a finished run also has a start time.
    std::optional<Timestamp> heartbeatAt;
    std::optional<Timestamp> startedAt;
    std::optional<Timestamp> finishedAt;
    std::optional<Timestamp> cancelRequestedAt;
    Timestamp createdAt {};
    Timestamp updatedAt {};

    // Includes heartbeatAt and updatedAt, so two snapshots of the same run can differ in nothing
    // but a time and still be unequal. Compare ids to ask whether they are the same run.
    bool operator==(const AgentRun&) const = default;

    static auto jsonFields()
    {
        using R = AgentRun;
        // The twenty entries match the twenty members one to one. Eight are required; each of the
        // other twelve points to a std::optional member.
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("agent_id", &R::agentId),
            json::optional("parent_run_id", &R::parentRunId),
            json::optional("parent_step_idx", &R::parentStepIdx),
            json::required("trigger_key", &R::triggerKey),
            json::required("trigger_kind", &R::triggerKind),
            json::optional("trigger_payload", &R::triggerPayload),
            json::required("status", &R::status),
            json::optional("plan", &R::plan),
            json::optional("done_spec", &R::doneSpec),
            json::optional("result", &R::result),
            json::optional("content_hash", &R::contentHash),
            json::optional("error", &R::error),
            json::required("next_step_idx", &R::nextStepIdx),
            json::optional("heartbeat_at", &R::heartbeatAt),
            json::optional("started_at", &R::startedAt),
            json::optional("finished_at", &R::finishedAt),
            json::optional("cancel_requested_at", &R::cancelRequestedAt),
            json::required("created_at", &R::createdAt),
            json::required("updated_at", &R::updatedAt),
        };
    }
};

struct AgentRunListResponse {
    std::vector<AgentRun> runs;

    bool operator==(const AgentRunListResponse&) const = default;

    static auto jsonFields()
    {
        using R = AgentRunListResponse;
        return json::FieldTable { json::required("runs", &R::runs) };
    }
};

// Starts a run; every field is sent only when set.
struct StartAgentRunRequest {
    // Left unset by default, unlike AgentRun::triggerKind, which starts as `manual`: a request
    // that says nothing differs from one that asks for a manual run.
    std::optional<AgentRunTriggerKind> triggerKind;
    std::optional<std::map<std::string, JSONValue>> triggerPayload;
    std::optional<std::string> contentHash;
    // Nothing here generates a key. A caller that retries and wants the same key has to keep the
    // earlier value and set it again.
    std::optional<std::string> idempotencyKey;
    // Unset, false and true are three different requests; a set false is still a value to send.
    std::optional<bool> runInline;

    bool operator==(const StartAgentRunRequest&) const = default;

    static auto jsonFields()
    {
        using R = StartAgentRunRequest;
        return json::FieldTable {
            json::optional("trigger_kind", &R::triggerKind),
            json::optional("trigger_payload", &R::triggerPayload),
            json::optional("content_hash", &R::contentHash),
            json::optional("idempotency_key", &R::idempotencyKey),
            json::optional("run_inline", &R::runInline),
        };
    }
};

// One numbered step of a run. kind is the service's free text.
struct AgentStep {
    std::string id;
    std::string runId;
    // The step's number within its run, separate from the string id; the struct does not check
    // that it is unique or non-negative.
    std::int64_t idx = 0;
    std::string kind;
    // Not optional, unlike a run's triggerPayload: a step without data holds an empty map.
    std::map<std::string, JSONValue> payload;
    std::optional<std::string> idempotencyKey;
    Timestamp createdAt {};
    Timestamp updatedAt {};

    bool operator==(const AgentStep&) const = default;

    static auto jsonFields()
    {
        using R = AgentStep;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("run_id", &R::runId),
            json::required("idx", &R::idx),
            json::required("kind", &R::kind),
            json::required("payload", &R::payload),
            json::optional("idempotency_key", &R::idempotencyKey),
            json::required("created_at", &R::createdAt),
            json::required("updated_at", &R::updatedAt),
        };
    }
};

struct AgentStepListResponse {
    // Keeps the order in which it was filled; nothing here sorts by idx, so sort first if the step
    // order matters.
    std::vector<AgentStep> steps;

    bool operator==(const AgentStepListResponse&) const = default;

    static auto jsonFields()
    {
        using R = AgentStepListResponse;
        return json::FieldTable { json::required("steps", &R::steps) };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsAgent.cpp.
extern template struct vell::json::Codec<vell::AgentRun>;
extern template struct vell::json::Codec<vell::AgentRunListResponse>;
extern template struct vell::json::Codec<vell::StartAgentRunRequest>;
extern template struct vell::json::Codec<vell::AgentStep>;
extern template struct vell::json::Codec<vell::AgentStepListResponse>;
