// The service's deployment: system information, the data map, and moving the
// user's data to a self-hosted server.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"

namespace vell {

// Fetches deployment details and drives the move to a self-hosted server, one HTTP request per
// method. Each builds an APIRequest, moves it into request<T> and returns the awaited T; nothing
// is caught here, so an exception from the request reaches whoever awaits the task.
QCoro::Task<SystemInfo> AccountClient::getSystemInfo()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/system/info"));
    co_return co_await request<SystemInfo>(std::move(spec));
}

QCoro::Task<DataOwnershipMap> AccountClient::getSystemDataMap()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/system/data-map"));
    co_return co_await request<DataOwnershipMap>(std::move(spec));
}

QCoro::Task<SelfHostMigrationContract> AccountClient::getSelfHostMigrationContract()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/self-host/migration/contract"));
    co_return co_await request<SelfHostMigrationContract>(std::move(spec));
}

QCoro::Task<SelfHostProvisionResponse> AccountClient::provisionSelfHost(SelfHostProvisionRequest provision)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/self-host/provision"));
    // Moving is fine here: provision is a by-value parameter, so the coroutine owns it across
    // suspension.
    spec.body(std::move(provision));
    co_return co_await request<SelfHostProvisionResponse>(std::move(spec));
}

} // namespace vell
