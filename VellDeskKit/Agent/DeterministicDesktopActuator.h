#pragma once

#include "Agent/DesktopActuator.h"
#include "Agent/DesktopWorkspace.h"

#include <QStringList>
#include <memory>

namespace vell {

// The actuator that needs no accessibility: it names the application in
// front, opens URLs and launches applications by the name of their desktop
// entry. Typing, clicking and reading the screen fail with tierUnavailable.
class DeterministicDesktopActuator final : public DesktopActuator {
public:
    // Searches `applicationFolders` in order; without any, the system's
    // folders (applicationFoldersFromEnvironment()).
    explicit DeterministicDesktopActuator(
        std::shared_ptr<DesktopWorkspace> workspace, QStringList applicationFolders = {});

    // "<dir>/applications" for each folder of XDG_DATA_DIRS (default
    // "/usr/local/share:/usr/share"); the user's own folder is not searched.
    static QStringList applicationFoldersFromEnvironment();

    // The desktop entry for a name: "<name>" when it ends with ".desktop",
    // else "<name>.desktop", in the first folder that has it. A name with "/"
    // or ".." (an absolute path too) is taken only when it resolves, links
    // followed, to an entry directly inside one of the folders.
    std::optional<QString> applicationPath(const QString& name) const;

    QCoro::Task<std::optional<std::string>> frontmostBundleId() override;
    QCoro::Task<void> open(QUrl url) override;
    QCoro::Task<void> openApp(QString name) override;
    QCoro::Task<void> typeText(QString text) override;
    QCoro::Task<void> click(std::int64_t index) override;
    QCoro::Task<DesktopUISnapshot> snapshot() override;

private:
    std::shared_ptr<DesktopWorkspace> m_workspace;
    QStringList m_folders;
};

} // namespace vell
