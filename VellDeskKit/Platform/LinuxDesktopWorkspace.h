#pragma once

#include "Agent/DesktopWorkspace.h"

#include <memory>

namespace vell {

class DesktopSession;

// The desktop as the agent sees it on Linux: the application in front is the
// active X window's (its application id, else its window class; ours for our
// own process), URLs open through the desktop's handlers and applications are
// launched from their desktop entries with GIO.
class LinuxDesktopWorkspace final : public DesktopWorkspace {
public:
    explicit LinuxDesktopWorkspace(std::shared_ptr<DesktopSession> session);

    QCoro::Task<std::optional<FrontApplication>> frontmostApplication() override;
    QCoro::Task<bool> openUrl(QUrl url) override;
    QCoro::Task<void> launchApplication(QString path) override;

private:
    std::shared_ptr<DesktopSession> m_session;
};

} // namespace vell
