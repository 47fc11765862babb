/*
 * Carries out the desktop actions that need no accessibility by passing them to the workspace.
 * openApp() first turns the name into a desktop entry with applicationPath(), so the workspace
 * receives a path found in one of the configured folders. The folder list is fixed at construction
 * and its order decides which entry wins. Failures reach the caller as DesktopActuationError or as
 * whatever the workspace throws.
 */
#include "Agent/DeterministicDesktopActuator.h"

#include "Agent/DesktopActuationError.h"

#include <QDir>
#include <QFileInfo>

namespace vell {

DeterministicDesktopActuator::DeterministicDesktopActuator(
    std::shared_ptr<DesktopWorkspace> workspace, QStringList applicationFolders)
    : m_workspace(std::move(workspace))
    , m_folders(applicationFolders.isEmpty() ? applicationFoldersFromEnvironment() : std::move(applicationFolders))
{
}

QStringList DeterministicDesktopActuator::applicationFoldersFromEnvironment()
{
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.trimmed().isEmpty())
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    QStringList folders;
    // "/usr/share/:data" gives just "/usr/share/applications". When no entry is absolute the list
    // stays empty and no name is found.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative entries are invalid by the base-directory rules.
        if (QDir::isAbsolutePath(dir))
            folders.push_back(QDir::cleanPath(dir) + QStringLiteral("/applications"));
    }
    return folders;
}

std::optional<QString> DeterministicDesktopActuator::applicationPath(const QString& name) const
{
    if (name.isEmpty())
        return std::nullopt;
    if (name.contains(QLatin1Char('/')) || name.contains(QStringLiteral(".."))) {
        // A path from the service never runs what it points at: it must be
        // one of the entries we would have found by name.
        const QFileInfo target(name);
        if (!target.isAbsolute())
            return std::nullopt;
        // Resolves links and "..", and is empty when the target does not exist.
        const QString resolved = target.canonicalFilePath();
        if (resolved.isEmpty() || !resolved.endsWith(QStringLiteral(".desktop")) || !QFileInfo(resolved).isFile())
            return std::nullopt;
        const QString parent = QFileInfo(resolved).absolutePath();
        for (const QString& folder : m_folders) {
            // The folder is resolved too, since it may itself be a link. The test is for equality,
            // so an entry in a subfolder is refused.
            const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
            if (!canonicalFolder.isEmpty() && canonicalFolder == parent)
                return resolved;
        }
        return std::nullopt;
    }
    // "editor" becomes "editor.desktop"; "editor.desktop" stays as it is.
    const QString entry = name.endsWith(QStringLiteral(".desktop")) ? name : name + QStringLiteral(".desktop");
    for (const QString& folder : m_folders) {
        const QString path = folder + QLatin1Char('/') + entry;
        if (QFileInfo(path).isFile())
            return path;
    }
    return std::nullopt;
}

QCoro::Task<std::optional<std::string>> DeterministicDesktopActuator::frontmostBundleId()
{
    std::optional<FrontApplication> front = co_await m_workspace->frontmostApplication();
    if (!front)
        co_return std::nullopt;
    // The caller gets nullopt both for no front application and for one without an id.
    co_return front->bundleId;
}

QCoro::Task<void> DeterministicDesktopActuator::open(QUrl url)
{
    const bool opened = co_await m_workspace->openUrl(std::move(url));
    if (!opened)
        throw DesktopActuationError(DesktopActuationErrorKind::openFailed);
}

QCoro::Task<void> DeterministicDesktopActuator::openApp(QString name)
{
    const std::optional<QString> path = applicationPath(name);
    if (!path)
        throw DesktopActuationError(DesktopActuationErrorKind::appNotFound);
    co_await m_workspace->launchApplication(*path);
}

QCoro::Task<void> DeterministicDesktopActuator::typeText(QString)
{
    throw DesktopActuationError::tierUnavailable(QStringLiteral("type requires the accessibility actuator"));
    // Not reached, but it makes this function a coroutine: the error then surfaces at the caller's
    // co_await and not from the call itself.
    co_return;
}

QCoro::Task<void> DeterministicDesktopActuator::click(std::int64_t)
{
    throw DesktopActuationError::tierUnavailable(QStringLiteral("click requires the accessibility actuator"));
    co_return;
}

QCoro::Task<DesktopUISnapshot> DeterministicDesktopActuator::snapshot()
{
    throw DesktopActuationError::tierUnavailable(QStringLiteral("snapshot requires the accessibility actuator"));
    co_return {};
}

} // namespace vell
