#pragma once

#include "Models/AuthResponse.h"
#include "support/PrivateFolders.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

namespace vell::bench {

// The environment of an application a benchmark launches signed in: private
// folders under `folder`, Qt's `platform` (offscreen, or xcb on the caller's
// X display), the service at `service`, the account of `tokens` and no
// onboarding.
inline QProcessEnvironment signedInEnvironment(
    const QDir& folder, const QUrl& service, const AuthResponse& tokens, const QString& platform)
{
    QProcessEnvironment environment = test::withPrivateFolders(QProcessEnvironment::systemEnvironment(), folder);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("VELL_API_BASE_URL"), service.toString());
    environment.insert(QStringLiteral("VELL_SKIP_ONBOARDING"), QStringLiteral("1"));
    environment.insert(QStringLiteral("VELLDESK_ACCESS_TOKEN"), QString::fromStdString(tokens.accessToken));
    environment.insert(
        QStringLiteral("VELLDESK_REFRESH_TOKEN"), QString::fromStdString(tokens.refreshToken.value_or("")));
    return environment;
}

} // namespace vell::bench
