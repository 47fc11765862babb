/*
 * Wraps one QWebSocket in coroutines. The state moves from idle through connecting to open and
 * stops at ended, and the first error to reach fail() is kept for every later send() or receive().
 * Messages from the peer go into a frame stream that receive() reads, while sends wait in
 * nextChange() until a signal or fail() calls notifyChange(). Coroutines and the timer callback
 * hold a lifetime flag and test it after each wait, because the transport may be destroyed
 * meanwhile.
 */
#include "Realtime/QtWebSocketTransport.h"

#include "Realtime/WebSocketTransportError.h"

#include <QNetworkRequest>
#include <QWebSocket>

namespace vell {

namespace {

std::exception_ptr transportFailure(WebSocketTransportError::Kind kind, QString description, int closeCode = 0)
{
    return std::make_exception_ptr(WebSocketTransportError(kind, std::move(description), closeCode));
}

} // namespace

WebSocketTransportFactory qtWebSocketTransportFactory()
{
    return [] { return std::make_shared<QtWebSocketTransport>(); };
}

QtWebSocketTransport::QtWebSocketTransport(QObject* parent)
    : WebSocketTransport(parent)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this))
{
    m_socket->setMaxAllowedIncomingMessageSize(kMaxIncomingMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(kMaxIncomingFrameBytes);
    auto [frames, input] = makeStream<WebSocketFrame>();
    m_frames = std::move(frames);
    m_frameInput = input;

    // The state test drops a connected signal that arrives after a timeout or cancel() has already
    // ended the transport.
    QObject::connect(m_socket, &QWebSocket::connected, this, [this] {
        if (m_state != State::connecting)
            return;
        m_state = State::open;
        cancelHandshakeTimer();
        notifyChange();
        Q_EMIT connected();
    });
    // After cancel() or an earlier error, fail() does nothing here and the first error stands, but
    // disconnected() is still emitted with the socket's code and reason.
    QObject::connect(m_socket, &QWebSocket::disconnected, this, [this] {
        const int code = int(m_socket->closeCode());
        const QString reason = m_socket->closeReason();
        fail(transportFailure(
            WebSocketTransportError::Kind::closed, QStringLiteral("The WebSocket closed (code %1).").arg(code), code));
        Q_EMIT disconnected(code, reason);
    });
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this](QAbstractSocket::SocketError) {
            const QString description = m_socket->errorString();
            fail(transportFailure(WebSocketTransportError::Kind::failed, description));
            Q_EMIT errorOccurred(description);
        });
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& message) {
        // The flag is true for binary frames and false for text, which is carried as UTF-8.
        m_frameInput.yield(WebSocketFrame { false, message.toUtf8() });
    });
    QObject::connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& message) {
        m_frameInput.yield(WebSocketFrame { true, message });
    });
    // Wakes sends that are waiting for the write buffer to empty.
    QObject::connect(m_socket, &QWebSocket::bytesWritten, this, [this] { notifyChange(); });
}

QtWebSocketTransport::~QtWebSocketTransport()
{
    cancelHandshakeTimer();
    // Disconnected before abort(), so that no signal raised by it runs a handler on a
    // half-destroyed object. Ending the streams then releases coroutines still waiting on them.
    m_socket->disconnect(this);
    m_socket->abort();
    m_frameInput.finish();
    for (auto& waiter : m_waiters)
        waiter.finish();
}

void QtWebSocketTransport::open(
    const QUrl& url, const QByteArray& authorization, Clock::Duration handshakeTimeout, Clock& clock)
{
    // A transport opens once: ended never returns to idle, so a new connection needs a new object.
    if (m_state != State::idle)
        return;
    m_state = State::connecting;
    m_clock = &clock;
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorization);
    m_socket->open(request);
    auto alive = m_lifetime.alive();
    m_handshakeTimer = clock.scheduleAfter(handshakeTimeout, [this, alive] {
        if (!alive)
            return;
        // The timer has fired, so its id is cleared before fail() gets to cancelHandshakeTimer(),
        // which would otherwise cancel a spent id.
        m_handshakeTimer = 0;
        if (m_state != State::connecting)
            return;
        // Recorded before abort(), so that a signal raised by aborting cannot replace the timeout
        // as the reason.
        fail(transportFailure(
            WebSocketTransportError::Kind::handshakeTimedOut, QStringLiteral("The WebSocket handshake timed out.")));
        m_socket->abort();
    });
}

void QtWebSocketTransport::cancelHandshakeTimer()
{
    if (m_clock && m_handshakeTimer)
        m_clock->cancel(m_handshakeTimer);
    m_handshakeTimer = 0;
}

void QtWebSocketTransport::fail(std::exception_ptr error)
{
    // Only the first failure counts: a socket error followed by a disconnect stays Kind::failed
    // and does not become Kind::closed.
    if (m_state == State::ended)
        return;
    m_state = State::ended;
    m_failure = std::move(error);
    cancelHandshakeTimer();
    m_frameInput.finish();
    notifyChange();
}

void QtWebSocketTransport::notifyChange()
{
    // The list is taken out before anyone is woken, since a resumed sender may call nextChange()
    // again and append to m_waiters during the loop.
    auto waiters = std::exchange(m_waiters, {});
    for (auto& waiter : waiters)
        waiter.yield(true);
}

QCoro::Task<void> QtWebSocketTransport::nextChange()
{
    // Each call gets its own stream that yields once. A wake-up says only that something changed,
    // so callers test their condition again in a loop.
    auto [stream, input] = makeStream<bool>();
    m_waiters.push_back(input);
    co_await stream.next();
}

QCoro::Task<void> QtWebSocketTransport::sendText(QByteArray utf8)
{
    return send(false, std::move(utf8));
}

QCoro::Task<void> QtWebSocketTransport::sendBinary(QByteArray bytes)
{
    return send(true, std::move(bytes));
}

// Waits out the handshake, hands the frame to the socket, then waits for the buffer to drain. The
// bytes are taken by value so that they survive the suspensions.
QCoro::Task<void> QtWebSocketTransport::send(bool binary, QByteArray bytes)
{
    const auto alive = m_lifetime.alive();
    while (m_state == State::connecting || m_state == State::idle) {
        if (m_state == State::idle)
            std::rethrow_exception(transportFailure(
                WebSocketTransportError::Kind::failed, QStringLiteral("The WebSocket was never opened.")));
        co_await nextChange();
        if (!alive)
            std::rethrow_exception(
                transportFailure(WebSocketTransportError::Kind::cancelled, QStringLiteral("The WebSocket went away.")));
    }
    if (m_state != State::open)
        std::rethrow_exception(m_failure);
    const qint64 written
        = binary ? m_socket->sendBinaryMessage(bytes) : m_socket->sendTextMessage(QString::fromUtf8(bytes));
    // Both calls return the number of payload bytes taken, so any other count means the frame was
    // not accepted whole.
    if (written != bytes.size()) {
        std::rethrow_exception(
            transportFailure(WebSocketTransportError::Kind::failed, QStringLiteral("The WebSocket refused a frame.")));
    }
    // The frame goes to the kernel now rather than on a later turn of the
    // loop, once the socket reports room: a connection that keeps up costs
    // the loop no wake-up per frame.
    m_socket->flush();
    // A write that fails in there reports the failure at once, and may have
    // emptied the buffer: the frame did not go out.
    if (!alive)
        std::rethrow_exception(
            transportFailure(WebSocketTransportError::Kind::cancelled, QStringLiteral("The WebSocket went away.")));
    if (m_state != State::open)
        std::rethrow_exception(m_failure);
    // Complete once the frame has left the socket's buffer, or fail when
    // the connection fails first.
    while (m_socket->bytesToWrite() > 0) {
        // bytesToWrite() covers the whole socket, so with several sends under way each one waits
        // until all their bytes have left.
        if (m_state != State::open)
            std::rethrow_exception(m_failure);
        co_await nextChange();
        if (!alive)
            std::rethrow_exception(
                transportFailure(WebSocketTransportError::Kind::cancelled, QStringLiteral("The WebSocket went away.")));
    }
}

QCoro::Task<WebSocketFrame> QtWebSocketTransport::receive()
{
    const auto alive = m_lifetime.alive();
    auto frame = co_await m_frames.next();
    if (frame)
        co_return std::move(*frame);
    // The stream has ended without a frame. m_failure may be read only while the transport lives;
    // otherwise the caller gets Kind::cancelled.
    if (alive && m_failure)
        std::rethrow_exception(m_failure);
    std::rethrow_exception(
        transportFailure(WebSocketTransportError::Kind::cancelled, QStringLiteral("The WebSocket went away.")));
}

void QtWebSocketTransport::cancel(int closeCode)
{
    if (m_state == State::ended)
        return;
    // Read before fail(), which sets the state to ended. Only an open connection can send a close
    // frame with the code; in the other states the socket is aborted and closeCode is unused.
    const bool wasOpen = m_state == State::open;
    fail(transportFailure(WebSocketTransportError::Kind::cancelled, QStringLiteral("The WebSocket was closed.")));
    if (wasOpen)
        m_socket->close(QWebSocketProtocol::CloseCode(closeCode));
    else
        m_socket->abort();
}

} // namespace vell
