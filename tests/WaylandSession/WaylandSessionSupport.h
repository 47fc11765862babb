#pragma once

#include "Client/AccountClient.h"
#include "ComposedApp/AppDriver.h"
#include "support/AwaitTask.h"
#include "support/DevService.h"
#include "support/PrivateFolders.h"
#include "support/TypedTerminal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <algorithm>
#include <string>
#include <utility>

namespace vell::test {

// What the Wayland session suites use: the application's launch (and
// support/TypedTerminal.h, the terminals to dictate into).

// The compositor's last words, for the message of a test whose window never
// came.
inline std::string compositorLogTail(qsizetype lines = 40)
{
    QFile file(qEnvironmentVariable("VELLDESK_TEST_COMPOSITOR_LOG"));
    if (!file.open(QIODevice::ReadOnly))
        return "(the compositor's log is not there)";
    const QList<QByteArray> all = file.readAll().split('\n');
    return "the compositor's log ends:\n"
        + all.mid(std::max<qsizetype>(0, all.size() - lines)).join('\n').toStdString();
}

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
    const auto tokens = awaitTask(client.account().login(account.email, account.password, std::nullopt));
    launch.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(tokens.accessToken));
    launch.insert(QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(tokens.refreshToken.value_or("")));
    return launch;
}

} // namespace vell::test
