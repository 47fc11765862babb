/*
 * Starts the running executable again as a detached process and tells the outcome both by signal
 * and by return value.
 */
#include "Platform/ProcessRelauncher.h"

#include "Core/ShellLog.h"

#include <QCoreApplication>
#include <QProcess>

namespace vell {

bool ProcessRelauncher::relaunch()
{
    Q_EMIT aboutToLaunch();
    const QString program = QCoreApplication::applicationFilePath();
    qint64 pid = 0;
    // The argument list is empty: the new process gets none of this one's command line.
    if (!QProcess::startDetached(program, {}, QString(), &pid)) {
        qCWarning(shelllog::lifecycle, "Failed to relaunch VellDesk after permission change: could not start %s",
            qUtf8Printable(program));
        Q_EMIT launchFailed();
        return false;
    }
    qCInfo(shelllog::lifecycle, "[AppLifecycle] Relaunched VellDesk as process %lld", static_cast<long long>(pid));
    Q_EMIT launched();
    return true;
}

} // namespace vell

#include "moc_ProcessRelauncher.cpp"
