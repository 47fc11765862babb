#include "Platform/DisplayPlatformChoice.h"

#include "Core/SessionCapabilities.h"

namespace vell {

std::optional<QByteArray> DisplayPlatformChoice::platformFor(const ProcessEnvironment& environment)
{
    if (environment.isOn(QString::fromLatin1(kNativeWaylandVariable)))
        return std::nullopt;
    const QStringList& arguments = environment.arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("-platform") || arguments.at(i) == QLatin1String("--platform")
            || arguments.at(i).startsWith(QLatin1String("-platform=")))
            return std::nullopt;
    }
    // A session may name Wayland for every Qt program ("wayland", "wayland;xcb"):
    // that is the session's default, not a choice for this application.
    const QString named = environment.nonEmptyValue(QStringLiteral("QT_QPA_PLATFORM")).value_or(QString());
    if (!named.isEmpty() && !named.startsWith(QLatin1String("wayland")))
        return std::nullopt;
    if (SessionCapabilities::displayServerOf(environment) != SessionCapabilities::DisplayServer::wayland
        || !environment.nonEmptyValue(QStringLiteral("DISPLAY")))
        return std::nullopt;
    // Wayland after it, should the X display not answer after all.
    return QByteArrayLiteral("xcb;wayland");
}

DisplayPlatformChoice::DisplayPlatformChoice(const ProcessEnvironment& environment)
    : m_chosen(platformFor(environment))
{
    if (!m_chosen)
        return;
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        m_previous = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", *m_chosen);
}

DisplayPlatformChoice::~DisplayPlatformChoice()
{
    restore();
}

void DisplayPlatformChoice::restore()
{
    if (!m_chosen || m_restored)
        return;
    m_restored = true;
    if (m_previous)
        qputenv("QT_QPA_PLATFORM", *m_previous);
    else
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace vell
