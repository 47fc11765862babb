/*
 * Builds an InputPermission from the objects of the launch, runs both one-time routines and queues
 * the relaunch if the first asked for one.
 */
#include "Dictation/LaunchPermissionMigrations.h"

#include "Dictation/InputPermission.h"
#include "Dictation/PermissionResetter.h"
#include "Shell/PermissionProbe.h"
#include "Shell/ProcessEnvironment.h"

#include <QCoreApplication>
#include <QTimer>

namespace vell {

bool runLaunchPermissionMigrations(const ProcessEnvironment& environment, Defaults& defaults,
    PermissionProbe& permissions, AppRelauncher& relauncher, QObject* context, PermissionResetter* resetter)
{
    if (environment.isOn(QStringLiteral("VELL_ENABLE_UI_TEST_MODE")))
        return false;
    // Static because the queued relaunch holds a copy of the services, with a pointer to this
    // object, after the function has returned.
    static UnavailablePermissionResetter unavailable;
    InputPermission::Services services;
    services.defaults = &defaults;
    services.resetter = resetter ? resetter : &unavailable;
    services.relauncher = &relauncher;
    services.isTrusted = [&permissions] { return permissions.isAccessibilityTrusted(); };
    services.applicationPath = QCoreApplication::applicationFilePath();
    // The timer's lambda takes a copy, as this local is gone when it fires. The copy still points
    // to the defaults, resetter, relauncher and probe passed in, so these must live until then.
    InputPermission permission(std::move(services));

    const bool microphoneAuthorized = permissions.microphoneStatus() == PermissionProbe::MicrophoneStatus::authorized;
    const bool relaunchNeeded = permission.runLegacyPermissionMigration(microphoneAuthorized);
    // Runs before the result is looked at, so the clean-up happens with or without a relaunch.
    permission.cleanUpFormerProductPermissions();
    if (!relaunchNeeded)
        return false;
    // The relauncher quits this instance through the event loop, which runs
    // only once the launch has finished.
    QTimer::singleShot(0, context, [permission]() mutable { permission.relaunchAfterMigration(); });
    return true;
}

} // namespace vell
