/*
 * Builds the JSON replies that scripted list and folder requests answer with, and reads single
 * query parameters back out of the requests a FakeService recorded.
 */
#pragma once

#include "support/FakeService.h"

#include <QByteArray>
#include <QString>
#include <QUrlQuery>
#include <string>

namespace vell::test {

// A recording as the service lists it.
inline QByteArray recordingJson(const char* id, const char* status, const char* folderId = nullptr)
{
    // The arguments are pasted in unescaped, so a quote or backslash in them breaks the JSON.
    QByteArray json = QByteArray(R"({"id":")") + id + R"(","type":"meeting","status":")" + status
        + R"(","created_at":"2025-01-31T09:30:00Z")";
    // Null leaves the key out; it is not sent as null.
    if (folderId)
        json += QByteArray(R"(,"folder_id":")") + folderId + "\"";
    return json + "}";
}

inline QByteArray folderJson(const char* id, const char* name, const char* createdAt = "2025-01-31T09:30:00Z")
{
    return QByteArray(R"({"id":")") + id + R"(","name":")" + name + R"(","created_at":")" + createdAt + "\"}";
}

inline QString queryValue(const RecordedRequest& request, const QString& key)
{
    return QUrlQuery(QString::fromUtf8(request.rawQuery())).queryItemValue(key);
}

} // namespace vell::test
