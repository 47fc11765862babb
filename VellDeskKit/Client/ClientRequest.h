#pragma once

#include "Foundation/Async/Clock.h"

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace vell {

// One query item; an absent value is written as the name alone.
struct QueryItem {
    QString name;
    std::optional<QString> value;
};

// A request as the client built it: the network request (URL, headers,
// idle time-out), the overall deadline, the method and the body. The body is bytes in memory, or a file
// streamed from disk when `bodyFilePath` is set (uploads).
struct BuiltRequest {
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    QString bodyFilePath;
    // Told the bytes of a file body sent so far and the body's size, on the
    // main thread, as the upload goes (again from zero on a retry).
    std::function<void(qint64 sent, qint64 total)> uploadProgress;
    // The longest the whole transfer may take, from the first hop to the
    // last byte of the reply (to the head of a reply that is read as a
    // stream), however steadily bytes arrive; none: only the idle time-out
    // of the network request applies. Timed on `clock`, the system's when
    // none is given.
    std::optional<std::chrono::milliseconds> deadline;
    Clock* clock = nullptr;
};

// An HTTP reply: status, headers and the whole body.
struct HTTPReply {
    int statusCode = 0;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

} // namespace vell
