#pragma once

// What the main window's tests share: the replies they script and the main
// view's fixture.
#include "MainWindowFixture.h"

#include <QByteArray>

namespace vell::test {

// A recording as the service lists it, and its detail.

inline QByteArray recording(const char* id, const char* folder = nullptr)
{
    QByteArray json
        = QByteArray(R"({"id":")") + id + R"(","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z")";
    if (folder)
        json += QByteArray(R"(,"folder_id":")") + folder + "\"";
    return json + "}";
}

inline QByteArray detail(const char* id)
{
    return QByteArray(R"({"id":")") + id
        + R"(","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z","segments":[]})";
}

class MainViewTest : public MainWindowFixture { };

} // namespace vell::test
