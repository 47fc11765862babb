#pragma once

#include "Client/ClientRequest.h"
#include "Client/PathSegment.h"
#include "Foundation/Json/JsonEnumStrings.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// Texts cross from the caller's QString to the wire records' UTF-8.
inline std::optional<std::string> stdText(const std::optional<QString>& text)
{
    return text ? std::optional<std::string>(text->toStdString()) : std::nullopt;
}

// "/api/recordings/" + the id as one segment + the rest ("/share").
inline QString recordingPath(const QString& recordingId, const char* suffix = "")
{
    return QStringLiteral("/api/recordings/") + pathSegment(recordingId) + QLatin1String(suffix);
}

// The query items of one operation, in the order they are added: integers in
// decimal, Booleans as "true" or "false", enumerations by raw value, texts
// unchanged. The `If` forms leave an item out when its argument is absent
// (an empty text is still sent); `addIfNotEmpty` leaves out an empty one too.
class QueryList final {
public:
    QueryList& add(const char* name, const QString& value)
    {
        m_items.append(QueryItem { QString::fromLatin1(name), value });
        return *this;
    }
    QueryList& addNumber(const char* name, std::int64_t value) { return add(name, QString::number(value)); }
    QueryList& addBool(const char* name, bool value)
    {
        return add(name, value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    template <json::HasEnumStrings E> QueryList& addRaw(const char* name, E value)
    {
        const auto raw = json::enumToString(value);
        return add(name, QString::fromUtf8(raw.data(), qsizetype(raw.size())));
    }

    QueryList& addIf(const char* name, const std::optional<QString>& value)
    {
        return value ? add(name, *value) : *this;
    }
    QueryList& addIfNotEmpty(const char* name, const std::optional<QString>& value)
    {
        return value && !value->isEmpty() ? add(name, *value) : *this;
    }
    QueryList& addNumberIf(const char* name, const std::optional<int>& value)
    {
        return value ? addNumber(name, *value) : *this;
    }
    template <json::HasEnumStrings E> QueryList& addRawIf(const char* name, const std::optional<E>& value)
    {
        return value ? addRaw(name, *value) : *this;
    }

    QList<QueryItem> items() const { return m_items; }

private:
    QList<QueryItem> m_items;
};

} // namespace vell
