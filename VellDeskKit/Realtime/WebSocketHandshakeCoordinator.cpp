/*
 * Matches what a socket's signals report with the coroutine that waits for it. The signal handlers
 * turn each outcome into a result, null for success or an exception, and pass it to resolve().
 * That function hands it to the waiter on record or, with none there, stores it for the next
 * waitForOpen(). Both maps are keyed by the socket's address, so entries must go when the socket
 * is destroyed: a later socket could get the same address.
 */
#include "Realtime/WebSocketHandshakeCoordinator.h"

#include "Realtime/RealtimeLog.h"
#include "Realtime/WebSocketTransport.h"

namespace vell {

WebSocketHandshakeCoordinator::WebSocketHandshakeCoordinator(QObject* parent)
    : QObject(parent)
{
}

void WebSocketHandshakeCoordinator::observe(WebSocketTransport* socket)
{
    QObject::connect(socket, &WebSocketTransport::connected, this, [this, socket] { didOpen(socket); });
    QObject::connect(socket, &WebSocketTransport::disconnected, this,
        [this, socket](int code, const QString& reason) { didClose(socket, code, reason); });
    QObject::connect(socket, &WebSocketTransport::errorOccurred, this,
        [this, socket](const QString& description) { didFail(socket, description); });
    // A socket that goes away takes its bookkeeping with it.
    QObject::connect(socket, &QObject::destroyed, this, [this, socket] {
        // The pointer serves only as a map key here; the socket is already being destroyed and
        // must not be used.
        m_resolved.erase(socket);
        if (auto it = m_continuations.find(socket); it != m_continuations.end()) {
            auto waiter = it->second;
            m_continuations.erase(it);
            waiter.yield(std::make_exception_ptr(HandshakeError::completedBeforeOpen()));
        }
    });
}

QCoro::Task<void> WebSocketHandshakeCoordinator::waitForOpen(WebSocketTransport* socket)
{
    // A stored result is used up by reading it, so it answers one call and no more.
    if (auto it = m_resolved.find(socket); it != m_resolved.end()) {
        Result result = it->second;
        m_resolved.erase(it);
        if (result)
            std::rethrow_exception(result);
        co_return;
    }
    auto [stream, input] = makeStream<Result>();
    m_continuations.insert_or_assign(socket, input);
    auto result = co_await stream.next();
    if (!result)
        throw HandshakeError::completedBeforeOpen();
    if (*result)
        std::rethrow_exception(*result);
}

// Dropping the stored result too means that a later waitForOpen() waits for a fresh signal instead
// of getting an old outcome.
void WebSocketHandshakeCoordinator::cancelWaiting(WebSocketTransport* socket)
{
    m_resolved.erase(socket);
    const auto it = m_continuations.find(socket);
    if (it == m_continuations.end())
        return;
    auto waiter = it->second;
    m_continuations.erase(it);
    waiter.yield(std::make_exception_ptr(HandshakeError::completedBeforeOpen()));
}

void WebSocketHandshakeCoordinator::resolve(const WebSocketTransport* socket, Result result)
{
    if (auto it = m_continuations.find(socket); it != m_continuations.end()) {
        // Copied out and erased before the yield, so the map holds no used waiter if the resumed
        // code comes back to this class.
        auto waiter = it->second;
        m_continuations.erase(it);
        waiter.yield(std::move(result));
        return;
    }
    // The first stored result wins: if a socket opens and then closes before anybody waits,
    // try_emplace keeps the null result and waitForOpen() returns normally.
    m_resolved.try_emplace(socket, std::move(result));
}

void WebSocketHandshakeCoordinator::didOpen(WebSocketTransport* socket)
{
    resolve(socket, nullptr);
    qCDebug(loggers::wsHandshake(), "[handshake] didOpen protocol=%s", "(none)");
}

void WebSocketHandshakeCoordinator::didClose(WebSocketTransport* socket, int closeCode, const QString& reason)
{
    // An empty reason becomes no reason, so the error does not carry a blank text.
    std::optional<QString> text;
    if (!reason.isEmpty())
        text = reason;
    resolve(socket, std::make_exception_ptr(HandshakeError::closedBeforeOpen(closeCode, text)));
    qCDebug(loggers::wsHandshake(), "[handshake] didClose code=%ld", long(closeCode));
}

void WebSocketHandshakeCoordinator::didFail(WebSocketTransport* socket, const QString& description)
{
    std::optional<QString> text;
    if (!description.isEmpty())
        text = description;
    resolve(socket, std::make_exception_ptr(HandshakeError::completedBeforeOpen(text)));
}

} // namespace vell
