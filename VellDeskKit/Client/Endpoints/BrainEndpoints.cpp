// The Brain: the knowledge graph's projection, its graph and entity pages;
// knowledge spaces with members, pages, review packs, context and export.
#include "Client/APIClientCalls.h"
#include "Client/BrainClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"
#include "Models/JSONValue.h"

#include <map>

namespace vell {

namespace {

// Escapes the space id and appends the suffix untouched, so callers pass a literal with its
// leading slash. There is no default suffix: space s1 with "/home" gives
// /api/brain/spaces/s1/home.
QString spacePath(const QString& spaceId, const char* suffix)
{
    return QStringLiteral("/api/brain/spaces/") + pathSegment(spaceId) + QLatin1String(suffix);
}

// Extends spacePath with an escaped pack id and a verb that brings its own slash. Space s1, pack
// p2 and "/accept" give /api/brain/spaces/s1/review-packs/p2/accept.
QString packPath(const QString& spaceId, const QString& packId, const char* verb)
{
    return spacePath(spaceId, "/review-packs/") + pathSegment(packId) + QLatin1String(verb);
}

} // namespace

QCoro::Task<BrainProjection> BrainClient::getBrain()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/brain"));
    co_return co_await request<BrainProjection>(std::move(spec));
}

QCoro::Task<BrainGraph> BrainClient::getBrainGraph(std::optional<QString> focus, bool includeSources, int limit)
{
    QueryList query;
    // The first two parameters are sent on each call because they are plain values. The focus goes
    // through addIfNotEmpty rather than addIf, so an empty text is treated like an absent focus
    // instead of being sent as an empty parameter.
    query.addBool("include_sources", includeSources).addNumber("limit", limit).addIfNotEmpty("focus", focus);
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/brain/graph"));
    spec.query(query.items());
    co_return co_await request<BrainGraph>(std::move(spec));
}

// Entity pages have their own root, /api/entities, so spacePath does not apply and the id is
// escaped here.
QCoro::Task<EntityPage> BrainClient::getEntityPage(QString entityId)
{
    APIRequest spec(
        HTTPMethod::GET, QStringLiteral("/api/entities/") + pathSegment(entityId) + QStringLiteral("/page"));
    co_return co_await request<EntityPage>(std::move(spec));
}

QCoro::Task<BrainSpacesResponse> BrainClient::listBrainSpaces()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/brain/spaces"));
    co_return co_await request<BrainSpacesResponse>(std::move(spec));
}

QCoro::Task<BrainSpace> BrainClient::createBrainSpace(BrainSpaceCreateRequest space)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/brain/spaces"));
    spec.body(std::move(space));
    co_return co_await request<BrainSpace>(std::move(spec));
}

// The role is free text at this level: it is passed on as given, with no check against a list of
// roles.
QCoro::Task<BrainSpaceMember> BrainClient::addBrainSpaceMember(QString spaceId, QString email, QString role)
{
    APIRequest spec(HTTPMethod::POST, spacePath(spaceId, "/members"));
    // Email first, then role; both are strings, so a swap would compile.
    spec.body(BrainSpaceMemberAddRequest { email.toStdString(), role.toStdString() });
    co_return co_await request<BrainSpaceMember>(std::move(spec));
}

QCoro::Task<BrainSpaceHome> BrainClient::getBrainSpaceHome(QString spaceId)
{
    APIRequest spec(HTTPMethod::GET, spacePath(spaceId, "/home"));
    co_return co_await request<BrainSpaceHome>(std::move(spec));
}

QCoro::Task<BrainPagesResponse> BrainClient::listBrainSpacePages(QString spaceId)
{
    APIRequest spec(HTTPMethod::GET, spacePath(spaceId, "/pages"));
    co_return co_await request<BrainPagesResponse>(std::move(spec));
}

QCoro::Task<BrainPage> BrainClient::createBrainSpacePage(QString spaceId, BrainSpacePageCreateRequest page)
{
    APIRequest spec(HTTPMethod::POST, spacePath(spaceId, "/pages"));
    spec.body(std::move(page));
    co_return co_await request<BrainPage>(std::move(spec));
}

// The status goes through addIf, where an empty text counts as given. To list packs without a
// filter, pass nullopt, not an empty string.
QCoro::Task<BrainReviewPacksResponse> BrainClient::listBrainReviewPacks(QString spaceId, std::optional<QString> status)
{
    APIRequest spec(HTTPMethod::GET, spacePath(spaceId, "/review-packs"));
    spec.query(QueryList().addIf("status", status).items());
    co_return co_await request<BrainReviewPacksResponse>(std::move(spec));
}

// The path says everything, so the POST has no body, in contrast to the rejection below. The reply
// is decoded as the review pack.
QCoro::Task<BrainReviewPack> BrainClient::acceptBrainReviewPack(QString spaceId, QString packId)
{
    APIRequest spec(HTTPMethod::POST, packPath(spaceId, packId, "/accept"));
    co_return co_await request<BrainReviewPack>(std::move(spec));
}

QCoro::Task<BrainReviewPack> BrainClient::rejectBrainReviewPack(
    QString spaceId, QString packId, std::optional<QString> reason)
{
    // The one body besides the recording move that writes a null.
    std::map<std::string, JSONValue> body;
    // The key is written in both cases, which is why a map of JSONValue is used here instead of a
    // struct with an optional member. Without a reason the body is {"reason": null}; with the
    // reason "duplicate" it is {"reason": "duplicate"}. An empty but present reason stays an empty
    // string and does not become null.
    body["reason"] = reason ? JSONValue::string(reason->toStdString()) : JSONValue::null();
    APIRequest spec(HTTPMethod::POST, packPath(spaceId, packId, "/reject"));
    spec.body(std::move(body));
    co_return co_await request<BrainReviewPack>(std::move(spec));
}

// The result is a review pack, the same type that accepting and rejecting return. Nothing here
// accepts it; that takes a separate acceptBrainReviewPack call.
QCoro::Task<BrainReviewPack> BrainClient::matchBrainSpace(QString spaceId, BrainSpaceMatchRequest match)
{
    APIRequest spec(HTTPMethod::POST, spacePath(spaceId, "/match"));
    spec.body(std::move(match));
    co_return co_await request<BrainReviewPack>(std::move(spec));
}

// The request is a structured object carried as a JSON body, hence POST although the call asks for
// context. The other space getters use GET.
QCoro::Task<BrainContextResponse> BrainClient::getBrainSpaceContext(QString spaceId, BrainSpaceContextRequest context)
{
    APIRequest spec(HTTPMethod::POST, spacePath(spaceId, "/context"));
    spec.body(std::move(context));
    co_return co_await request<BrainContextResponse>(std::move(spec));
}

// The profile is not optional, so it is added without a condition; an empty one is not filtered
// out here.
QCoro::Task<BrainExportResponse> BrainClient::exportBrainSpace(QString spaceId, QString profile)
{
    APIRequest spec(HTTPMethod::GET, spacePath(spaceId, "/export"));
    spec.query(QueryList().add("profile", profile).items());
    co_return co_await request<BrainExportResponse>(std::move(spec));
}

} // namespace vell
