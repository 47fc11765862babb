#pragma once

#include "Client/AnyEncodable.h"
#include "Client/ClientRequest.h"
#include "Client/HTTPMethod.h"
#include "Foundation/Async/CancellationToken.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <utility>

namespace vell {

// Which headers a request carries besides the bearer token. Every ordinary
// request is JSON; the event streams also ask for "text/event-stream"; the
// multipart uploads name their boundary instead of JSON; a bare request (the
// export) carries no content type at all.
enum class RequestRoad { json, eventStream, multipart, bare };

// One request as an operation describes it, filled in with named setters
// before it is handed to the client:
//
//     APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/recordings"));
//     spec.query(std::move(items));
//     co_return co_await request<std::vector<Recording>>(std::move(spec));
//
// Only the method and the path are required. Absent query: the URL has no
// "?"; an empty list gives none either. Absent body: no body bytes.
class APIRequest final {
public:
    APIRequest(HTTPMethod method, QString path)
        : m_method(method)
        , m_path(std::move(path))
    {
    }

    APIRequest& query(QList<QueryItem> items)
    {
        m_query = std::move(items);
        return *this;
    }
    APIRequest& body(AnyEncodable value)
    {
        m_body = std::move(value);
        return *this;
    }
    APIRequest& timeout(double seconds)
    {
        m_timeoutSeconds = seconds;
        return *this;
    }
    // The overall deadline of the whole transfer (see BuiltRequest).
    APIRequest& deadline(double seconds)
    {
        m_deadlineSeconds = seconds;
        return *this;
    }
    APIRequest& road(RequestRoad road)
    {
        m_road = road;
        return *this;
    }
    // The multipart road with its boundary.
    APIRequest& multipart(QString boundary)
    {
        m_road = RequestRoad::multipart;
        m_boundary = std::move(boundary);
        return *this;
    }
    // Extra values for the failure report of this request.
    APIRequest& reportExtras(QVariantMap extras)
    {
        m_extras = std::move(extras);
        return *this;
    }
    APIRequest& cancellation(CancellationToken token)
    {
        m_cancellation = std::move(token);
        return *this;
    }

    HTTPMethod method() const { return m_method; }
    const QString& path() const { return m_path; }
    const std::optional<QList<QueryItem>>& queryItems() const { return m_query; }
    const std::optional<AnyEncodable>& bodyValue() const { return m_body; }
    std::optional<double> timeoutSeconds() const { return m_timeoutSeconds; }
    std::optional<double> deadlineSeconds() const { return m_deadlineSeconds; }
    RequestRoad roadKind() const { return m_road; }
    const QString& boundary() const { return m_boundary; }
    const QVariantMap& extras() const { return m_extras; }
    const CancellationToken& cancellationToken() const { return m_cancellation; }

private:
    HTTPMethod m_method;
    QString m_path;
    std::optional<QList<QueryItem>> m_query;
    std::optional<AnyEncodable> m_body;
    std::optional<double> m_timeoutSeconds;
    std::optional<double> m_deadlineSeconds;
    RequestRoad m_road = RequestRoad::json;
    QString m_boundary;
    QVariantMap m_extras;
    CancellationToken m_cancellation;
};

} // namespace vell
