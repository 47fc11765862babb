/*
 * Asks the desktop portal over the session bus for the colour preference and passes each answer on
 * as an optional ColorScheme. start() subscribes to changes and then sends one asynchronous read;
 * both roads go through unwrap() and fromPortalValue() and end in schemeChanged. Nothing is cached
 * here, so listeners have to be connected before answers arrive.
 */
#include "Platform/PortalColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace vell {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettings = QStringLiteral("org.freedesktop.portal.Settings");

// What is left after unwrapping but is not a number becomes 0, which fromPortalValue() takes as no
// preference.
uint unwrap(QVariant value)
{
    // Read answers a variant inside a variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}
} // namespace

PortalColorScheme::PortalColorScheme(QObject* parent)
    : QObject(parent)
{
}

std::optional<ColorScheme> PortalColorScheme::fromPortalValue(uint value)
{
    if (value == 1)
        return ColorScheme::dark;
    if (value == 2)
        return ColorScheme::light;
    return std::nullopt;
}

void PortalColorScheme::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read goes out, so a change made in between is not lost.
    bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
        SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read
        = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QVariant> reply = *call;
        // A failed or timed-out read emits nothing, which is not the same as emitting an empty
        // preference.
        if (!reply.isError())
            Q_EMIT schemeChanged(fromPortalValue(unwrap(reply.value())));
        call->deleteLater();
    });
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    // The portal sends this signal for its other settings too.
    if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
        Q_EMIT schemeChanged(fromPortalValue(unwrap(value.variant())));
}

} // namespace vell

#include "moc_PortalColorScheme.cpp"
