// Comparisons over a set of items, and action items.
#include "Client/APIClientCalls.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/InboxClient.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"

#include <map>

namespace vell {

// Ids are copied in the caller's order, duplicates included, and an empty list is sent as it is;
// any minimum number of items has to be checked elsewhere.
QCoro::Task<ComparisonSet> InboxClient::createComparison(
    QStringList itemIds, std::optional<QString> title, std::optional<QString> intent)
{
    CreateComparisonRequest body;
    for (const QString& id : itemIds)
        body.itemIds.push_back(id.toStdString());
    body.title = stdText(title);
    body.intent = stdText(intent);
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/comparisons"));
    spec.body(std::move(body));
    co_return co_await request<ComparisonSet>(std::move(spec));
}

// Both numbers are required and go into the query on each call, so a caller steps through pages by
// raising offset: with a limit of 20, the offsets are 0, 20, 40. The reply is a bare array,
// decoded straight into a vector.
QCoro::Task<std::vector<ComparisonListEntry>> InboxClient::listComparisons(int limit, int offset)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/comparisons"));
    spec.query(QueryList().addNumber("limit", limit).addNumber("offset", offset).items());
    co_return co_await request<std::vector<ComparisonListEntry>>(std::move(spec));
}

QCoro::Task<ComparisonSet> InboxClient::getComparison(QString comparisonId)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/comparisons/") + pathSegment(comparisonId));
    co_return co_await request<ComparisonSet>(std::move(spec));
}

QCoro::Task<void> InboxClient::deleteComparison(QString comparisonId)
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/comparisons/") + pathSegment(comparisonId));
    co_await requestVoid(std::move(spec));
}

QCoro::Task<std::vector<ActionItem>> InboxClient::listActionItems(
    std::optional<ActionItemStatus> status, std::optional<ActionItemPriority> priority)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/action-items"));
    // Either filter can be set alone. Both are enums, so they go through addRawIf rather than the
    // text or number helpers.
    spec.query(QueryList().addRawIf("status", status).addRawIf("priority", priority).items());
    co_return co_await request<std::vector<ActionItem>>(std::move(spec));
}

// Status is the one field this call can change, so a single-entry map stands in for a request
// struct and becomes an object with the key "status".
QCoro::Task<ActionItem> InboxClient::updateActionItem(QString actionItemId, ActionItemStatus status)
{
    std::map<std::string, std::string> body;
    // The enum is sent as its JSON text from enumToString, not as a number. The map holds its own
    // string copy, which is then moved into the request.
    body["status"] = std::string(json::enumToString(status));
    APIRequest spec(HTTPMethod::PATCH, QStringLiteral("/api/action-items/") + pathSegment(actionItemId));
    spec.body(std::move(body));
    co_return co_await request<ActionItem>(std::move(spec));
}

QCoro::Task<void> InboxClient::deleteActionItem(QString actionItemId)
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/action-items/") + pathSegment(actionItemId));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
