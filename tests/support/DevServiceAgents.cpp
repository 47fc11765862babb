// The development service's agent routes: what agents can do, the user's
// agents, their runs with steps, the actions a run proposes for approval, and
// the desktop agent's transport (device heartbeats, the queue of desktop
// actions, their results). Each account's agents live in memory.
#include "Client/RequestBodies.h"
#include "Models/AgentAction.h"
#include "Models/AgentCapabilitiesResponse.h"
#include "Models/AgentDefinition.h"
#include "Models/AgentRun.h"
#include "Models/DesktopActionQueue.h"
#include "support/DevServiceShared.h"

#include <QUuid>
#include <algorithm>
#include <chrono>

namespace vell::test {

using namespace devservice;

// The one object behind all agent routes. Everything in it is split by account, and the handlers
// reach their data through of(), so an id that belongs to another account is simply not found.
struct DevService::AgentState {
    struct PerAccount {
        std::vector<AgentDefinition> agents;
        std::vector<AgentRun> runs; // newest first
        std::map<std::string, std::vector<AgentStep>> steps; // by run id
        std::vector<AgentAction> actions; // newest first
        std::map<std::string, std::string> devices; // id -> name
    };
    std::map<std::string, PerAccount> accounts; // by account id

    // Creates an empty entry on first use, so a new account needs no setup. References into a
    // std::map stay valid while other entries are added, which lets a handler hold on to the
    // result.
    PerAccount& of(const Account& account) { return accounts[account.user.id]; }
};

namespace {

// The prefix plus the first eight hex digits of a random UUID, for example "run-1f2e3d4c". It has
// no slash, so it can be used as one path segment.
std::string newId(const char* prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString();
}

// The id doubles as the runtime tool's name. The approval flag sets both requiresApproval and the
// safety note, so the two cannot contradict each other.
AgentCapability capability(const char* id, const char* label, const char* category, const char* description,
    const char* risk, bool approval, std::vector<std::string> scopes)
{
    AgentCapability c;
    c.id = id;
    c.label = label;
    c.category = category;
    c.description = description;
    c.availability = "available";
    c.runtimeTool = id;
    c.surfaces = { "chat", "agents" };
    c.requiresApproval = approval;
    c.cloudSupported = true;
    c.selfHostSupported = true;
    c.riskLevel = risk;
    c.permissionScopes = std::move(scopes);
    c.safetyNotes = approval ? "Asks before it acts." : "Reads only.";
    return c;
}

// Built anew for each request and the same for all accounts; it does not look at the agents that
// exist.
AgentCapabilitiesResponse capabilities()
{
    AgentCapabilitiesResponse r;
    r.schemaVersion = "2025-01";
    r.deploymentMode = DeploymentMode::vellCloud;
    r.maxSteps = 12;
    r.runtimeModes = {
        { "cloud", "Cloud", "Runs on the service", true },
        { "desktop", "This computer", "Acts in applications on this computer", true },
    };
    r.capabilities = {
        capability("library.search", "Search the library", "library", "Finds recordings, notes and items.", "low",
            false, { "library:read" }),
        capability("summary.write", "Write summaries", "library", "Summarises what it found.", "low", false,
            { "library:read" }),
        capability("telegram.send", "Send a Telegram message", "messaging", "Sends a message from your bot.", "medium",
            true, { "telegram:send" }),
        capability("desktop.type", "Type on this computer", "desktop", "Types text into the focused application.",
            "high", true, { "desktop:input" }),
    };
    // Describes the same tool as the telegram.send capability above, so its id, approval flag and
    // scope have to be kept equal to that entry. startRun() uses the same tool name, and its
    // action kind equals the side effect given here.
    AgentToolContract send;
    send.name = "telegram.send";
    send.capabilityId = "telegram.send";
    send.kind = "action";
    send.description = "Sends one message.";
    send.sideEffect = "external_message";
    send.requiresApproval = true;
    send.argsSchema = { { "type", JSONValue::string("object") } };
    send.resultSchema = { { "type", JSONValue::string("object") } };
    send.permissionScopes = { "telegram:send" };
    r.toolContracts = { send };
    return r;
}

// Takes the id and both times from the run, so these have to be set on the run before its steps
// are built.
AgentStep step(const AgentRun& run, std::int64_t idx, const char* kind, std::map<std::string, JSONValue> payload)
{
    AgentStep s;
    s.id = newId("step-");
    s.runId = run.id;
    s.idx = idx;
    s.kind = kind;
    s.payload = std::move(payload);
    s.createdAt = run.createdAt;
    s.updatedAt = run.createdAt;
    return s;
}

// A run that has searched, written its message and now waits for the user to
// approve sending it.
void startRun(DevService::AgentState::PerAccount& mine, AgentDefinition& agent, const StartAgentRunRequest& start)
{
    AgentRun run;
    run.id = newId("run-");
    run.agentId = agent.id;
    run.triggerKind = start.triggerKind.value_or(AgentRunTriggerKind::manual);
    // Without a key from the client the run's own id is used, so this field is filled either way.
    // It relies on run.id having been set above.
    run.triggerKey = start.idempotencyKey.value_or(run.id);
    run.triggerPayload = start.triggerPayload;
    run.contentHash = start.contentHash;
    run.status = "waiting_approval";
    run.createdAt = stampNow();
    run.updatedAt = run.createdAt;
    run.startedAt = run.createdAt;
    run.heartbeatAt = run.createdAt;
    run.plan = std::map<std::string, JSONValue> { { "goal",
        JSONValue::string("Collect what happened today and send it as a short digest") } };
    // Steps are kept apart from the run, under its id, and the steps route reads them from there.
    mine.steps[run.id] = {
        step(run, 0, "tool_call",
            { { "tool", JSONValue::string("library.search") }, { "query", JSONValue::string("today") } }),
        step(run, 1, "tool_result", { { "found", JSONValue::int_(3) } }),
        step(run, 2, "approval", { { "tool", JSONValue::string("telegram.send") } }),
    };
    // The index after steps 0, 1 and 2; it has to change along with the list above.
    run.nextStepIdx = 3;

    // The action that the user is asked to decide on. It carries the run's id, by which the
    // resolve and cancel routes find it, and its stepIdx names the approval step above. It has to
    // start as "pending", because resolve refuses any other status.
    AgentAction action;
    action.id = newId("act-");
    action.agentId = agent.id;
    action.runId = run.id;
    action.stepIdx = 2;
    action.kind = "external_message";
    action.tool = "telegram.send";
    action.status = "pending";
    action.preview = "Today: weekly planning (30 min), an idea for the onboarding, a customer call.";
    action.recipient = "Telegram: Dev User";
    action.expiresAt = run.createdAt + std::chrono::hours(24);
    // Inserted at the front because the list functions keep the stored order and stop at the
    // limit: with limit=1 the newest action must be the one returned.
    mine.actions.insert(mine.actions.begin(), action);

    agent.lastRunAt = run.createdAt;
    // Stored last, when all fields are filled, since the vector gets a copy. It has to go to the
    // front: the route that starts a run answers with runs.front().
    mine.runs.insert(mine.runs.begin(), run);
}

// Runs with the given status (an empty status matches all), at most `limit`.
AgentRunListResponse runsOf(
    const std::vector<AgentRun>& runs, const RecordedRequest& request, const std::optional<std::string>& agentId)
{
    const QString status = queryValue(request, "status");
    bool limited = false;
    // A missing or unreadable limit leaves the flag false and returns all matches, while limit=0
    // returns none.
    const int limit = queryValue(request, "limit").toInt(&limited);
    AgentRunListResponse list;
    for (const AgentRun& run : runs) {
        if (agentId && run.agentId != *agentId)
            continue;
        if (!status.isEmpty() && run.status != status.toStdString())
            continue;
        // Tested after the filters, so the limit counts matching runs. With limit=2 and a status
        // filter, runs with another status in between do not use it up.
        if (limited && limit >= 0 && list.runs.size() >= std::size_t(limit))
            break;
        list.runs.push_back(run);
    }
    return list;
}

// Filters like runsOf(), but the limit arrives as a plain number, and a negative one means no
// limit. An empty status or an empty runId turns that filter off.
AgentActionListResponse actionsOf(
    const std::vector<AgentAction>& actions, const QString& status, const std::optional<std::string>& runId, int limit)
{
    AgentActionListResponse list;
    for (const AgentAction& action : actions) {
        if (runId && action.runId != runId)
            continue;
        if (!status.isEmpty() && action.status != status.toStdString())
            continue;
        if (limit >= 0 && list.actions.size() >= std::size_t(limit))
            break;
        list.actions.push_back(action);
    }
    return list;
}

// Ends a run with the given final status. Both times come from a single stampNow() call, so
// finishedAt and updatedAt are equal.
void finish(AgentRun& run, const char* status)
{
    run.status = status;
    run.finishedAt = stampNow();
    run.updatedAt = *run.finishedAt;
}

} // namespace

void DevService::installAgentRoutes()
{
    m_agents = std::make_shared<AgentState>();
    // The handlers below capture this reference, so m_agents has to keep the same object for as
    // long as they can be called. Replacing it later would leave them with a dangling reference.
    AgentState& state = *m_agents;
    const QString prefix = QStringLiteral("/api/agents/");

    m_http.on("GET", QStringLiteral("/api/agents/capabilities")).handle([this](const RecordedRequest& request) {
        return bearerAccount(request) ? reply(200, capabilities()) : detail(401, "Not authenticated");
    });

    m_http.on("GET", QStringLiteral("/api/agents")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        bool limited = false;
        const int limit = queryValue(request, "limit").toInt(&limited);
        AgentListResponse list;
        // Agents come in the order in which they were created, unlike runs and actions, which are
        // stored newest first.
        for (const AgentDefinition& agent : state.of(*account).agents) {
            if (limited && limit >= 0 && list.agents.size() >= std::size_t(limit))
                break;
            list.agents.push_back(agent);
        }
        return reply(200, list);
    });

    m_http.on("POST", QStringLiteral("/api/agents")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<AgentCreateRequest>(request);
        // A body that cannot be read and a name made only of spaces get the same 422. The name is
        // trimmed for this test only and is stored as it was sent.
        if (!form || QString::fromStdString(form->name).trimmed().isEmpty())
            return detail(422, "An agent needs a name");
        AgentDefinition agent;
        agent.id = newId("agent-");
        agent.name = form->name;
        // Fields the client leaves out get defaults: a custom agent that is started by hand, asks
        // before it acts and is turned on. nextRunAt has no default and stays empty.
        agent.kind = form->kind.value_or("custom");
        agent.triggerType = form->triggerType.value_or(AgentTriggerType::manual);
        agent.config = form->config.value_or(std::map<std::string, JSONValue> {});
        agent.autonomy = form->autonomy.value_or("ask");
        agent.enabled = form->enabled.value_or(true);
        agent.nextRunAt = form->nextRunAt;
        agent.createdAt = stampNow();
        agent.updatedAt = agent.createdAt;
        state.of(*account).agents.push_back(agent);
        return reply(200, agent);
    });

    // Lists the runs of all the account's agents. This path has to win over the wildcard route
    // below, which would take "runs" for an agent's id and answer 404; the same goes for "actions"
    // and "capabilities".
    m_http.on("GET", QStringLiteral("/api/agents/runs")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        return account ? reply(200, runsOf(state.of(*account).runs, request, std::nullopt))
                       : detail(401, "Not authenticated");
    });

    m_http.on("GET", QStringLiteral("/api/agents/actions")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        bool limited = false;
        const int limit = queryValue(request, "limit").toInt(&limited);
        // actionsOf() expects -1 when there is no limit, so a limit that is missing or cannot be
        // read is turned into that.
        return reply(200,
            actionsOf(state.of(*account).actions, queryValue(request, "status"), std::nullopt, limited ? limit : -1));
    });

    // Everything under one agent: the agent itself, its runs, a run's steps
    // and actions, the decision on an action and a desktop action's result.
    auto agentRoute = [this, &state, prefix](const RecordedRequest& request) {
        // The number of path segments after the prefix selects the case: one is the agent, two its
        // runs, three a single run, four that run's steps, actions or cancel, and six a decision
        // or a desktop result. For example, "a/runs/r/actions/x/resolve" has six.
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        AgentState::PerAccount& mine = state.of(*account);
        const QStringList parts = segmentsAfter(request, prefix);
        // The test for an empty list guards parts[0]. A path without segments matches no agent and
        // ends in the 404, so the code below can count on at least one segment.
        const auto agent = std::find_if(mine.agents.begin(), mine.agents.end(),
            [&](const AgentDefinition& a) { return !parts.isEmpty() && a.id == parts[0].toStdString(); });
        if (agent == mine.agents.end())
            return detail(404, "Agent not found");
        const QByteArray& method = request.method;

        if (parts.size() == 1) {
            if (method == "DELETE") {
                // Copied because the erase invalidates the iterator, and the id is still needed to
                // find the actions. Those go as well, since they can be decided only through the
                // agent's path. The runs stay in the account's list.
                const std::string id = agent->id;
                mine.agents.erase(agent);
                std::erase_if(mine.actions, [&](const AgentAction& a) { return a.agentId == id; });
                return message("Agent deleted");
            }
            if (method == "PATCH") {
                const auto changes = body<AgentUpdateRequest>(request);
                if (!changes)
                    return detail(422, "Malformed request");
                // Fields that are absent from the request keep their value. Each is tested on its
                // own, so a client can send just the one it wants to change.
                if (changes->name)
                    agent->name = *changes->name;
                if (changes->kind)
                    agent->kind = *changes->kind;
                if (changes->triggerType)
                    agent->triggerType = *changes->triggerType;
                if (changes->config)
                    agent->config = *changes->config;
                if (changes->autonomy)
                    agent->autonomy = *changes->autonomy;
                if (changes->enabled)
                    agent->enabled = *changes->enabled;
                if (changes->nextRunAt)
                    agent->nextRunAt = changes->nextRunAt;
                agent->updatedAt = stampNow();
                return reply(200, *agent);
            }
            return detail(405, "Method Not Allowed");
        }
        // A path with one segment has returned by now, so parts[1] exists.
        if (parts[1] != QLatin1String("runs"))
            return detail(404, "Not Found");
        if (parts.size() == 2) {
            if (method == "GET")
                return reply(200, runsOf(mine.runs, request, agent->id));
            if (method != "POST")
                return detail(405, "Method Not Allowed");
            // An empty body is a valid start without options and gives a manual run. A body that
            // is there but cannot be read is refused with a 422.
            const auto start = request.body.isEmpty() ? std::optional<StartAgentRunRequest>(StartAgentRunRequest {})
                                                      : body<StartAgentRunRequest>(request);
            if (!start)
                return detail(422, "Malformed request");
            if (!agent->enabled)
                return detail(409, "The agent is turned off");
            startRun(mine, *agent, *start);
            return reply(200, mine.runs.front());
        }
        // The run has to belong to the agent in the path; the id of another agent's run gives a
        // 404 even though the account owns both. At least three segments are certain here.
        const auto run = std::find_if(mine.runs.begin(), mine.runs.end(),
            [&](const AgentRun& r) { return r.id == parts[2].toStdString() && r.agentId == agent->id; });
        if (run == mine.runs.end())
            return detail(404, "Run not found");
        if (parts.size() == 3 && method == "GET")
            return reply(200, *run);
        const QString what = parts.size() > 3 ? parts[3] : QString();
        if (parts.size() == 4 && what == QLatin1String("steps") && method == "GET")
            return reply(200, AgentStepListResponse { mine.steps[run->id] });
        if (parts.size() == 4 && what == QLatin1String("actions") && method == "GET")
            return reply(200, actionsOf(mine.actions, {}, run->id, -1));
        if (parts.size() == 4 && what == QLatin1String("cancel") && method == "POST") {
            // Cancelling a run that is already over changes nothing and returns it as it is, so a
            // repeated cancel keeps the first finishedAt and a success is not overwritten.
            if (run->status == "succeeded" || run->status == "failed" || run->status == "cancelled")
                return reply(200, *run);
            run->cancelRequestedAt = stampNow();
            finish(*run, "cancelled");
            // Closes the open question together with the run. If the action stayed pending, a
            // later approval would still be accepted and would turn the cancelled run into a
            // succeeded one.
            for (AgentAction& action : mine.actions) {
                if (action.runId == run->id && action.status == "pending") {
                    action.status = "expired";
                    action.resolvedAt = run->finishedAt;
                }
            }
            return reply(200, *run);
        }
        if (parts.size() == 6 && what == QLatin1String("actions") && method == "POST") {
            if (parts[5] == QLatin1String("desktop_result")) {
                // The device must have been registered for this account by a heartbeat. The result
                // is not stored and the run does not change: the answer repeats the action id from
                // the path and the reported status, next to the run's present status.
                const auto result = body<DesktopResultRequest>(request);
                if (!result || !mine.devices.count(result->deviceId))
                    return detail(422, "Unknown device");
                DesktopResultResponse answer;
                answer.actionId = parts[4].toStdString();
                answer.status = std::string(json::enumToString(result->status));
                answer.runStatus = run->status;
                return reply(200, answer);
            }
            if (parts[5] != QLatin1String("resolve"))
                return detail(404, "Not Found");
            const auto decision = body<ResolveAgentActionRequest>(request);
            if (!decision)
                return detail(422, "Malformed request");
            // Both the action's id and its run have to fit, so an action cannot be decided through
            // the path of another run.
            const auto action = std::find_if(mine.actions.begin(), mine.actions.end(),
                [&](const AgentAction& a) { return a.id == parts[4].toStdString() && a.runId == run->id; });
            if (action == mine.actions.end())
                return detail(404, "Action not found");
            // A decision is final. A second one gets a 409, and so does a decision on an action
            // that expired when its run was cancelled.
            if (action->status != "pending")
                return detail(409, "The action was already decided");
            // Anything other than reject approves, so "always" takes the same path as a single
            // approval and in addition changes the agent further down.
            const bool approved = decision->decision != AgentActionDecision::reject;
            action->status = approved ? "executed" : "rejected";
            action->resolvedAt = stampNow();
            // No message is sent. The receipt gets a made-up id, such as "tg-1f2e3d4c", so the
            // client has something to show.
            if (approved)
                action->receipt
                    = std::map<std::string, JSONValue> { { "message_id", JSONValue::string(newId("tg-")) } };
            // A run proposes one action, so the decision on it ends the run: approval makes it
            // succeeded, rejection cancelled. This has to come before the answer is filled, which
            // reports the run's new status.
            finish(*run, approved ? "succeeded" : "cancelled");
            if (approved)
                run->result = std::map<std::string, JSONValue> { { "sent", JSONValue::bool_(true) } };
            // The approval is remembered on the agent itself, not on the run, so later reads of
            // the agent show the new autonomy.
            if (approved && decision->decision == AgentActionDecision::always)
                agent->autonomy = "auto";
            ResolveAgentActionResponse answer;
            answer.actionId = action->id;
            answer.status = action->status;
            answer.runStatus = run->status;
            answer.recipient = action->recipient;
            return reply(200, answer);
        }
        return detail(404, "Not Found");
    };
    // One handler serves all four methods and tells them apart itself, so a wrong method on an
    // agent or on its runs gets a 405.
    for (const char* method : { "GET", "POST", "PATCH", "DELETE" })
        m_http.on(method, prefix + QStringLiteral("*")).handle(agentRoute);

    // The desktop agent's transport. The development service never queues a
    // desktop action of its own; results for the chat's actions are taken.
    m_http.on("POST", QStringLiteral("/api/devices/heartbeat")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto heartbeat = body<DeviceHeartbeatRequest>(request);
        if (!heartbeat)
            return detail(422, "Malformed request");
        AgentState::PerAccount& mine = state.of(*account);
        std::string id = heartbeat->deviceId.value_or("");
        // An id this account has not registered is replaced, not refused. After a restart of the
        // service, for instance, an old id is unknown and the device gets a new one. The client
        // has to keep the id from the answer, because the routes for desktop actions and their
        // results look it up.
        if (id.empty() || !mine.devices.count(id))
            id = newId("device-");
        // Runs on each heartbeat, so a changed name is picked up; without a name the platform is
        // used.
        mine.devices[id] = heartbeat->name.value_or(heartbeat->platform);
        return reply(200, DeviceHeartbeatResponse { id, true });
    });
    m_http.on("GET", QStringLiteral("/api/devices/*")).handle([this, &state](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/devices/"));
        // The wildcard lets any path under the prefix through, so the form "<device
        // id>/desktop-actions" is checked here. This also ensures that parts[0] exists for the
        // lookup below.
        if (parts.size() != 2 || parts[1] != QLatin1String("desktop-actions"))
            return detail(404, "Not Found");
        // A device can ask for its queue only after a heartbeat under the same account.
        if (!state.of(*account).devices.count(parts[0].toStdString()))
            return detail(404, "Device not found");
        return reply(200, DesktopActionQueue {});
    });
}

} // namespace vell::test
