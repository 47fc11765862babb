// Agents: capabilities, definitions, runs with their steps, and the actions
// runs propose for approval. (Desktop results go with the desktop agent.)
#include "Client/APIClientCalls.h"
#include "Client/AgentClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"

namespace vell {

namespace {

// The id passes through pathSegment, but the suffix is appended as it stands, so it must be a
// ready-made Latin-1 literal with its own leading slash. With id a1, the suffix "/runs" gives
// /api/agents/a1/runs, and the default empty suffix gives /api/agents/a1.
QString agentPath(const QString& agentId, const char* suffix = "")
{
    return QStringLiteral("/api/agents/") + pathSegment(agentId) + QLatin1String(suffix);
}

// Builds on agentPath, whose suffix here ends in a slash so that the run id can follow directly.
// Agent a1, run r2 and "/steps" give /api/agents/a1/runs/r2/steps.
QString runPath(const QString& agentId, const QString& runId, const char* suffix = "")
{
    return agentPath(agentId, "/runs/") + pathSegment(runId) + QLatin1String(suffix);
}

// "status" when given (an empty text counts), then "limit" when given.
QList<QueryItem> statusAndLimit(const std::optional<QString>& status, const std::optional<int>& limit)
{
    return QueryList().addIf("status", status).addNumberIf("limit", limit).items();
}

} // namespace

QCoro::Task<AgentCapabilitiesResponse> AgentClient::getAgentCapabilities()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/agents/capabilities"));
    co_return co_await request<AgentCapabilitiesResponse>(std::move(spec));
}

QCoro::Task<AgentListResponse> AgentClient::listAgents(std::optional<int> limit)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/agents"));
    // The limit is the sole parameter; statusAndLimit is not used because this call has no status
    // filter.
    spec.query(QueryList().addNumberIf("limit", limit).items());
    co_return co_await request<AgentListResponse>(std::move(spec));
}

QCoro::Task<AgentDefinition> AgentClient::createAgent(AgentCreateRequest agent)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/agents"));
    spec.body(std::move(agent));
    co_return co_await request<AgentDefinition>(std::move(spec));
}

// Sends the changes as a PATCH to the agent's own path, which deleteAgent shares, and yields the
// definition from the reply.
QCoro::Task<AgentDefinition> AgentClient::updateAgent(QString agentId, AgentUpdateRequest changes)
{
    APIRequest spec(HTTPMethod::PATCH, agentPath(agentId));
    spec.body(std::move(changes));
    co_return co_await request<AgentDefinition>(std::move(spec));
}

// Goes through requestVoid, as there is no reply value to decode. The co_await also makes the
// function a coroutine; it needs no co_return.
QCoro::Task<void> AgentClient::deleteAgent(QString agentId)
{
    APIRequest spec(HTTPMethod::DELETE, agentPath(agentId));
    co_await requestVoid(std::move(spec));
}

// Posts to the same path that listAgentRuns reads with GET. The returned AgentRun is the type
// getAgentRun fetches later by agent and run id.
QCoro::Task<AgentRun> AgentClient::startAgentRun(QString agentId, StartAgentRunRequest start)
{
    APIRequest spec(HTTPMethod::POST, agentPath(agentId, "/runs"));
    spec.body(std::move(start));
    co_return co_await request<AgentRun>(std::move(spec));
}

QCoro::Task<AgentRunListResponse> AgentClient::listAgentRuns(
    QString agentId, std::optional<QString> status, std::optional<int> limit)
{
    APIRequest spec(HTTPMethod::GET, agentPath(agentId, "/runs"));
    spec.query(statusAndLimit(status, limit));
    co_return co_await request<AgentRunListResponse>(std::move(spec));
}

// Takes no agent id: the fixed word runs stands where agentPath would put one. The filters are
// built as in listAgentRuns, so the two calls differ in path alone.
QCoro::Task<AgentRunListResponse> AgentClient::listAllAgentRuns(std::optional<QString> status, std::optional<int> limit)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/agents/runs"));
    spec.query(statusAndLimit(status, limit));
    co_return co_await request<AgentRunListResponse>(std::move(spec));
}

QCoro::Task<AgentRun> AgentClient::getAgentRun(QString agentId, QString runId)
{
    APIRequest spec(HTTPMethod::GET, runPath(agentId, runId));
    co_return co_await request<AgentRun>(std::move(spec));
}

QCoro::Task<AgentStepListResponse> AgentClient::listAgentRunSteps(QString agentId, QString runId)
{
    APIRequest spec(HTTPMethod::GET, runPath(agentId, runId, "/steps"));
    co_return co_await request<AgentStepListResponse>(std::move(spec));
}

// Cancelling is a POST to a sub-path, not a DELETE of the run, and its reply is decoded as the
// run. A CancelBody is sent even when no reason is given.
QCoro::Task<AgentRun> AgentClient::cancelAgentRun(QString agentId, QString runId, std::optional<QString> reason)
{
    APIRequest spec(HTTPMethod::POST, runPath(agentId, runId, "/cancel"));
    spec.body(CancelBody { stdText(reason) });
    co_return co_await request<AgentRun>(std::move(spec));
}

// Lists actions without naming an agent or run, with optional status and limit.
// listAgentRunActions is the counterpart for one run and takes no filters.
QCoro::Task<AgentActionListResponse> AgentClient::listAgentActions(
    std::optional<QString> status, std::optional<int> limit)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/agents/actions"));
    spec.query(statusAndLimit(status, limit));
    co_return co_await request<AgentActionListResponse>(std::move(spec));
}

QCoro::Task<AgentActionListResponse> AgentClient::listAgentRunActions(QString agentId, QString runId)
{
    APIRequest spec(HTTPMethod::GET, runPath(agentId, runId, "/actions"));
    co_return co_await request<AgentActionListResponse>(std::move(spec));
}

QCoro::Task<ResolveAgentActionResponse> AgentClient::resolveAgentAction(
    QString agentId, QString runId, QString actionId, ResolveAgentActionRequest decision)
{
    // The action id sits in the middle of the path, so the suffix ends in a slash and the id is
    // escaped separately before /resolve is added. Agent a1, run r2 and action x3 give
    // /api/agents/a1/runs/r2/actions/x3/resolve. Putting the id into the suffix would skip
    // pathSegment.
    APIRequest spec(
        HTTPMethod::POST, runPath(agentId, runId, "/actions/") + pathSegment(actionId) + QStringLiteral("/resolve"));
    spec.body(std::move(decision));
    co_return co_await request<ResolveAgentActionResponse>(std::move(spec));
}

} // namespace vell
