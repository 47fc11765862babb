#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace vell::test {

// One request exactly as it reached the fake: request line, headers in the
// order sent, and the body bytes (a chunked body is stored de-chunked).
struct RecordedRequest {
    QByteArray method;
    QByteArray target; // path with its query, as on the request line
    QByteArray path; // the target without its query, still percent-encoded
    QByteArray version;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of the first header of that name (case-insensitive), or a
    // null QByteArray when the header was not sent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    // The raw query text after "?", or a null QByteArray when there was none.
    QByteArray rawQuery() const;
};

// Lets a scripted response wait until the test opens it.
class FakeGate final : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return m_open; }
    void open();

Q_SIGNALS:
    void opened();

private:
    bool m_open = false;
};

// One scripted answer. Everything is written to the socket as given, so a
// test can split a body into chunks, pause inside it, cut the connection or
// answer with bytes that are not HTTP at all.
struct FakeResponse {
    int status = 200;
    QByteArray reason; // empty: the standard phrase of the status
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    int delayBeforeMs = 0; // before the status line
    std::shared_ptr<FakeGate> gate; // the status line waits until it opens

    // When chunks are given the body goes out with chunked transfer coding,
    // one HTTP chunk per entry, each after its delay; `body` is then unused.
    struct Chunk {
        QByteArray bytes;
        int delayMs = 0;
    };
    std::vector<Chunk> chunks;
    // Chunks that wait, by their index, until their gate opens.
    std::map<std::size_t, std::shared_ptr<FakeGate>> chunkGates;
    // After the headers and this many body bytes the connection is dropped
    // (no terminating chunk). -1: never.
    qsizetype dropAfterBodyBytes = -1;
    // Written instead of an HTTP response, then the connection is closed.
    std::optional<QByteArray> raw;

    FakeResponse& header(QByteArray name, QByteArray value);
    FakeResponse& delay(int ms);
    FakeResponse& after(std::shared_ptr<FakeGate> g);
    FakeResponse& chunked(std::vector<QByteArray> pieces, int delayMsBetween = 0);
    FakeResponse& dropAfter(qsizetype bodyBytes);
    // The chunk at `index` (of those given so far or later) waits for `g`.
    FakeResponse& holdChunk(std::size_t index, std::shared_ptr<FakeGate> g);

    static FakeResponse json(int status, QByteArray json);
    static FakeResponse text(int status, QByteArray text, QByteArray contentType = "text/plain");
    // A server-sent event reply whose body arrives in the given pieces.
    static FakeResponse eventStream(std::vector<QByteArray> pieces, int delayMsBetween = 0);
    static FakeResponse garbage(QByteArray bytes);
};

// The script of one route: answers in the order added; the last one repeats.
// A handler, when set, decides instead.
class FakeRoute final {
public:
    FakeRoute& reply(FakeResponse response);
    FakeRoute& reply(int status, QByteArray json);
    FakeRoute& handle(std::function<FakeResponse(const RecordedRequest&)> handler);

    FakeResponse next(const RecordedRequest& request);
    int hits() const { return m_hits; }

private:
    std::vector<FakeResponse> m_responses;
    std::function<FakeResponse(const RecordedRequest&)> m_handler;
    std::size_t m_index = 0;
    int m_hits = 0;
};

// A fake of the service on 127.0.0.1, on a port the system picks:
//     FakeService fake;
//     fake.on("POST", "/api/auth/refresh").reply(200, R"({"access_token":"a","token_type":"bearer"})");
//     APIClient client(fake.baseUrl());
//     ... fake.requests() ...
// Routes match the method and the path without its query (decoded); a route
// path ending in "*" matches every path with that prefix that no exact route
// names. An unscripted route gets 404 with a JSON "detail".
class FakeService final : public QObject {
    Q_OBJECT
public:
    explicit FakeService(QObject* parent = nullptr);
    ~FakeService() override;

    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by `pathPrefix` (e.g. "/v1").
    QUrl baseUrl(const QString& pathPrefix = {}) const;

    FakeRoute& on(const QByteArray& method, const QString& path);
    // The route that answers every request no other route matches (paths
    // with ids in them); without it such requests get 404.
    FakeRoute& otherwise();
    // Off: requests are no longer kept (a long-running service).
    void setKeepsRequests(bool keeps) { m_keepsRequests = keeps; }

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requests(const QByteArray& method, const QString& path) const;
    // Requests to POST /api/auth/refresh.
    int refreshCount() const;
    // Connections accepted so far (a dropped or garbage reply costs one).
    int connectionCount() const { return m_connections; }
    // Connections that have closed, by either side.
    int disconnectCount() const { return m_disconnects; }

    // Spins the event loop until `predicate` holds or `timeoutMs` passes.
    static bool waitUntil(const std::function<bool()>& predicate, int timeoutMs = 5000);
    bool waitForRequests(int count, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const vell::test::RecordedRequest& request);
    // The status a request is about to be answered with (0: not HTTP).
    void answered(const vell::test::RecordedRequest& request, int status);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void dispatch(QTcpSocket* socket, RecordedRequest request);
    void respond(QPointer<QTcpSocket> socket, FakeResponse response);
    void writeChunks(
        QPointer<QTcpSocket> socket, std::shared_ptr<FakeResponse> response, std::size_t index, qsizetype written);

    QTcpServer* m_server = nullptr;
    std::vector<std::pair<std::pair<QByteArray, QString>, std::unique_ptr<FakeRoute>>> m_routes;
    std::unique_ptr<FakeRoute> m_otherwise;
    QList<RecordedRequest> m_requests;
    bool m_keepsRequests = true;
    std::map<QTcpSocket*, QByteArray> m_buffers;
    int m_connections = 0;
    int m_disconnects = 0;
};

} // namespace vell::test
