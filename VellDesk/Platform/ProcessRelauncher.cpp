#include "Platform/ProcessRelauncher.h"

#include "Core/ShellLog.h"

#include <QCoreApplication>
#include <QProcess>

namespace vell {

ProcessRelauncher::ProcessRelauncher(std::function<void()> beforeLaunch, std::function<void()> afterLaunch)
    : m_beforeLaunch(std::move(beforeLaunch))
    , m_afterLaunch(std::move(afterLaunch))
{
}

bool ProcessRelauncher::relaunch()
{
    if (m_beforeLaunch)
        m_beforeLaunch();
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, {})) {
        qCWarning(shelllog::lifecycle, "Failed to relaunch VellDesk after permission change: could not start %s",
            qUtf8Printable(program));
        return false;
    }
    if (m_afterLaunch)
        m_afterLaunch();
    return true;
}

} // namespace vell
