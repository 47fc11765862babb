#pragma once

#include "Client/APIClient.h"
#include "ComposedApp/AppDriver.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/PrivateFolders.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace vell::test {

// The launch as a Wayland session's desktop starts it: no platform named, the
// session's WAYLAND_DISPLAY (and XWayland's DISPLAY) as they are, private
// folders under `home`, signed in to `service` with its seeded account.
inline QProcessEnvironment waylandSessionLaunch(const QString& home, DevService& service)
{
    QProcessEnvironment launch = AppDriver::environment(
        withPrivateFolders(QProcessEnvironment::systemEnvironment(), QDir(home)), service.baseUrl().toString());
    launch.remove(QStringLiteral("QT_QPA_PLATFORM"));
    APIClient client(service.baseUrl());
    const auto account = service.seededAccount();
    const auto tokens = awaitTask(client.login(account.email, account.password, std::nullopt));
    launch.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(tokens.accessToken));
    launch.insert(QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(tokens.refreshToken.value_or("")));
    return launch;
}

} // namespace vell::test
