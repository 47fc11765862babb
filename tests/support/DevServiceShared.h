#pragma once

// What the development service's route files share: the account record and
// the small reply helpers. Each area's routes live in a file of their own
// (DevService<Area>.cpp) defining one install function of DevService.

#include "Foundation/Json/JsonCodec.h"
#include "Models/Recording.h"
#include "Models/User.h"
#include "Models/UserSettings.h"
#include "support/DevService.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vell::test {

struct DevService::Account {
    User user;
    std::optional<QString> password;
    UserSettings settings;
    std::vector<Recording> recordings;
};

struct DevService::Grant {
    QString email;
    QString region;
    QDateTime expires;
};

namespace devservice {

inline QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return QString::fromLatin1(raw.toHex());
}

inline Timestamp timestampOf(const QDateTime& time)
{
    return Timestamp(std::chrono::microseconds(time.toMSecsSinceEpoch() * 1000));
}

inline Timestamp stampNow()
{
    return timestampOf(QDateTime::currentDateTimeUtc());
}

// The current time as the service writes it in text fields ("2025-01-31T09:30:00Z").
inline std::string nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

// The decoded path segments after `prefix` ("a1/runs/r1" gives three), or
// nothing when the path does not start with it.
inline QStringList segmentsAfter(const RecordedRequest& request, const QString& prefix)
{
    const QString path = QString::fromUtf8(request.path);
    if (!path.startsWith(prefix))
        return {};
    QStringList parts = path.mid(prefix.size()).split(u'/');
    for (QString& part : parts)
        part = QUrl::fromPercentEncoding(part.toUtf8());
    return parts;
}

// The value of one query item, decoded; `fallback` when it is absent.
inline QString queryValue(const RecordedRequest& request, const char* name, const QString& fallback = {})
{
    const QUrlQuery query(QString::fromUtf8(request.rawQuery()));
    const QString key = QString::fromLatin1(name);
    return query.hasQueryItem(key) ? query.queryItemValue(key, QUrl::FullyDecoded) : fallback;
}

inline FakeResponse detail(int status, const char* text)
{
    return FakeResponse::json(status, QByteArray(R"({"detail":")") + text + "\"}");
}

inline FakeResponse message(const char* text)
{
    return FakeResponse::json(200, QByteArray(R"({"message":")") + text + "\"}");
}

template <class T> FakeResponse reply(int status, const T& value)
{
    return FakeResponse::json(status, json::encodeToBytes(value));
}

// The request's body as T, or nothing when it does not decode.
template <class T> std::optional<T> body(const RecordedRequest& request)
{
    try {
        return json::decode<T>(request.body);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace devservice
} // namespace vell::test
