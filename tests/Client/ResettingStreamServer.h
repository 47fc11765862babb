#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace vell::test {

// A server that answers every request with the head of a chunked event
// stream, one whole chunk of `firstFrames`, then the start of a chunk that
// promises more bytes than follow, and resets the connection (TCP RST) in the
// middle of it: a cut connection that no client can take for a clean end.
class ResettingStreamServer final : public QObject {
    Q_OBJECT
public:
    explicit ResettingStreamServer(QByteArray firstFrames, QObject* parent = nullptr);
    ~ResettingStreamServer() override;

    QUrl baseUrl() const;
    int resets() const { return m_resets; }

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);

    QTcpServer* m_server;
    QByteArray m_firstFrames;
    int m_resets = 0;
};

} // namespace vell::test
