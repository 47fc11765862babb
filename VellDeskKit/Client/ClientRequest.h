#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <optional>
#include <utility>

namespace vell {

// One query item; an absent value is written as the name alone.
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

// A request as the client built it: the network request (URL, headers,
// timeout), the method and the body. The body is bytes in memory, or a file
// streamed from disk when `bodyFilePath` is set (uploads).
struct BuiltRequest {
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    QString bodyFilePath;
};

// An HTTP reply: status, headers and the whole body.
struct HTTPReply {
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

} // namespace vell
