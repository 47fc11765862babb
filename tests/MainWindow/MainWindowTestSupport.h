/*
 * Gathers the includes, short names and JSON replies for the main window's tests. The two builders
 * join strings without escaping, so an id or folder must not hold quotes or backslashes. They are
 * inline because several test files include this header.
 */
#pragma once

// What the main window's tests (MainWindowTests.cpp, MainViewTests.cpp,
// MainViewNoticeAndFolderTests.cpp) share: the replies they script, the main
// view's fixture and what their cases use.
#include "Core/AppSettings.h"
#include "Core/Detached.h"
#include "Core/PermissionNotices.h"
#include "Design/DesignSystem.h"
#include "Design/FolderNameSheet.h"
#include "Design/VellComponents.h"
#include "Library/LibraryViewModel.h"
#include "MainWindow/BulkSelectionDetailView.h"
#include "MainWindow/CompletedRecordingFlow.h"
#include "MainWindow/FolderSheetFlow.h"
#include "MainWindow/ImportViewModel.h"
#include "MainWindow/MainSidebar.h"
#include "MainWindow/MainWindowBanners.h"
#include "MainWindow/MainWindowNotices.h"
#include "MainWindow/RecordingListColumn.h"
#include "MainWindowFixture.h"
#include "Shell/ClientShellBackend.h"
#include "UI/EmptyStateView.h"
#include "UI/SymbolIcons.h"
#include "support/LogCapture.h"

#include <QAccessible>
#include <QByteArray>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <set>

namespace vell::test {

using namespace std::chrono_literals;
using Kind = SidebarSection::Kind;
using Screen = ContentView::Screen;

// A recording as the service lists it, and its detail.

inline QByteArray recording(const char* id, const char* folder = nullptr)
{
    // Left without its closing brace so that the folder can be added. recording("r1", "f1") ends
    // in ,"folder_id":"f1"} while recording("r1") has no such key at all, rather than a null one.
    QByteArray json
        = QByteArray(R"({"id":")") + id + R"(","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z")";
    if (folder)
        json += QByteArray(R"(,"folder_id":")") + folder + "\"";
    return json + "}";
}

// Already a closed object, with an empty list of segments. Give it the id used in the path it
// answers, since tests compare the id that arrives.
inline QByteArray detail(const char* id)
{
    return QByteArray(R"({"id":")") + id
        + R"(","type":"meeting","status":"ready","created_at":"2025-01-31T09:30:00Z","segments":[]})";
}

// Adds nothing to the fixture; it gives the main view's cases a suite name of their own.
class MainViewTest : public MainWindowFixture { };

} // namespace vell::test
