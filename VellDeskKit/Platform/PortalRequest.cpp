/*
 * Makes a portal method and its later Response signal into one result to await. call() connects to
 * the request's path, sends the method, waits for its reply and then for answered(), unless
 * handleResponse() has stored the answer by then. Each call has a PortalRequest of its own, so
 * calls that overlap share only the token counter. A missing bus, a D-Bus error and a timeout come
 * back as a Response with code 2 and an error text.
 */
#include "Platform/PortalRequest.h"

#include "Platform/PlatformLog.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>
#include <atomic>
#include <memory>

namespace vell {

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

QString nextHandleToken()
{
    // Counts for the whole process, so no two requests under way share a path; the first token is
    // velldesk1.
    static std::atomic<unsigned> counter { 0 };
    return QStringLiteral("velldesk%1").arg(++counter);
}

} // namespace

QString PortalRequest::senderPart(const QDBusConnection& bus)
{
    // ":1.42" becomes "1_42".
    QString name = bus.baseService();
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return name.replace(QLatin1Char('.'), QLatin1Char('_'));
}

QString PortalRequest::sessionPath(const QDBusConnection& bus, const QString& sessionToken)
{
    // With the bus name ":1.42" and the token velldesk_paste the path ends in
    // session/1_42/velldesk_paste.
    return QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2").arg(senderPart(bus), sessionToken);
}

uint PortalRequest::interfaceVersion(const QDBusConnection& bus, const QString& interface, int timeoutMs)
{
    if (!bus.isConnected())
        return 0;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    // Blocks the calling thread for up to timeoutMs; an error or an empty reply counts as version
    // 0.
    const QDBusMessage reply = bus.call(get, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    // Properties.Get wraps the value in a D-Bus variant, which has to be opened before the number
    // can be read.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

void PortalRequest::handleResponse(uint code, const QVariantMap& results)
{
    // The first answer holds; a later Response must not change what call() returns.
    if (m_answered)
        return;
    m_answered = true;
    m_response.code = code;
    m_response.results = results;
    Q_EMIT answered();
}

QCoro::Task<PortalRequest::Response> PortalRequest::call(QDBusConnection bus, QString interface, QString method,
    QVariantList arguments, QVariantMap options, std::chrono::milliseconds timeout)
{
    // Owned by the coroutine, so each way out deletes it together with the watcher that is its
    // child. The constructor is private, hence no make_unique.
    std::unique_ptr<PortalRequest> request(new PortalRequest);
    if (!bus.isConnected()) {
        request->m_response.error = QStringLiteral("no session bus");
        co_return Response(request->m_response);
    }
    const QString token = nextHandleToken();
    const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(senderPart(bus), token);
    bus.connect(kService, path, kRequestInterface, QStringLiteral("Response"), request.get(),
        SLOT(handleResponse(uint, QVariantMap)));
    // Must be the token used in the path above, or the Response would arrive where nobody listens.
    options.insert(QStringLiteral("handle_token"), token);
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    arguments.append(options);
    message.setArguments(arguments);

    // The timeout applies to this reply and again to the Response below: with 10 s a call can take
    // up to about 20 s.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, int(timeout.count())), request.get());
    if (!watcher->isFinished())
        co_await qCoro(watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        bus.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), request.get(),
            SLOT(handleResponse(uint, QVariantMap)));
        request->m_response.error = reply.error().name() + QStringLiteral(": ") + reply.error().message();
        qCWarning(loggers::portal, "%s.%s failed: %s", qUtf8Printable(interface), qUtf8Printable(method),
            qUtf8Printable(request->m_response.error));
        co_return Response(request->m_response);
    }
    // The Response may have come in during the wait for the reply. answered() has then been
    // emitted already, and waiting for it would use up the whole timeout.
    if (!request->m_answered) {
        const auto answer = co_await qCoro(request.get(), &PortalRequest::answered, timeout);
        if (!answer && !request->m_answered)
            request->m_response.error = QStringLiteral("no answer in time");
    }
    bus.disconnect(kService, path, kRequestInterface, QStringLiteral("Response"), request.get(),
        SLOT(handleResponse(uint, QVariantMap)));
    if (!request->m_response.error.isEmpty() || request->m_response.code != 0)
        qCWarning(loggers::portal, "%s.%s answered %u %s", qUtf8Printable(interface), qUtf8Printable(method),
            request->m_response.code, qUtf8Printable(request->m_response.error));
    co_return Response(request->m_response);
}

} // namespace vell
