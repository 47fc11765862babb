/*
 * Turns changes of owner of the portal's and its backends' bus names into two signals:
 * sessionsLost when an owner goes or is replaced, appeared when a name without an owner gets one.
 * closeLeftovers() needs no watcher object: whoever creates a session again awaits it first, so
 * that the old one no longer blocks the name. It ignores how the Close calls end, so its caller
 * does not learn whether anything was closed.
 */
#include "Platform/PortalServiceWatcher.h"

#include "Platform/PlatformLog.h"
#include "Platform/PortalRequest.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <memory>
#include <vector>

namespace vell {

namespace {

constexpr int kCallTimeoutMs = 3000;
// Backends offer their half under this interface, at the same object path as the portal's half.
const QString kImplSessionInterface = QStringLiteral("org.freedesktop.impl.portal.Session");

} // namespace

PortalServiceWatcher::PortalServiceWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent)
{
    // A name ending in '*' watches the names below it: every backend.
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    // The prefix ends in a dot, which is cut off because Qt expects the '*' right after a name's
    // last part.
    m_watcher->setWatchedServices({ PortalRequest::kService, kBackendPrefix.chopped(1) + QLatin1Char('*') });
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString& service, const QString& oldOwner, const QString& newOwner) {
            // The wildcard also matches the bare name without a further part, which is no
            // backend's.
            if (service != PortalRequest::kService && !service.startsWith(kBackendPrefix))
                return;
            // A direct handover from :1.5 to :1.9 has both owners and emits sessionsLost alone;
            // appeared needs an empty old owner.
            if (!oldOwner.isEmpty()) {
                qCInfo(loggers::portal, "%s %s", qUtf8Printable(service),
                    newOwner.isEmpty() ? "ended" : "passed to another process");
                Q_EMIT sessionsLost(service);
            } else if (!newOwner.isEmpty()) {
                Q_EMIT appeared(service);
            }
        });
}

PortalServiceWatcher::~PortalServiceWatcher() = default;

QCoro::Task<void> PortalServiceWatcher::closeLeftovers(QDBusConnection bus, QString sessionToken)
{
    if (!bus.isConnected())
        co_return;
    const QString path = PortalRequest::sessionPath(bus, sessionToken);
    QDBusMessage listNames = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    // This function is static and has no parent object to give the watchers, so unique_ptr owns
    // them.
    std::unique_ptr<QDBusPendingCallWatcher> listing(
        new QDBusPendingCallWatcher(bus.asyncCall(listNames, kCallTimeoutMs)));
    if (!listing->isFinished())
        co_await qCoro(listing.get(), &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QStringList> names = *listing;

    // The portal's half (where only a backend ended), then each backend's:
    // the path holds this connection's own name, so nothing of another
    // process's is closed. An object that is not there answers with an error.
    std::vector<std::unique_ptr<QDBusPendingCallWatcher>> closing;
    closing.emplace_back(
        new QDBusPendingCallWatcher(bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::kService, path,
                                                      PortalRequest::kSessionInterface, QStringLiteral("Close")),
            kCallTimeoutMs)));
    // If the listing failed, the portal's own half is still closed.
    if (!names.isError()) {
        // ListNames gives the names that have an owner now, so only running backends are asked.
        for (const QString& name : names.value()) {
            if (name.startsWith(kBackendPrefix))
                closing.emplace_back(new QDBusPendingCallWatcher(bus.asyncCall(
                    QDBusMessage::createMethodCall(name, path, kImplSessionInterface, QStringLiteral("Close")),
                    kCallTimeoutMs)));
        }
    }
    // The calls are all out by now, so waiting for them in turn takes about as long as the
    // slowest: at most some 3 s, after up to 3 s for the listing.
    for (const auto& call : closing) {
        if (!call->isFinished())
            co_await qCoro(call.get(), &QDBusPendingCallWatcher::finished);
    }
}

} // namespace vell
