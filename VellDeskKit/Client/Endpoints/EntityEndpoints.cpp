// Knowledge entities: people, organisations, projects and topics.
#include "Client/APIClientCalls.h"
#include "Client/BrainClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"

namespace vell {

// Reads knowledge entities, either as a list or one by id with its detail. With no type given,
// addRawIf adds nothing and the query list stays empty, so the listing carries no filter.
QCoro::Task<std::vector<Entity>> BrainClient::listEntities(std::optional<EntityType> type)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/entities"));
    spec.query(QueryList().addRawIf("type", type).items());
    co_return co_await request<std::vector<Entity>>(std::move(spec));
}

QCoro::Task<EntityDetail> BrainClient::getEntity(QString entityId)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/entities/") + pathSegment(entityId));
    co_return co_await request<EntityDetail>(std::move(spec));
}

} // namespace vell
