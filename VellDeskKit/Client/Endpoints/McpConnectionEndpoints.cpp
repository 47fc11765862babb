// Outside MCP servers the service pulls content from.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"

namespace vell {

namespace {

// Manages the connections through which the service takes in content from outside MCP servers.
// Calls on an existing connection build their path with connectionPath, so "7" and "/sync" give
// "/api/mcp-connections/7/sync". Creating and updating return the connection as the service
// reports it, while syncing and deleting await requestVoid and return nothing.
QString connectionPath(const QString& connectionId, const char* suffix = "")
{
    return QStringLiteral("/api/mcp-connections/") + pathSegment(connectionId) + QLatin1String(suffix);
}

} // namespace

QCoro::Task<std::vector<McpIngestionConnection>> AccountClient::listMcpConnections()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/mcp-connections"));
    co_return co_await request<std::vector<McpIngestionConnection>>(std::move(spec));
}

QCoro::Task<McpIngestionConnection> AccountClient::createMcpConnection(QString serverLabel, QString serverUrl,
    QString authType, std::optional<QString> authToken, std::int64_t syncIntervalMinutes)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/mcp-connections"));
    spec.body(CreateMcpConnectionRequest { serverLabel.toStdString(), serverUrl.toStdString(), authType.toStdString(),
        stdText(authToken), syncIntervalMinutes });
    co_return co_await request<McpIngestionConnection>(std::move(spec));
}

// Only the enabled switch and the interval can be changed through this call. Both optionals reach
// the body as they are, so an absent value stays distinct from false or 0.
QCoro::Task<McpIngestionConnection> AccountClient::updateMcpConnection(
    QString connectionId, std::optional<bool> enabled, std::optional<std::int64_t> syncIntervalMinutes)
{
    APIRequest spec(HTTPMethod::PATCH, connectionPath(connectionId));
    spec.body(UpdateMcpConnectionRequest { enabled, syncIntervalMinutes });
    co_return co_await request<McpIngestionConnection>(std::move(spec));
}

// Gives back no result of the sync; a caller that wants the connection's state afterwards reads
// the list again.
QCoro::Task<void> AccountClient::syncMcpConnection(QString connectionId)
{
    APIRequest spec(HTTPMethod::POST, connectionPath(connectionId, "/sync"));
    co_await requestVoid(std::move(spec));
}

QCoro::Task<void> AccountClient::deleteMcpConnection(QString connectionId)
{
    APIRequest spec(HTTPMethod::DELETE, connectionPath(connectionId));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
