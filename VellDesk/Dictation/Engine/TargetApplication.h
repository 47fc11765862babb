#pragma once

#include "Platform/DesktopSession.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vell {

class AccessibilityReader;

// The application that was in front when a dictation started: its active
// window, its name (as it names itself on the accessibility bus, else its
// WM_CLASS class) and its identifier (the application id its toolkit
// publishes, else its WM_CLASS).
struct TargetApplication {
    DesktopWindow window;
    QString name;
    QString bundleID;

    std::optional<std::int64_t> processId() const { return window.processId; }
};

// Reads the front application: nothing without a window manager that names
// the active window. The name asks the accessibility bus, with its short
// time-out.
QCoro::Task<std::optional<TargetApplication>> captureFrontApplication(
    DesktopSession& session, AccessibilityReader& accessibility);

} // namespace vell
