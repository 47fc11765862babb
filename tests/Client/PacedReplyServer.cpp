/*
 * Listens on the loopback interface, collects each connection's bytes until the blank line that
 * ends the request head, and then replies either from a timer or by topping up the socket as it
 * drains. What belongs to one connection is kept in dynamic properties on its socket, while the
 * counters add up over all connections. Everything is driven by signals, so the thread that owns
 * the server must run an event loop.
 */
#include "PacedReplyServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vell::test {

namespace {

constexpr qint64 kFloodPiece = 64 * 1024;
// Checked before each write, so up to one more piece can land on top: the queue stays below 320
// KiB.
constexpr qint64 kFloodQueued = 4 * kFloodPiece;

} // namespace

PacedReplyServer::PacedReplyServer(Pace pace, qint64 bytes, std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
    , m_pace(pace)
    , m_bytes(bytes)
    , m_interval(interval)
{
    connect(m_server, &QTcpServer::newConnection, this, &PacedReplyServer::onNewConnection);
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    m_server->listen(QHostAddress::LocalHost, 0);
}

PacedReplyServer::~PacedReplyServer() = default;

QUrl PacedReplyServer::baseUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort()));
}

void PacedReplyServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        socket->setProperty("head", QByteArray());
        ++m_open;
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_open;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void PacedReplyServer::onReadyRead(QTcpSocket* socket)
{
    const QByteArray arrived = socket->readAll();
    if (socket->property("answered").toBool())
        return; // the rest of an upload's body
    // Joined with what came earlier, because the blank line may be split between two reads.
    const QByteArray head = socket->property("head").toByteArray() + arrived;
    if (head.indexOf("\r\n\r\n") < 0) {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("answered", true);
    socket->setProperty("head", QByteArray());
    ++m_requests;
    startReply(socket);
}

void PacedReplyServer::startReply(QTcpSocket* socket)
{
    if (m_pace == Pace::flood) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n");
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { floodMore(socket); });
        floodMore(socket);
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(m_bytes)
        + "\r\n\r\n");
    // Owned by the socket, so a closed connection takes its timer along.
    auto* timer = new QTimer(socket);
    auto left = std::make_shared<qint64>(m_bytes);
    connect(timer, &QTimer::timeout, socket, [this, socket, timer, left] {
        if (*left == 0 || socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        socket->write(" ");
        --*left;
        ++m_sent;
    });
    timer->start(m_interval);
}

void PacedReplyServer::floodMore(QTcpSocket* socket)
{
    static const QByteArray piece(kFloodPiece, ' ');
    qint64& sent = m_sent;
    qint64 left = m_bytes - socket->property("sent").toLongLong();
    while (left > 0 && socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < kFloodQueued) {
        const qint64 size = std::min(left, kFloodPiece);
        socket->write(piece.constData(), size);
        left -= size;
        sent += size;
        // Progress of this connection alone; m_sent counts every connection and can't tell how
        // much is left here.
        socket->setProperty("sent", m_bytes - left);
    }
    // Closing marks the end of the body, so it waits until the queue is empty.
    if (left == 0 && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}

} // namespace vell::test
