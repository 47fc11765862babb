#pragma once

#include "Foundation/Async/Clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace vell {

// One frame as it arrived.
struct WebSocketFrame {
    bool binary = false;
    QByteArray data; // a text frame's UTF-8 bytes
};

// One client WebSocket connection, on the main thread. Frames of both kinds
// arrive in one queue in arrival order; sends complete once their bytes are
// written to the connection, wait out a pending opening handshake, and fail
// when the socket fails first. After a failure or cancel(), every send and
// receive fails with WebSocketTransportError.
class WebSocketTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WebSocketTransport() override = default;

    // Starts the opening handshake with the one header "Authorization" set
    // to `authorization`; a handshake that has not finished by `handshakeTimeout`
    // on `clock` fails the socket.
    virtual void open(const QUrl& url, const QByteArray& authorization, Clock::Duration handshakeTimeout, Clock& clock)
        = 0;
    virtual QCoro::Task<void> sendText(QByteArray utf8) = 0;
    virtual QCoro::Task<void> sendBinary(QByteArray bytes) = 0;
    // The next frame; throws WebSocketTransportError once the socket has
    // failed or closed and every frame that came before was taken.
    virtual QCoro::Task<WebSocketFrame> receive() = 0;
    // Closes with `closeCode` (1000 normal, 1001 going away) and no reason;
    // pending and later sends and receives fail.
    virtual void cancel(int closeCode) = 0;

Q_SIGNALS:
    // The opening handshake succeeded.
    void connected();
    // The connection closed, with the peer's close code and reason when it sent them.
    void disconnected(int closeCode, QString reason);
    // The socket failed; the description is free of the URL's query.
    void errorOccurred(QString description);
};

using WebSocketTransportFactory = std::function<std::shared_ptr<WebSocketTransport>()>;

// The factory of QWebSocket transports.
WebSocketTransportFactory qtWebSocketTransportFactory();

} // namespace vell
