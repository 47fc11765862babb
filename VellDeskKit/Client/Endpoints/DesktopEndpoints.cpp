// The desktop agent's road to the service: heartbeat, queued desktop actions
// and their results, for a chat or for an agent run.
#include "Client/APIClientCalls.h"
#include "Client/AgentClient.h"
#include "Client/PathSegment.h"

namespace vell {

QCoro::Task<DeviceHeartbeatResponse> AgentClient::sendDeviceHeartbeat(DeviceHeartbeatRequest request)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/devices/heartbeat"));
    spec.body(std::move(request));
    // The parameter named request hides the inherited member function, so this-> is required;
    // without it the call would not compile.
    co_return co_await this->request<DeviceHeartbeatResponse>(std::move(spec));
}

// The device id is part of the path, so it is escaped there and no query or body is needed.
QCoro::Task<DesktopActionQueue> AgentClient::listDesktopActions(QString deviceId)
{
    APIRequest spec(
        HTTPMethod::GET, QStringLiteral("/api/devices/") + pathSegment(deviceId) + QStringLiteral("/desktop-actions"));
    co_return co_await request<DesktopActionQueue>(std::move(spec));
}

// Reports the result of an action that belongs to a chat. submitAgentRunDesktopResult takes the
// same result type, so the caller must pick the method by where the action came from.
QCoro::Task<DesktopResultResponse> AgentClient::submitChatDesktopResult(
    QString chatId, QString actionId, DesktopResultRequest result)
{
    // Both ids are escaped separately, so a slash in one cannot be confused with a separator. Chat
    // c1 and action x3 give /api/companion/chats/c1/actions/x3/desktop_result.
    APIRequest spec(HTTPMethod::POST,
        QStringLiteral("/api/companion/chats/") + pathSegment(chatId) + QStringLiteral("/actions/")
            + pathSegment(actionId) + QStringLiteral("/desktop_result"));
    spec.body(std::move(result));
    co_return co_await request<DesktopResultResponse>(std::move(spec));
}

QCoro::Task<DesktopResultResponse> AgentClient::submitAgentRunDesktopResult(
    QString agentId, QString runId, QString actionId, DesktopResultRequest result)
{
    // Three ids lead to the action here: agent, run, action. As they are all QString, swapped
    // arguments compile and address a different path.
    APIRequest spec(HTTPMethod::POST,
        QStringLiteral("/api/agents/") + pathSegment(agentId) + QStringLiteral("/runs/") + pathSegment(runId)
            + QStringLiteral("/actions/") + pathSegment(actionId) + QStringLiteral("/desktop_result"));
    spec.body(std::move(result));
    co_return co_await request<DesktopResultResponse>(std::move(spec));
}

} // namespace vell
