/*
 * Builds a Notify call and sends it over the session bus, either queued by notify() or awaited by
 * notifyAndWait(). Both get the message from notifyCall() and return false when it yields none.
 */
#include "Platform/FreedesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#include <optional>

namespace vell {

namespace {
const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// Shown for ten seconds, or as long as the server decides.
constexpr int kExpireMs = 10000;
} // namespace

namespace {

std::optional<QDBusMessage> notifyCall(QDBusConnection& bus, const QString& title, const QString& body)
{
    // The order matters: interface() can be null without a connection. A server that is not
    // running counts as absent, even if the bus could start it on demand.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kNotificationsService).value())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kNotificationsService, kNotificationsPath, kNotificationsService, QStringLiteral("Notify"));
    // Bodies may carry markup on some servers: the text goes as plain text.
    QString plain = body.toHtmlEscaped();
    // D-Bus checks types as well as order: the id must be unsigned, where 0 replaces no earlier
    // notification, and the urgency a byte, where 1 is normal.
    call << QStringLiteral("VellDesk") << 0U << QStringLiteral("velldesk") << title << plain << QStringList()
         << QVariantMap { { QStringLiteral("desktop-entry"), QStringLiteral("app.velldesk.VellDesk") },
                { QStringLiteral("urgency"), QVariant::fromValue<uchar>(1) } }
         << kExpireMs;
    return call;
}

} // namespace

bool FreedesktopNotifier::notify(const QString& title, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const std::optional<QDBusMessage> call = notifyCall(bus, title, body);
    // True means the message was queued, not that the server accepted it.
    return call && bus.send(*call);
}

bool FreedesktopNotifier::notifyAndWait(const QString& title, const QString& body)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const std::optional<QDBusMessage> call = notifyCall(bus, title, body);
    // A timeout comes back as an error message, so only a real reply counts.
    return call && bus.call(*call, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

} // namespace vell
