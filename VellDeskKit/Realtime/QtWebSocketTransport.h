#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Realtime/WebSocketTransport.h"

#include <exception>
#include <vector>

class QWebSocket;

namespace vell {

// WebSocketTransport on QWebSocket. A message or frame from the peer larger
// than the limits below closes the socket with 1009 (message too big) as its
// header arrives, before its bytes are kept.
class QtWebSocketTransport final : public WebSocketTransport {
    Q_OBJECT
public:
    // The provider's messages are transcripts of one utterance and a few
    // small events: a few kilobytes each.
    static constexpr quint64 kMaxIncomingMessageBytes = 1024 * 1024;
    static constexpr quint64 kMaxIncomingFrameBytes = kMaxIncomingMessageBytes;

    explicit QtWebSocketTransport(QObject* parent = nullptr);
    ~QtWebSocketTransport() override;

    void open(
        const QUrl& url, const QByteArray& authorization, Clock::Duration handshakeTimeout, Clock& clock) override;
    QCoro::Task<void> sendText(QByteArray utf8) override;
    QCoro::Task<void> sendBinary(QByteArray bytes) override;
    QCoro::Task<WebSocketFrame> receive() override;
    void cancel(int closeCode) override;

private:
    enum class State { idle, connecting, open, ended };

    QCoro::Task<void> send(bool binary, QByteArray bytes);
    // Waits for the next change of state or of the write buffer.
    QCoro::Task<void> nextChange();
    void notifyChange();
    void fail(std::exception_ptr error);
    void cancelHandshakeTimer();

    QWebSocket* m_socket = nullptr;
    State m_state = State::idle;
    std::exception_ptr m_failure;
    AsyncStream<WebSocketFrame> m_frames;
    AsyncStreamContinuation<WebSocketFrame> m_frameInput;
    std::vector<AsyncStreamContinuation<bool>> m_waiters;
    Clock* m_clock = nullptr;
    Clock::TimerId m_handshakeTimer = 0;
    LifetimeGuard m_lifetime;
};

} // namespace vell
