#pragma once

#include "Client/ClientRequest.h"
#include "Client/HTTPMethod.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDateTime;
class QNetworkAccessManager;
class QTimeZone;

namespace vell {
class APIRequest;
class AccountClient;
class AgentClient;
class AssistantClient;
class BrainClient;
class DictationClient;
class InboxClient;
class OpenReply;
class RecordingsClient;
struct AuthResponse;
} // namespace vell

namespace vell {

// The one client of the service's REST interface. Lives on the main thread;
// its operations are coroutines, and code between two awaits runs without
// interruption, which is what serialises its state. It builds every request,
// sends it with its log lines and breadcrumbs, answers a 401 with one shared
// token refresh and one retry, and maps every failure to APIError.
// The operations themselves come in families (recordings(), inbox(), ...),
// each in its own header with its own records, made once by the client and
// sending through it.
using OpenReplyHandle = std::shared_ptr<OpenReply>;

class APIClient final : public QObject {
    Q_OBJECT
public:
    // The largest recording file the client uploads: 200 MiB.
    static constexpr qint64 maxUploadBytes = 209'715'200;
    // Every request starts with this time-out: the longest it may go
    // without a byte moving.
    static constexpr double kDefaultTimeoutSeconds = 60.0;
    // And with this deadline for the whole transfer, so that a reply that
    // trickles in never keeps its caller waiting for ever.
    static constexpr double kDefaultDeadlineSeconds = 180.0;
    // The deadline of a download that may be large (audio, an export) on a
    // slow connection.
    static constexpr double kLargeDownloadDeadlineSeconds = 1800.0;
    // The deadline of an upload of up to maxUploadBytes.
    static constexpr double kUploadDeadlineSeconds = 3600.0;

    using UploadOperation = std::function<QCoro::Task<std::optional<HTTPReply>>(const BuiltRequest&)>;

    // `session` is used unchanged when given (the client does not take it
    // over); otherwise the client makes its own.
    explicit APIClient(QUrl baseURL, std::optional<QString> accessToken = std::nullopt,
        QNetworkAccessManager* session = nullptr, QObject* parent = nullptr);
    ~APIClient() override;

    const QUrl& baseURL() const { return m_baseURL; }
    // Null once the session is gone (a session given by the owner may go
    // first): every request then fails as a closed client's.
    QNetworkAccessManager* session() const;

    // Absent clears the token. Replacing either token makes a refresh that is
    // still on the network change nothing when it comes back.
    void setAccessToken(std::optional<QString> token);
    void setRefreshToken(std::optional<QString> token);
    const std::optional<QString>& currentAccessToken() const { return m_accessToken; }
    const std::optional<QString>& currentRefreshToken() const { return m_refreshToken; }

    // The clock the requests' overall deadlines run on; the system's unless
    // set. The clock must outlive the client.
    void setClock(Clock& clock) { m_clock = &clock; }

    // Builds a request: base URL + path (the base's own path stays in front;
    // characters not allowed in a path are percent-encoded, "%XX" escapes made
    // by pathSegment stay), the query items exactly as given, the headers of
    // the request's road ("Content-Type" "application/json" unless it is an
    // upload or bare), "Authorization" when a token is held, the time-out
    // (60 s unless given), the overall deadline (180 s unless given) on the
    // client's clock and the encoded body. Throws APIError::invalidURL,
    // or the body's own encoding error.
    BuiltRequest makeRequest(const APIRequest& spec) const;
    BuiltRequest makeRequest(HTTPMethod method, QString path) const;

    // The three call operations. `T` is a record or a list of records. Each
    // sends through performRequest with the request's report extras. The
    // bodies of the templates are in Client/APIClientCalls.h, with the
    // request and the JSON codec they need, for the endpoints that call them.
    template <class T> QCoro::Task<T> request(APIRequest spec);
    QCoro::Task<void> requestVoid(APIRequest spec);
    QCoro::Task<QByteArray> requestData(APIRequest spec);
    // A request with nothing but a method and a path.
    template <class T> QCoro::Task<T> request(HTTPMethod method, QString path);
    QCoro::Task<void> requestVoid(HTTPMethod method, QString path);
    QCoro::Task<QByteArray> requestData(HTTPMethod method, QString path);

    // The send step every request leaves through, and its twin for uploads,
    // which runs `upload` (once, and once more for the retry) in place of
    // the plain send.
    QCoro::Task<HTTPReply> performRequest(
        BuiltRequest request, QString path, QString method, QVariantMap extra = {}, CancellationToken token = {});
    QCoro::Task<HTTPReply> performUpload(
        BuiltRequest request, QString path, QString method, QVariantMap extra, UploadOperation upload);

    // The 401 reaction: a new access token, or APIError::unauthorized.
    QCoro::Task<QString> handleUnauthorized(QString path);
    // The single-flight refresh: every caller during one refresh gets its
    // outcome; only the first sends.
    QCoro::Task<QString> autoRefresh();

    // The text of an httpError for a failed reply; never empty.
    static QString serverErrorMessage(const QByteArray& body, int statusCode);

    // Decodes a reply as T; a failure becomes APIError::decodingError
    // (Client/APIClientCalls.h).
    template <class T> static T decodeReply(const QByteArray& body);

    // Sets "Authorization" to "Bearer " + token (or removes it).
    static void setBearer(BuiltRequest& request, const std::optional<QString>& token);

    // The families of operations; each lives as long as the client.
    RecordingsClient& recordings() const;
    InboxClient& inbox() const;
    BrainClient& brain() const;
    AssistantClient& assistant() const;
    DictationClient& dictation() const;
    AccountClient& account() const;
    AgentClient& agent() const;

    // The send step of an event stream's request (the stream is read by the
    // family that asked for it): a 401 gets one refresh and one retry, and
    // any status but 2xx fails with its httpError.
    QCoro::Task<OpenReplyHandle> openEventStream(BuiltRequest request, QString path);
    // The send step of a multipart upload staged at `stagingPath`, streamed
    // from that file, which is removed once the upload is over.
    QCoro::Task<HTTPReply> sendUpload(BuiltRequest request, QString path, QString stagingPath, QVariantMap extra);
    // A request sent straight to the session, without the send step's log
    // lines, breadcrumbs or token refresh: its reply, or the failure of the
    // transfer for the caller to map and report. Throws the networkError of
    // a closed client (neither reported nor retried) when the client or its
    // session went away meanwhile.
    struct BareOutcome {
        std::optional<HTTPReply> reply;
        std::exception_ptr failure;
    };
    QCoro::Task<BareOutcome> sendBare(BuiltRequest request);

    // "yyyy-MM-dd" of `date` in `timeZone`, Gregorian calendar.
    static QString clientLocalDate(const QDateTime& date, const QTimeZone& timeZone);

    // `progress`, when given, is told the bytes of the request body sent so
    // far and its size, on the main thread, while it goes out.
    using UploadProgress = std::function<void(qint64 sent, qint64 total)>;

Q_SIGNALS:
    // A refresh stored new tokens in the client; whoever keeps the session
    // saves them. Emitted on the main thread.
    void tokensRefreshed(const QString& accessToken, const std::optional<QString>& refreshToken);
    // The signed-in session cannot be renewed: once for each request whose
    // 401 a refresh did not cure. The client keeps its tokens; the owner signs
    // out. Emitted on the main thread.
    void authenticationFailed();

protected:
    LifetimeGuard m_lifetime;

private:
    struct RefreshWaiter;
    class RefreshAwaiter;

    QCoro::Task<HTTPReply> send(
        BuiltRequest request, QString path, QString method, QVariantMap extra, UploadOperation upload);
    QCoro::Task<AuthResponse> runRefresh(QString refreshToken);
    // The shared pieces of the two send steps (plain and event stream).
    static APIError reportTransportFailure(const std::exception_ptr& failure, const QString& method,
        const QString& path, const QVariantMap& extra, bool retry);
    // The 401 reaction of the send steps; `sentAuthorization` is the header
    // the refused request carried.
    QCoro::Task<QString> reactToUnauthorized(QString path, QByteArray sentAuthorization);
    [[noreturn]] void failAfterRefresh();
    // Where a coroutine resumes inside the client: throws the networkError of
    // a closed client (a cancellation, neither reported nor retried) when the
    // client, told by `alive`, or its network session is gone. `client` is
    // only read while alive.
    static void throwIfClosed(const LifetimeGuard::Alive& alive, const APIClient* client);
    // One attempt of an event stream's request, the retry after a refresh as
    // the first: its "→" and "←" lines and "api" breadcrumb; a transport
    // failure reported (with no extra values), logged and thrown.
    QCoro::Task<OpenReplyHandle> openEventStreamAttempt(BuiltRequest request, QString path);
    void finishRefresh(const std::optional<QString>& token, const std::exception_ptr& error);

    QUrl m_baseURL;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    QPointer<QNetworkAccessManager> m_session;
    Clock* m_clock = &Clock::system();
    quint64 m_tokenGeneration = 0;
    bool m_isRefreshing = false;
    std::vector<std::shared_ptr<RefreshWaiter>> m_refreshWaiters;
    std::unique_ptr<RecordingsClient> m_recordings;
    std::unique_ptr<InboxClient> m_inbox;
    std::unique_ptr<BrainClient> m_brain;
    std::unique_ptr<AssistantClient> m_assistant;
    std::unique_ptr<DictationClient> m_dictation;
    std::unique_ptr<AccountClient> m_account;
    std::unique_ptr<AgentClient> m_agent;
};

} // namespace vell
