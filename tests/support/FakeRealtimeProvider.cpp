/*
 * Plays a streaming speech provider on a local port and records what clients send. A plain TCP
 * server takes each connection first, so that the upgrade request can be read, refused or stalled
 * before the WebSocket server gets the socket. Accepted sockets receive an index that addresses
 * both m_connections, the record tests read, and m_live, the socket with its script and idle
 * timer; the two lists must grow together. Incoming frames pass through onFrame(), which records
 * them, renews the idle timer and plays the scripted reactions, while tests push messages with the
 * send methods.
 */
#include "support/FakeRealtimeProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <sys/socket.h>

namespace vell::test {

namespace {

// Counted on the injected clock, not on wall time.
constexpr auto kIdleLimit = std::chrono::seconds(10);

QByteArray jsonString(const QString& text)
{
    QByteArray out = "\"";
    // Working on UTF-8 bytes is sound here, as no byte of a multi-byte character equals a quote or
    // backslash. The text a"b becomes "a\"b", with the outer quotes included.
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

QByteArray FakeRealtimeProvider::Connection::audio() const
{
    QByteArray out;
    for (const auto& frame : frames) {
        if (frame.binary)
            out += frame.data;
    }
    return out;
}

int FakeRealtimeProvider::Connection::audioFrameCount() const
{
    return int(std::count_if(frames.begin(), frames.end(), [](const Frame& f) { return f.binary; }));
}

QList<QByteArray> FakeRealtimeProvider::Connection::textFrames() const
{
    QList<QByteArray> out;
    for (const auto& frame : frames) {
        if (!frame.binary)
            out.push_back(frame.data);
    }
    return out;
}

FakeRealtimeProvider::FakeRealtimeProvider(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_tcp(new QTcpServer(this))
    , m_ws(new QWebSocketServer(QStringLiteral("fake-provider"), QWebSocketServer::NonSecureMode, this))
{
    // Port 0 lets the system pick a free one, which port() then reports. m_ws never listens
    // itself; it is only handed sockets.
    m_tcp->listen(QHostAddress::LocalHost, 0);
    connect(m_tcp, &QTcpServer::newConnection, this, &FakeRealtimeProvider::onNewTcpConnection);
    connect(m_ws, &QWebSocketServer::newConnection, this, &FakeRealtimeProvider::onNewWebSocket);
}

FakeRealtimeProvider::~FakeRealtimeProvider()
{
    // The accepted sockets are ours (the WebSocket server hands them over):
    // delete them here, before the servers whose TCP sockets they wrap.
    for (auto& live : m_live) {
        // The pending callback captures `this`, so it must not stay on the clock after
        // destruction.
        if (live.idleTimer)
            m_clock.cancel(live.idleTimer);
        if (live.socket) {
            live.socket->abort();
            delete live.socket.data();
        }
    }
}

quint16 FakeRealtimeProvider::port() const
{
    return m_tcp->serverPort();
}

QUrl FakeRealtimeProvider::url() const
{
    return QUrl(
        QStringLiteral("ws://127.0.0.1:%1/v1/listen?model=nova-3&encoding=linear16&sample_rate=16000&channels=1")
            .arg(port()));
}

void FakeRealtimeProvider::onNewTcpConnection()
{
    while (QTcpSocket* socket = m_tcp->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onUpgradeBytes(socket); });
        // Bytes that arrived before the connect above may not raise another readyRead, so they are
        // handled now.
        if (socket->bytesAvailable() > 0)
            onUpgradeBytes(socket);
    }
}

void FakeRealtimeProvider::onUpgradeBytes(QTcpSocket* socket)
{
    // Peeking leaves the request in the socket, where the WebSocket server must still find it for
    // its own handshake. An incomplete header simply waits for the next readyRead.
    const QByteArray head = socket->peek(socket->bytesAvailable());
    if (!head.contains("\r\n\r\n"))
        return;
    // Later bytes belong to the WebSocket; still listening would count them as another upgrade.
    socket->disconnect(this);
    ++m_upgradeRequests;
    QByteArray authorization;
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    // The second word of the request line: "GET /v1/listen HTTP/1.1" gives "/v1/listen". A
    // malformed line gives an empty target.
    QByteArray target = lines.value(0).split(' ').value(1);
    for (const QByteArray& raw : lines.mid(1)) {
        const QByteArray line = raw.trimmed();
        const qsizetype colon = line.indexOf(':');
        // Cut from the raw line, not the trimmed one, so that odd spacing in the value stays
        // visible to the token check. Only the final CR and the one character after the colon go:
        // "Authorization: Bearer abc" gives "Bearer abc".
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            authorization = raw.mid(raw.indexOf(':') + 1).chopped(raw.endsWith('\r') ? 1 : 0).mid(1);
    }
    // An empty expected token accepts any header, or none.
    const bool tokenOk = m_expectedToken.isEmpty() || authorization == "Bearer " + m_expectedToken;
    if (m_handshake == Handshake::refuse || !tokenOk) {
        ++m_refused;
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    if (m_handshake == Handshake::stall) {
        // The client gets no reply and is left waiting in its handshake.
        m_stalled.push_back(socket);
        return;
    }
    // The client's port links this request to the QWebSocket that appears later in
    // onNewWebSocket(). Both maps are filled before the hand-over, because the buffered request
    // may complete the upgrade within that call.
    m_pendingUpgrades[socket->peerPort()] = { authorization, target };
    m_pendingTcp[socket->peerPort()] = socket;
    m_ws->handleConnection(socket);
}

void FakeRealtimeProvider::onNewWebSocket()
{
    while (QWebSocket* socket = m_ws->nextPendingConnection()) {
        const int index = int(m_connections.size());
        Connection connection;
        connection.index = index;
        const auto upgrade = m_pendingUpgrades.find(socket->peerPort());
        if (upgrade != m_pendingUpgrades.end()) {
            connection.authorization = upgrade->second.first;
            connection.target = upgrade->second.second;
            m_pendingUpgrades.erase(upgrade);
        }
        connection.open = true;
        m_connections.push_back(connection);
        Live live;
        live.socket = socket;
        // Kept because drop() needs the TCP descriptor.
        live.tcp = m_pendingTcp[socket->peerPort()];
        m_pendingTcp.erase(socket->peerPort());
        // One script per accepted connection, in order. Refused and stalled upgrades use none up,
        // and with the queue empty the defaults apply.
        if (!m_scripts.empty()) {
            live.script = m_scripts.front();
            m_scripts.pop_front();
        }
        m_live.push_back(live);
        connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, index](const QByteArray& data) { onFrame(index, true, data); });
        connect(socket, &QWebSocket::textMessageReceived, this,
            [this, index](const QString& text) { onFrame(index, false, text.toUtf8()); });
        connect(socket, &QWebSocket::disconnected, this, [this, index, socket] {
            auto& record = m_connections[std::size_t(index)];
            record.open = false;
            // A close code already recorded is not overwritten.
            if (!record.clientCloseCode)
                record.clientCloseCode = int(socket->closeCode());
            if (m_live[std::size_t(index)].idleTimer)
                m_clock.cancel(m_live[std::size_t(index)].idleTimer);
            m_live[std::size_t(index)].idleTimer = 0;
        });
        armIdle(index);
    }
}

// Restarts the idle countdown. Audio at 0 s and again at 7 s moves the close from 10 s to 17 s.
// Only one timer per connection may be pending, and an id of 0 means none.
void FakeRealtimeProvider::armIdle(int index)
{
    auto& live = m_live[std::size_t(index)];
    if (live.idleTimer)
        m_clock.cancel(live.idleTimer);
    QPointer<QWebSocket> socket = live.socket;
    live.idleTimer = m_clock.scheduleAfter(kIdleLimit, [this, index, socket] {
        // Cleared first, so that nobody later cancels a timer that has already fired.
        m_live[std::size_t(index)].idleTimer = 0;
        if (socket && m_connections[std::size_t(index)].open)
            socket->close(QWebSocketProtocol::CloseCode(1011), QStringLiteral("idle"));
    });
}

void FakeRealtimeProvider::onFrame(int index, bool binary, const QByteArray& data)
{
    auto& connection = m_connections[std::size_t(index)];
    // Frames read in the same pass as the one that ended the connection did
    // reach the provider: they are recorded, but nothing answers them.
    connection.frames.push_back(Frame { binary, binary && !m_keepsAudio ? QByteArray() : data });
    if (!connection.open)
        return;
    Live& live = m_live[std::size_t(index)];
    if (binary) {
        armIdle(index);
        // Includes the current frame, which was stored above, so a limit of 3 acts on the third
        // audio frame. Negative limits are off, and a drop takes precedence over a close. onAudio
        // runs before either, while the connection is still up.
        const int count = connection.audioFrameCount();
        if (onAudio)
            onAudio(index, data);
        if (live.script.dropAfterAudioFrames >= 0 && count >= live.script.dropAfterAudioFrames) {
            drop(index);
            return;
        }
        if (live.script.closeAfterAudioFrames >= 0 && count >= live.script.closeAfterAudioFrames) {
            close(live.script.closeCode, {}, index);
            return;
        }
        return;
    }
    // Control messages are recognised by their quoted name anywhere in the text, without parsing.
    // Finalize and CloseStream do not renew the idle timer.
    if (data.contains("\"KeepAlive\"")) {
        // KeepAlive holds a connection open through silence, as audio does.
        armIdle(index);
    } else if (data.contains("\"Finalize\"") && live.script.answerFinalize) {
        sendText(resultJson(m_finalizeTranscript, true, true, 0, 1), index);
    } else if (data.contains("\"CloseStream\"")) {
        // The metadata must go out before the close, after which nothing more can be sent.
        sendText(R"({"type":"Metadata","request_id":"fake","duration":1.0})", index);
        close(1000, {}, index);
    }
}

void FakeRealtimeProvider::sendText(const QByteArray& text, int index)
{
    const int i = resolve(index);
    if (auto& socket = m_live.at(std::size_t(i)).socket)
        socket->sendTextMessage(QString::fromUtf8(text));
}

void FakeRealtimeProvider::sendBinary(const QByteArray& bytes, int index)
{
    const int i = resolve(index);
    if (auto& socket = m_live.at(std::size_t(i)).socket)
        socket->sendBinaryMessage(bytes);
}

QByteArray FakeRealtimeProvider::resultJson(
    const QString& transcript, bool isFinal, bool fromFinalize, double start, double duration, const QString& wordsJson)
{
    // All values go into one arg() call, which replaces in a single pass, so a transcript
    // containing "%6" stays as it is. jsonString() brings its own quotes, hence none around %5;
    // `wordsJson` is inserted verbatim and must be valid JSON.
    return QStringLiteral(R"({"type":"Results","is_final":%1,"from_finalize":%2,"start":%3,"duration":%4,)"
                          R"("channel":{"alternatives":[{"transcript":%5,"confidence":0.9,"words":%6}]}})")
        .arg(isFinal ? u"true" : u"false", fromFinalize ? u"true" : u"false", QString::number(start),
            QString::number(duration), QString::fromUtf8(jsonString(transcript)), wordsJson)
        .toUtf8();
}

void FakeRealtimeProvider::sendResult(
    const QString& transcript, bool isFinal, bool fromFinalize, double start, double duration, int index)
{
    // Adds a single word that spans the whole result: start 2 and duration 1.5 give an end of 3.5.
    sendText(resultJson(transcript, isFinal, fromFinalize, start, duration,
                 QStringLiteral(R"([{"word":"w","speaker":1,"start":%1,"end":%2}])")
                     .arg(QString::number(start), QString::number(start + duration))),
        index);
}

void FakeRealtimeProvider::sendUtteranceEnd(int index)
{
    sendText(R"({"type":"UtteranceEnd","last_word_end":1.0})", index);
}

void FakeRealtimeProvider::sendError(const QString& message, int index)
{
    sendText(QByteArray(R"({"type":"Error","message":)") + jsonString(message) + "}", index);
}

// Ends the connection with a WebSocket close frame, unlike drop(). Does nothing once the socket is
// gone.
void FakeRealtimeProvider::close(int code, const QString& reason, int index)
{
    const int i = resolve(index);
    if (auto& socket = m_live.at(std::size_t(i)).socket)
        socket->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeRealtimeProvider::drop(int index)
{
    const int i = resolve(index);
    auto& live = m_live.at(std::size_t(i));
    // Marked closed before the abort, so that frames still being delivered are recorded but not
    // answered.
    m_connections[std::size_t(i)].open = false;
    // SO_LINGER 0: closing sends a reset, so the client's next write fails
    // instead of vanishing into a half-closed connection.
    if (live.tcp && live.tcp->socketDescriptor() >= 0) {
        // Must be set before abort() closes the descriptor.
        linger option { 1, 0 };
        ::setsockopt(int(live.tcp->socketDescriptor()), SOL_SOCKET, SO_LINGER, &option, sizeof option);
    }
    if (live.socket)
        live.socket->abort();
}

// Joins the audio connection by connection in the order they were accepted, so a stream continued
// after a reconnect reads as one.
QByteArray FakeRealtimeProvider::allAudio() const
{
    QByteArray out;
    for (const auto& connection : m_connections)
        out += connection.audio();
    return out;
}

int FakeRealtimeProvider::audioFrameCount() const
{
    int count = 0;
    for (const auto& connection : m_connections)
        count += connection.audioFrameCount();
    return count;
}

// The timeout runs on real time, not on the injected clock. The predicate is evaluated repeatedly,
// and once more at the end to catch a change made by the last batch of events, so it should have
// no side effects. A timeout of 0 checks without processing events.
bool FakeRealtimeProvider::spinUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!predicate() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return predicate();
}

} // namespace vell::test
