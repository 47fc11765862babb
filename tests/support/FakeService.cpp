/*
 * Serves scripted HTTP answers over a real TCP socket on the loopback interface. Bytes from a
 * client collect in a buffer per socket until takeRequest can cut out one complete request;
 * dispatch then records and announces it, picks a route and asks it for a FakeResponse, which
 * respond and writeChunks put on the wire. A connection carries one request, and each way of
 * answering ends by closing it. Gates, delays and pauses run through signals and timers, so the
 * event loop has to spin, as it does inside waitUntil.
 */
#include "support/FakeService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace vell::test {

namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 413:
        return "Payload Too Large";
    case 422:
        return "Unprocessable Entity";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses one complete request from the front of `buffer`. Returns false while
// more bytes are needed; on success removes the request's bytes.
bool takeRequest(QByteArray& buffer, RecordedRequest& out)
{
    // Each return of false leaves `buffer` and `out` untouched, so the caller can append more
    // bytes and parse again from the first one.
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    request.version = requestLine.value(2);
    const qsizetype question = request.target.indexOf('?');
    request.path = question < 0 ? request.target : request.target.left(question);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon), line.mid(colon + 1).trimmed() });
    }
    qsizetype consumed = headEnd + 4;
    // Here `consumed` marks the start of the next size line. In the body `5\r\nhello\r\n0\r\n\r\n`
    // the first size line ends at offset 1, so 1 + 2 + 5 + 2 = 10 bytes must be there and the next
    // size line starts at 10; the zero chunk then ends the body at offset 15.
    if (request.header("Transfer-Encoding").toLower() == "chunked") {
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = buffer.indexOf("\r\n", consumed);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            const qsizetype size
                = buffer.mid(consumed, lineEnd - consumed).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok)
                return false;
            if (buffer.size() < lineEnd + 2 + size + 2)
                return false;
            body += buffer.mid(lineEnd + 2, size);
            consumed = lineEnd + 2 + size + 2;
            if (size == 0)
                break;
        }
        request.body = body;
    } else {
        const qsizetype length = request.header("Content-Length").toLongLong();
        if (buffer.size() < consumed + length)
            return false;
        request.body = buffer.mid(consumed, length);
        consumed += length;
    }
    buffer.remove(0, consumed);
    out = std::move(request);
    return true;
}

// The size is in hexadecimal, so 26 bytes are announced as `1a`. Empty input gives `0\r\n\r\n`,
// which a client reads as the end of the body.
QByteArray chunkFrame(const QByteArray& bytes)
{
    return QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n";
}

} // namespace

QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        // Null is kept for a header that was not sent, which is how hasHeader tells the two cases
        // apart; a header sent without a value comes back empty but not null.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    return !header(name).isNull();
}

QByteArray RecordedRequest::rawQuery() const
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? QByteArray() : target.mid(question + 1);
}

void FakeGate::open()
{
    if (m_open)
        return;
    // Set before the signal because writeChunks checks isOpen again when `opened` resumes it; the
    // other way round it would wait for a second signal, and open emits just one.
    m_open = true;
    Q_EMIT opened();
}

FakeResponse& FakeResponse::header(QByteArray name, QByteArray value)
{
    headers.append({ std::move(name), std::move(value) });
    return *this;
}

FakeResponse& FakeResponse::delay(int ms)
{
    delayBeforeMs = ms;
    return *this;
}

FakeResponse& FakeResponse::after(std::shared_ptr<FakeGate> g)
{
    gate = std::move(g);
    return *this;
}

FakeResponse& FakeResponse::chunked(std::vector<QByteArray> pieces, int delayMsBetween)
{
    // Replaces earlier pieces but leaves chunkGates alone, so holdChunk may come before or after
    // this call. The delay applies to the first piece too.
    chunks.clear();
    for (auto& piece : pieces)
        chunks.push_back({ std::move(piece), delayMsBetween });
    return *this;
}

FakeResponse& FakeResponse::dropAfter(qsizetype bodyBytes)
{
    dropAfterBodyBytes = bodyBytes;
    return *this;
}

FakeResponse& FakeResponse::holdChunk(std::size_t index, std::shared_ptr<FakeGate> g)
{
    chunkGates[index] = std::move(g);
    return *this;
}

FakeResponse FakeResponse::json(int status, QByteArray json)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(json);
    response.header("Content-Type", "application/json");
    return response;
}

FakeResponse FakeResponse::text(int status, QByteArray text, QByteArray contentType)
{
    FakeResponse response;
    response.status = status;
    response.body = std::move(text);
    response.header("Content-Type", std::move(contentType));
    return response;
}

FakeResponse FakeResponse::eventStream(std::vector<QByteArray> pieces, int delayMsBetween)
{
    FakeResponse response;
    response.header("Content-Type", "text/event-stream");
    response.header("Cache-Control", "no-cache");
    response.chunked(std::move(pieces), delayMsBetween);
    return response;
}

FakeResponse FakeResponse::garbage(QByteArray bytes)
{
    FakeResponse response;
    response.raw = std::move(bytes);
    return response;
}

FakeRoute& FakeRoute::reply(FakeResponse response)
{
    m_responses.push_back(std::move(response));
    return *this;
}

FakeRoute& FakeRoute::reply(int status, QByteArray json)
{
    return reply(FakeResponse::json(status, std::move(json)));
}

FakeRoute& FakeRoute::handle(std::function<FakeResponse(const RecordedRequest&)> handler)
{
    m_handler = std::move(handler);
    return *this;
}

FakeResponse FakeRoute::next(const RecordedRequest& request)
{
    ++m_hits;
    if (m_handler)
        return m_handler(request);
    if (m_responses.empty())
        return FakeResponse::json(500, R"({"detail":"route has no response"})");
    // With two answers m_index runs 0, 1, 2 and stays at 2, where the minimum keeps picking entry
    // 1. As it rests one past the end, an answer added later is served next.
    const FakeResponse& response = m_responses[std::min(m_index, m_responses.size() - 1)];
    if (m_index < m_responses.size())
        ++m_index;
    return response;
}

FakeService::FakeService(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeService: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QTcpServer::newConnection, this, &FakeService::onNewConnection);
}

FakeService::~FakeService()
{
    // Sockets are children of the server; closing it drops every connection.
    m_server->close();
}

quint16 FakeService::port() const
{
    return m_server->serverPort();
}

QUrl FakeService::baseUrl(const QString& pathPrefix) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathPrefix));
}

// Asking for the same method and path again returns the same route, so further replies extend its
// script. Routes are held by pointer, which keeps returned references valid while m_routes grows.
FakeRoute& FakeService::on(const QByteArray& method, const QString& path)
{
    for (auto& [key, route] : m_routes) {
        if (key.first == method && key.second == path)
            return *route;
    }
    m_routes.emplace_back(std::make_pair(method, path), std::make_unique<FakeRoute>());
    return *m_routes.back().second;
}

FakeRoute& FakeService::otherwise()
{
    if (!m_otherwise)
        m_otherwise = std::make_unique<FakeRoute>();
    return *m_otherwise;
}

QList<RecordedRequest> FakeService::requests(const QByteArray& method, const QString& path) const
{
    QList<RecordedRequest> matching;
    for (const auto& request : m_requests) {
        if (request.method == method && QUrl::fromPercentEncoding(request.path) == path)
            matching.append(request);
    }
    return matching;
}

int FakeService::refreshCount() const
{
    return int(requests("POST", QStringLiteral("/api/auth/refresh")).size());
}

bool FakeService::waitUntil(const std::function<bool()>& predicate, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The predicate is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0, and a change made by the last round of events still counts.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

bool FakeService::waitForRequests(int count, int timeoutMs)
{
    // Counts the requests kept since the start, not since this call, so pass a running total.
    // After setKeepsRequests(false) the number stops growing and a wait for more times out.
    return waitUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

void FakeService::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connections;
        m_buffers[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            ++m_disconnects;
            socket->deleteLater();
        });
        // Bytes that came in before readyRead was connected would otherwise lie unread until more
        // arrive.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeService::onReadyRead(QTcpSocket* socket)
{
    auto found = m_buffers.find(socket);
    if (found == m_buffers.end())
        return;
    const QByteArray bytes = socket->readAll();
    if (socket->property("vellAnswered").toBool())
        return; // every reply closes its connection: one request per connection
    found->second += bytes;
    RecordedRequest request;
    if (takeRequest(found->second, request)) {
        // Set before dispatch, whose signals and route handler may spin the event loop and bring
        // this function back for the same socket.
        socket->setProperty("vellAnswered", true);
        dispatch(socket, std::move(request));
    }
}

void FakeService::dispatch(QTcpSocket* socket, RecordedRequest request)
{
    if (m_keepsRequests)
        m_requests.append(request);
    Q_EMIT requestReceived(request);
    const QString path = QUrl::fromPercentEncoding(request.path);
    FakeRoute* matched = nullptr;
    for (auto& [key, route] : m_routes) {
        if (key.first == request.method && key.second == path) {
            matched = route.get();
            break;
        }
    }
    // A route whose path ends in "*" takes every path under that prefix that
    // no exact route names.
    for (auto& [key, route] : m_routes) {
        if (matched)
            break;
        if (key.first == request.method && key.second.endsWith(QLatin1Char('*'))
            && path.startsWith(QStringView(key.second).chopped(1)))
            matched = route.get();
    }
    if (!matched)
        matched = m_otherwise.get();
    const FakeResponse response
        = matched ? matched->next(request) : FakeResponse::json(404, R"({"detail":"Not Found"})");
    Q_EMIT answered(request, response.raw ? 0 : response.status);
    // The client may hang up while a gate or timer is pending; once the socket is deleted this
    // pointer turns null and respond does nothing.
    QPointer<QTcpSocket> guarded(socket);
    auto start = [this, guarded, response] {
        if (response.delayBeforeMs > 0)
            QTimer::singleShot(response.delayBeforeMs, this, [this, guarded, response] { respond(guarded, response); });
        else
            respond(guarded, response);
    };
    if (response.gate && !response.gate->isOpen())
        connect(response.gate.get(), &FakeGate::opened, this, start, Qt::SingleShotConnection);
    else
        start();
}

void FakeService::respond(QPointer<QTcpSocket> socket, FakeResponse response)
{
    if (!socket)
        return;
    if (response.raw) {
        socket->write(*response.raw);
        socket->disconnectFromHost();
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + (response.reason.isEmpty() ? reasonFor(response.status) : response.reason) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    const bool chunked = !response.chunks.empty();
    // A plain body of 10 bytes dropped after 4 is announced as 11. The extra byte matters when the
    // limit is 10 or more: the whole body goes out, yet the client still sees it cut short.
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (response.dropAfterBodyBytes < 0)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    else // a dropped plain body promises more than it sends
        head += "Content-Length: " + QByteArray::number(response.body.size() + 1) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (chunked) {
        writeChunks(socket, std::make_shared<FakeResponse>(std::move(response)), 0, 0);
        return;
    }
    if (response.dropAfterBodyBytes >= 0) {
        socket->write(response.body.left(response.dropAfterBodyBytes));
        socket->disconnectFromHost();
        return;
    }
    socket->write(response.body);
    socket->disconnectFromHost();
}

// Writes chunks until one has to wait, then returns and lets a gate or timer call it again with
// the same index. `written` carries the body bytes sent so far, and its sign tells whether the
// pause before this chunk is over. The shared response keeps chunks and gates alive between calls.
void FakeService::writeChunks(
    QPointer<QTcpSocket> socket, std::shared_ptr<FakeResponse> response, std::size_t index, qsizetype written)
{
    while (socket) {
        if (index >= response->chunks.size()) {
            socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const auto& chunk = response->chunks[index];
        const auto held = response->chunkGates.find(index);
        // Checked before the delay, so a held chunk first waits for its gate and then takes its
        // pause.
        if (held != response->chunkGates.end() && !held->second->isOpen()) {
            connect(
                held->second.get(), &FakeGate::opened, this,
                [this, socket, response, index, written] { writeChunks(socket, response, index, written); },
                Qt::SingleShotConnection);
            return;
        }
        if (chunk.delayMs > 0 && written >= 0) {
            // Pause, then write this chunk; `written` < 0 marks a pause taken.
            QTimer::singleShot(chunk.delayMs, this,
                [this, socket, response, index, written] { writeChunks(socket, response, index, -1 - written); });
            return;
        }
        // A count of 5 was passed on as -6 and comes back as -1 - (-6) = 5. The extra -1 is there
        // for a count of 0, which has no negative of its own.
        const qsizetype sent = written < 0 ? -1 - written : written;
        QByteArray bytes = chunk.bytes;
        const qsizetype limit = response->dropAfterBodyBytes;
        // With two chunks of 4 bytes and a limit of 6, the first goes out whole; for the second 4
        // + 4 passes 6, so it is cut to 2 bytes and the connection closes without the final zero
        // chunk. A limit beyond the whole body has no effect.
        if (limit >= 0 && sent + bytes.size() >= limit) {
            bytes.truncate(limit - sent);
            // With a limit of 0 nothing is left to send, and an empty frame would look like a
            // proper end of the body.
            if (!bytes.isEmpty())
                socket->write(chunkFrame(bytes));
            socket->disconnectFromHost();
            return;
        }
        socket->write(chunkFrame(bytes));
        socket->flush();
        written = sent + bytes.size();
        ++index;
    }
}

} // namespace vell::test
