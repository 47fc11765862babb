#include "Platform/ProcessRelauncher.h"

#include "Core/ShellLog.h"

#include <QCoreApplication>
#include <QProcess>

namespace vell {

bool ProcessRelauncher::relaunch()
{
    Q_EMIT aboutToLaunch();
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, {})) {
        qCWarning(shelllog::lifecycle, "Failed to relaunch VellDesk after permission change: could not start %s",
            qUtf8Printable(program));
        return false;
    }
    Q_EMIT launched();
    return true;
}

} // namespace vell

#include "moc_ProcessRelauncher.cpp"
