#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>

namespace vell {

// The application in front as the desktop names it.
struct FrontApplication {
    // Its application id (the toolkit's, else its window class); ours for our own process.
    std::optional<std::string> bundleId;
    std::optional<std::int64_t> processId;
    // Its window class name, for when the accessibility bus does not name it.
    QString className;
};

// What the desktop agent needs of the desktop besides accessibility: the
// application in front, opening URLs and launching application entries.
class DesktopWorkspace {
public:
    virtual ~DesktopWorkspace() = default;

    // None without a window manager that names the active window.
    virtual QCoro::Task<std::optional<FrontApplication>> frontmostApplication() = 0;
    // False when the desktop could not open it.
    virtual QCoro::Task<bool> openUrl(QUrl url) = 0;
    // Launches the application entry at `path` (a .desktop file); fails with
    // DesktopActuationError::appNotFound when it is no application entry, or
    // with the system's error when the launch fails.
    virtual QCoro::Task<void> launchApplication(QString path) = 0;
};

} // namespace vell
