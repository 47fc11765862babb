/*
 * Answers whether dictation input is available, relaunches the application and resets privacy
 * entries through the collaborators handed over in Services. Both one-time routines look at their
 * own flag in Defaults first and set it on every path that gets past it, so neither repeats its
 * work at a later launch. runLegacyPermissionMigration() only reports that a relaunch is wanted;
 * its caller then asks for it with relaunchAfterMigration(). The defaults and the resetter are
 * dereferenced without a check and must be set before the routines that use them run.
 */
#include "Dictation/InputPermission.h"

#include "Dictation/DictationInputLog.h"
#include "Dictation/PermissionResetter.h"
#include "Foundation/Defaults.h"
#include "Platform/FileManagerReveal.h"
#include "Shell/AppRelauncher.h"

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
    // Calling an empty std::function throws, so its presence is tested first; without a probe,
    // input counts as not trusted.
    if (m_services.isTrusted && m_services.isTrusted())
        return true;
    qCInfo(dictationlog::hotkey(), "Dictation input needs an X11 session with XInput2 and XTest; there is no prompt");
    return false;
}

void InputPermission::revealAppInFinder()
{
    // Without a function of the caller's own, the built-in file manager call is used and its
    // outcome is not looked at; only an injected function can lead to the warning below.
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

bool InputPermission::relaunchAfterMigration()
{
    if (m_services.relauncher && m_services.relauncher->relaunch())
        return true;
    qCWarning(dictationlog::hotkey(), "Relaunch after TCC migration failed: %s. Continuing without relaunch.",
        "the new instance could not be started");
    // The migration set its done flag before it asked for this relaunch, so a failure here does
    // not bring the migration back at the next launch.
    return false;
}

bool InputPermission::runReset(const QString& service, const QString& bundleIdentifier)
{
    // A reset can fail in two ways: it never started, which comes with an error text, or it ran
    // and ended with a non-zero status. The status is read only after the start is known to have
    // worked.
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

bool InputPermission::runLegacyPermissionMigration(bool microphoneAuthorized)
{
    Defaults& defaults = *m_services.defaults;
    const QString flag = QString::fromLatin1(kMigrationDoneKey);
    if (defaults.boolValue(flag))
        return false;
    const bool trusted = m_services.isTrusted && m_services.isTrusted();
    // Without an identifier there is nothing to reset. The flag is set all the same, so a later
    // launch does not come this far again.
    if (!m_services.bundleIdentifier || m_services.bundleIdentifier->isEmpty()) {
        defaults.setValue(flag, true);
        return false;
    }
    const QString bundle = *m_services.bundleIdentifier;
    // ListenEvent is reset in every case, the other two only where access is missing now, so that
    // a grant that works is kept. With the microphone authorised and input not trusted, the list
    // is ListenEvent and Accessibility.
    QStringList services { QStringLiteral("ListenEvent") };
    if (!microphoneAuthorized)
        services << QStringLiteral("Microphone");
    if (!trusted)
        services << QStringLiteral("Accessibility");
    qCInfo(dictationlog::hotkey(), "TCC legacy migration V3: clearing services [%s] on %s",
        qUtf8Printable(services.join(QLatin1Char(','))), qUtf8Printable(bundle));
    bool anySucceeded = false;
    // The reset stands left of the || so that it runs for each service; the other way round, the
    // first success would skip the rest.
    for (const QString& service : services)
        anySucceeded = runReset(service, bundle) || anySucceeded;
    // Set whatever the resets answered: failed ones are not tried again.
    defaults.setValue(flag, true);
    // A relaunch needs one reset that worked and at least one access that was missing. With both
    // the microphone and input granted, the answer is false even if ListenEvent was reset.
    return anySucceeded && (!microphoneAuthorized || !trusted);
}

bool InputPermission::resetAllPermissions()
{
    if (!m_services.bundleIdentifier || m_services.bundleIdentifier->isEmpty())
        return false;
    bool all = true;
    // As in the migration, the reset comes first in the expression, so one failure makes the
    // result false but does not stop the remaining services.
    for (const QString& service : allServices())
        all = runReset(service, *m_services.bundleIdentifier) && all;
    return all;
}

void InputPermission::cleanUpFormerProductPermissions()
{
    Defaults& defaults = *m_services.defaults;
    const QString flag = QString::fromLatin1(kFormerProductCleanupDoneKey);
    if (defaults.boolValue(flag))
        return;
    // An identifier that is absent compares unequal too, so it also ends here with the flag set.
    if (m_services.bundleIdentifier != QString::fromLatin1(kBundleIdentifier)) {
        defaults.setValue(flag, true);
        return;
    }
    const QString former = QString::fromLatin1(kFormerBundleIdentifier);
    qCInfo(dictationlog::hotkey(), "Cleaning up orphaned legacy TCC entries for %s", qUtf8Printable(former));
    for (const QString& service : allServices()) {
        // The resetter is called directly instead of through runReset(): only a reset that did not
        // start is logged, and a non-zero exit status passes without a warning.
        const PermissionResetter::Run run = m_services.resetter->reset(service, former);
        if (!run.started)
            qCWarning(dictationlog::hotkey(), "tccutil reset %s %s threw: %s", qUtf8Printable(service),
                qUtf8Printable(former), qUtf8Printable(run.error));
    }
    defaults.setValue(flag, true);
}

} // namespace vell
