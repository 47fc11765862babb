#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Realtime/HandshakeError.h"

#include <QCoroTask>
#include <QObject>
#include <exception>
#include <map>
#include <optional>

namespace vell {

class WebSocketTransport;

// Turns a socket's connected, disconnected and error signals into one
// handshake result per socket, for a caller suspended in waitForOpen(). A
// result that arrives before anybody waits is kept until asked for. Sets no
// deadline of its own. Main thread only.
class WebSocketHandshakeCoordinator final : public QObject {
    Q_OBJECT
public:
    explicit WebSocketHandshakeCoordinator(QObject* parent = nullptr);

    // Listens to the socket's signals from now on.
    void observe(WebSocketTransport* socket);

    // Returns when the socket's handshake succeeded; throws HandshakeError
    // when it failed. Call after opening the socket.
    QCoro::Task<void> waitForOpen(WebSocketTransport* socket);
    // Ends all bookkeeping for the socket; a waiter is resumed with
    // completedBeforeOpen without an error.
    void cancelWaiting(WebSocketTransport* socket);

    // What the socket's signals report; public for tests that script them.
    void didOpen(WebSocketTransport* socket);
    void didClose(WebSocketTransport* socket, int closeCode, const QString& reason);
    void didFail(WebSocketTransport* socket, const QString& description);

private:
    // Null: the socket opened.
    using Result = std::exception_ptr;

    void resolve(const WebSocketTransport* socket, Result result);

    std::map<const WebSocketTransport*, AsyncStreamContinuation<Result>> m_continuations;
    std::map<const WebSocketTransport*, Result> m_resolved;
};

} // namespace vell
