/*
 * Plays the server side of a cut event stream on a loopback port. Each accepted socket collects
 * its own request in a dynamic property until head and body are complete, then gets the canned
 * reply, and a timer on that socket resets it. Everything runs on Qt signals and timers, so the
 * owning thread's event loop has to turn for a client to be answered.
 */
#include "ResettingStreamServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace vell::test {

ResettingStreamServer::ResettingStreamServer(QByteArray firstFrames, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_firstFrames(std::move(firstFrames))
{
    connect(m_server, &QTcpServer::newConnection, this, &ResettingStreamServer::onNewConnection);
    // Port 0 lets the system pick a free port, which baseUrl() then reads back from the listening
    // server.
    m_server->listen(QHostAddress::LocalHost, 0);
}

ResettingStreamServer::~ResettingStreamServer() = default;

QUrl ResettingStreamServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void ResettingStreamServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("request", QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void ResettingStreamServer::onReadyRead(QTcpSocket* socket)
{
    // A request may come in several pieces, and readAll() empties the socket, so the earlier bytes
    // are kept in the property.
    QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    const qsizetype headEnd = request.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    // Without a Content-Length the length stays 0, and the request is complete at its blank line.
    qsizetype length = 0;
    for (const QByteArray& line : request.left(headEnd).split('\n')) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    if (request.size() < headEnd + 4 + length)
        return;
    // The property still holds the complete request, so any later bytes would start a second reply
    // and a second timer.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    // Chunk sizes are hexadecimal: 26 bytes of frames go out under "1a". Empty frames would be
    // written as "0" and a blank line, which is the chunk that ends the body cleanly.
    socket->write(QByteArray::number(m_firstFrames.size(), 16) + "\r\n" + m_firstFrames + "\r\n");
    // Hexadecimal 400 promises 1024 bytes, but only 23 follow, so the client is still owed data
    // when the reset comes.
    socket->write("400\r\nevent: token\ndata: {\"te");
    socket->flush();
    // The reset comes on its own, after the client has read what was sent:
    // arriving together with those bytes, Qt 6.4 may take it for a clean end.
    QTimer::singleShot(200, socket, [this, socket] {
        // A zero linger time makes the close send RST instead of FIN.
        const linger reset { 1, 0 };
        ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ++m_resets;
        socket->abort();
        socket->deleteLater();
    });
}

} // namespace vell::test
