/*
 * String-built JSON bodies for the fake service to answer with, and two readers that look up a
 * query parameter in a request it recorded. Finished rows from the row builder are handed to the
 * page builder, which only joins them. No value is escaped, so an argument with a quote or
 * backslash in it would break the JSON.
 */
#pragma once

#include "support/FakeService.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <initializer_list>

namespace vell::test {

// One inbox row as the service lists it; `kind` "item", "recording" or "chat".
inline QByteArray inboxRowJson(
    const char* kind, const char* id, const char* title = nullptr, const char* status = "ready", const char* extra = "")
{
    // The row's id joins kind and id, so "item" and "3" give "item:3", while source_id and the
    // detail object carry the bare "3".
    QByteArray json = QByteArray(R"({"id":")") + kind + ":" + id + R"(","source_kind":")" + kind + R"(","source_id":")"
        + id + R"(","detail":{"kind":")" + kind + R"(","id":")" + id + "\"}";
    if (title)
        json += QByteArray(R"(,"title":")") + title + "\"";
    json += R"(,"source_label":"x","activity_at":"2025-01-31T09:30:00Z","created_at":"2025-01-31T09:30:00Z",)";
    json += QByteArray(R"("status":")") + status
        + R"(","is_starred":false,"is_pinned":false,"is_archived":false,"is_trashed":false)";
    // `extra` lands just before the closing brace, so it must begin with its own comma.
    return json + extra + "}";
}

inline QByteArray inboxPageJson(std::initializer_list<QByteArray> rows, const char* nextCursor = nullptr)
{
    QByteArrayList list(rows);
    QByteArray json = "{\"rows\":[" + list.join(',') + "]";
    // Without a cursor the key is left out and has_more is false.
    if (nextCursor)
        json += QByteArray(R"(,"next_cursor":")") + nextCursor + "\"";
    return json + R"(,"has_more":)" + (nextCursor ? "true" : "false") + "}";
}

// An item; `extra` is appended inside the object (",\"summary\":{...}").
inline QByteArray itemJson(const char* id, const char* status = "ready", const QByteArray& extra = {})
{
    return QByteArray(R"({"id":")") + id + R"(","source":"url","kind":"article","state":"ready","status":")" + status
        + R"(","created_at":"2025-01-31T09:30:00Z")" + extra + "}";
}

inline QByteArray summaryAudioJson(const char* status, const char* message = "Working")
{
    return QByteArray(R"({"source_kind":"item","source_id":"i1","status":")") + status + R"(","stage":"x",)"
        + R"("progress_percent":0,"message":")" + message + "\"}";
}

inline QString queryOf(const RecordedRequest& request, const char* key)
{
    return QUrlQuery(QString::fromUtf8(request.rawQuery())).queryItemValue(QString::fromLatin1(key));
}

// Needed beside queryOf, which gives an empty string both for an absent parameter and for an empty
// one.
inline bool hasQuery(const RecordedRequest& request, const char* key)
{
    return QUrlQuery(QString::fromUtf8(request.rawQuery())).hasQueryItem(QString::fromLatin1(key));
}

} // namespace vell::test
