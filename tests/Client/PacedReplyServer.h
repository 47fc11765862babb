#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>
#include <chrono>

class QTcpServer;
class QTcpSocket;

namespace vell::test {

// A server that answers every request with a 200 whose body comes at its
// own pace, to tell a slow reply from a stalled one and a large reply from
// one held in memory:
// - drip: one byte every `interval`, of a declared length of `bytes`, so the
//   reply never stalls long enough for an idle time-out and ends only after
//   bytes × interval;
// - flood: `bytes` as fast as the client takes them, without a declared
//   length (the body ends with the connection), never more than a few pieces
//   queued on the socket, so the server itself holds next to nothing.
// The request's own body is read and dropped.
class PacedReplyServer final : public QObject {
public:
    enum class Pace { drip, flood };

    PacedReplyServer(Pace pace, qint64 bytes, std::chrono::milliseconds interval = std::chrono::milliseconds(0),
        QObject* parent = nullptr);
    ~PacedReplyServer() override;

    QUrl baseUrl() const;
    // Requests whose head arrived.
    int requests() const { return m_requests; }
    // Body bytes handed to the sockets so far.
    qint64 bytesSent() const { return m_sent; }
    // Connections not closed yet.
    int openConnections() const { return m_open; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void startReply(QTcpSocket* socket);
    void floodMore(QTcpSocket* socket);

    QTcpServer* m_server;
    Pace m_pace;
    qint64 m_bytes;
    std::chrono::milliseconds m_interval;
    int m_requests = 0;
    qint64 m_sent = 0;
    int m_open = 0;
};

} // namespace vell::test
