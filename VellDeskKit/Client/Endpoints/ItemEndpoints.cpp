// The unified inbox and items: links, notes, documents and media, with an
// item's spoken summary. (The item upload lives with the other uploads.)
#include "Client/APIClientCalls.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/InboxClient.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"

namespace vell {

namespace {

// Serves the inbox and the items in it, with filters and paging in the query and the fields of a
// new item in the body. Calls on one item build their path with itemPath, which adds the suffix
// after the id has become one segment, so the suffix keeps its slashes: "42" and "/summary/audio"
// give "/api/items/42/summary/audio". JSON replies are decoded to the returned type, while the
// audio file comes back as raw bytes.
QString itemPath(const QString& itemId, const char* suffix = "")
{
    return QStringLiteral("/api/items/") + pathSegment(itemId) + QLatin1String(suffix);
}

} // namespace

// Pages by cursor, where listItems pages by offset. An absent cursor is left out of the query, so
// a first page is asked for with nullopt and not with an empty text, which would still be sent.
QCoro::Task<InboxResponse> InboxClient::listInbox(std::optional<InboxSourceKind> sourceKind,
    std::optional<InboxStatusFilter> status, std::optional<QString> folderId, int limit, std::optional<QString> cursor)
{
    QueryList query;
    query.addNumber("limit", limit).addRawIf("source_kind", sourceKind).addRawIf("status", status);
    query.addIf("folder_id", folderId).addIf("cursor", cursor);
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/inbox"));
    spec.query(query.items());
    co_return co_await request<InboxResponse>(std::move(spec));
}

// source and kind are plain texts, so the compiler does not catch a misspelt value. Absent
// optionals stay nullopt through stdText and do not become empty texts.
QCoro::Task<Item> InboxClient::createItem(QString source, QString kind, std::optional<QString> title,
    std::optional<QString> body, std::optional<QString> url, std::optional<QString> folderId)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/items"));
    spec.body(CreateItemRequest {
        source.toStdString(), kind.toStdString(), stdText(title), stdText(body), stdText(url), stdText(folderId) });
    co_return co_await request<Item>(std::move(spec));
}

QCoro::Task<ItemListResponse> InboxClient::listItems(
    std::optional<QString> source, std::optional<QString> kind, std::optional<QString> folderId, int limit, int offset)
{
    QueryList query;
    // Both numbers are sent even at zero; limit 50 with offset 100 asks for the third page of
    // fifty.
    query.addNumber("limit", limit).addNumber("offset", offset);
    query.addIf("source", source).addIf("kind", kind).addIf("folder_id", folderId);
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/items"));
    spec.query(query.items());
    co_return co_await request<ItemListResponse>(std::move(spec));
}

QCoro::Task<Item> InboxClient::getItem(QString itemId)
{
    APIRequest spec(HTTPMethod::GET, itemPath(itemId));
    co_return co_await request<Item>(std::move(spec));
}

QCoro::Task<void> InboxClient::deleteItem(QString itemId)
{
    APIRequest spec(HTTPMethod::DELETE, itemPath(itemId));
    co_await requestVoid(std::move(spec));
}

QCoro::Task<SummaryAudioState> InboxClient::getItemSummaryAudio(QString itemId)
{
    APIRequest spec(HTTPMethod::GET, itemPath(itemId, "/summary/audio"));
    co_return co_await request<SummaryAudioState>(std::move(spec));
}

// Shares its path with getItemSummaryAudio, and the verb alone tells them apart. The reply is a
// state, not the sound; the bytes come from downloadItemSummaryAudio.
QCoro::Task<SummaryAudioState> InboxClient::generateItemSummaryAudio(QString itemId)
{
    APIRequest spec(HTTPMethod::POST, itemPath(itemId, "/summary/audio"));
    co_return co_await request<SummaryAudioState>(std::move(spec));
}

QCoro::Task<QByteArray> InboxClient::downloadItemSummaryAudio(QString itemId)
{
    APIRequest spec(HTTPMethod::GET, itemPath(itemId, "/summary/audio/file"));
    spec.deadline(APIClient::kLargeDownloadDeadlineSeconds);
    co_return co_await requestData(std::move(spec));
}

} // namespace vell
