#include "Dictation/Engine/InputPermission.h"

#include "Core/AppRelauncher.h"
#include "Dictation/Engine/DictationInputLog.h"
#include "Dictation/Engine/PermissionResetter.h"
#include "Platform/FileManagerReveal.h"

namespace vell {

QStringList InputPermission::allServices()
{
    return { QStringLiteral("ListenEvent"), QStringLiteral("Accessibility"), QStringLiteral("Microphone"),
        QStringLiteral("AudioCapture") };
}

InputPermission::InputPermission(Services services)
    : m_services(std::move(services))
{
}

void InputPermission::openSystemSettings(const QString& address)
{
    qCInfo(dictationlog::hotkey(), "No system settings page for %s on this system", qUtf8Printable(address));
}

bool InputPermission::requestAccessibility()
{
    if (m_services.isTrusted && m_services.isTrusted())
        return true;
    qCInfo(dictationlog::hotkey(), "Dictation input needs an X11 session with XInput2 and XTest; there is no prompt");
    return false;
}

void InputPermission::revealAppInFinder()
{
    if (!m_services.revealFile) {
        FileManagerReveal().reveal(m_services.applicationPath);
        return;
    }
    if (!m_services.revealFile(m_services.applicationPath))
        qCWarning(
            dictationlog::hotkey(), "No file manager answered to show %s", qUtf8Printable(m_services.applicationPath));
}

bool InputPermission::relaunchApp()
{
    // The relauncher logs a launch that failed; this instance then stays.
    return m_services.relauncher && m_services.relauncher->relaunch();
}

bool InputPermission::runReset(const QString& service, const QString& bundleIdentifier)
{
    const PermissionResetter::Run run = m_services.resetter->reset(service, bundleIdentifier);
    if (!run.started) {
        qCWarning(
            dictationlog::hotkey(), "tccutil reset %s threw: %s", qUtf8Printable(service), qUtf8Printable(run.error));
        return false;
    }
    if (run.exitStatus != 0) {
        qCWarning(dictationlog::hotkey(), "tccutil reset %s returned %d", qUtf8Printable(service), run.exitStatus);
        return false;
    }
    return true;
}

bool InputPermission::resetAllPermissions()
{
    if (!m_services.bundleIdentifier || m_services.bundleIdentifier->isEmpty())
        return false;
    bool all = true;
    for (const QString& service : allServices())
        all = runReset(service, *m_services.bundleIdentifier) && all;
    return all;
}

} // namespace vell
