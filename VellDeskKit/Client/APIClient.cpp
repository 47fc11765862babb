/*
 * Builds and sends HTTP requests and renews the access token when the server answers 401. An
 * APIRequest becomes a BuiltRequest in makeRequest and goes through send, which reports failures
 * and makes at most one more attempt with a newer token. Refreshes are shared: the first 401
 * starts one, later ones queue as RefreshWaiters until finishRefresh wakes them. Coroutines that
 * use the client after a suspension first check that it still exists, and a token generation count
 * tells a refresh that the tokens were replaced while it ran.
 */
#include "Client/APIClient.h"

#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/AgentClient.h"
#include "Client/AssistantClient.h"
#include "Client/BrainClient.h"
#include "Client/ClientFailures.h"
#include "Client/DictationClient.h"
#include "Client/InboxClient.h"
#include "Client/NetworkTransfer.h"
#include "Client/RecordingsClient.h"
#include "Client/RetryAfterHints.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/HTTPStatusText.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Reporting/Log.h"
#include "Foundation/TransportError.h"
#include "Models/AuthResponse.h"
#include "Models/RefreshTokenRequest.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>
#include <simdjson.h>

namespace vell {

using namespace clientfailures;

namespace {

constexpr const char* kRefreshPath = "/api/auth/refresh";

bool isPathByteAllowed(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // "?" and "#" are missing so that they get escaped, and "%" because encodePath must first see
    // whether it begins a finished escape.
    return QByteArrayView("-._~!$&'()*+,;=:@/").contains(c);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Percent-encodes what a URL path cannot hold, so a path can never add a
// query or a fragment. Escapes already made ("%2F" from pathSegment) stay.
QByteArray encodePath(const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // A "%" stays only with two hex digits after it: "%2F" passes unchanged, while "100%"
        // becomes "100%25" and "50%2" becomes "50%252".
        if (isPathByteAllowed(c) || (c == '%' && i + 2 < utf8.size() + 0 && isHex(utf8[i + 1]) && isHex(utf8[i + 2]))) {
            out += c;
            continue;
        }
        out += '%';
        // The cast keeps bytes above 0x7F from turning negative, and the padding keeps two digits:
        // "é" becomes "%C3%A9" and a line feed "%0A".
        out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

QByteArray encodeQueryPart(const QString& text)
{
    // Only the unreserved characters stay; "+" and "&" are escaped too.
    return text.toUtf8().toPercentEncoding();
}

std::optional<QUrl> buildURL(const QUrl& base, const QString& path, const std::optional<QList<QueryItem>>& query)
{
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return std::nullopt;
    QByteArray text = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Trailing slashes go because paths bring their own: base path "/v1/" with "/items" gives
    // "/v1/items". Nothing is inserted for a path that lacks the leading slash.
    while (text.endsWith('/'))
        text.chop(1);
    text += encodePath(path);
    if (query && !query->isEmpty()) {
        QByteArrayList items;
        for (const QueryItem& item : *query) {
            QByteArray encoded = encodeQueryPart(item.name);
            // An item without a value is written as its bare name, one with an empty value as
            // "name=".
            if (item.value)
                encoded += '=' + encodeQueryPart(*item.value);
            items.append(encoded);
        }
        text += '?' + items.join('&');
    }
    const QUrl url = QUrl::fromEncoded(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QNetworkRequest baseRequest(const QUrl& url, double timeoutSeconds)
{
    QNetworkRequest request(url);
    // This limit restarts whenever bytes move, so a slow but steady transfer does not reach it.
    // The deadline that makeRequest sets is a separate value carried beside the request.
    request.setTransferTimeout(static_cast<int>(timeoutSeconds * 1000.0));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

// The headers that differ by road; the JSON content type is already set.
void applyRoadHeaders(QNetworkRequest& request, const APIRequest& spec)
{
    switch (spec.roadKind()) {
    case RequestRoad::json:
        break;
    case RequestRoad::eventStream:
        request.setRawHeader("Accept", "text/event-stream");
        request.setRawHeader("Cache-Control", "no-cache");
        break;
    case RequestRoad::multipart:
        // The boundary must be the one the body is written with, or the server cannot tell the
        // parts from each other.
        request.setHeader(QNetworkRequest::ContentTypeHeader,
            QByteArray("multipart/form-data; boundary=" + spec.boundary().toUtf8()));
        break;
    case RequestRoad::bare:
        // An invalid QVariant removes the JSON content type that baseRequest set.
        request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
        break;
    }
}

std::chrono::milliseconds deadlineOf(double seconds)
{
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000.0));
}

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// A 401 from one of these paths is an answer about the sign-in itself, so it is passed on instead
// of starting a refresh. Only the end of the path is compared, which lets any prefix precede it.
bool isRefreshExempt(const QString& path)
{
    for (const char* suffix : { "/auth/refresh", "/auth/login", "/auth/register", "/auth/verify-magic" }) {
        if (path.endsWith(QLatin1String(suffix)))
            return true;
    }
    return false;
}

} // namespace

// Links one suspended request to the refresh it waits for. The waiting coroutine, the client's
// list and the queued wake-up share ownership, so it can outlive the client. Token or error is
// filled in before `done` is set.
struct APIClient::RefreshWaiter {
    std::coroutine_handle<> handle;
    std::optional<QString> token;
    std::exception_ptr error;
    bool done = false;
};

class APIClient::RefreshAwaiter {
public:
    explicit RefreshAwaiter(std::shared_ptr<RefreshWaiter> waiter)
        : m_waiter(std::move(waiter))
    {
    }
    bool await_ready() const { return m_waiter->done; }
    void await_suspend(std::coroutine_handle<> handle) { m_waiter->handle = handle; }
    // The error is looked at first because a failed refresh leaves no token to dereference;
    // finishRefresh must therefore be given one or the other.
    QString await_resume() const
    {
        if (m_waiter->error)
            std::rethrow_exception(m_waiter->error);
        return *m_waiter->token;
    }

private:
    std::shared_ptr<RefreshWaiter> m_waiter;
};

// A session passed in is not reparented and may be deleted before the client, which is why
// throwIfClosed tests it too. Without one the client creates its own as a child object.
APIClient::APIClient(QUrl baseURL, std::optional<QString> accessToken, QNetworkAccessManager* session, QObject* parent)
    : QObject(parent)
    , m_baseURL(std::move(baseURL))
    , m_accessToken(std::move(accessToken))
    , m_session(session ? session : new QNetworkAccessManager(this))
    , m_recordings(std::make_unique<RecordingsClient>(*this))
    , m_inbox(std::make_unique<InboxClient>(*this))
    , m_brain(std::make_unique<BrainClient>(*this))
    , m_assistant(std::make_unique<AssistantClient>(*this))
    , m_dictation(std::make_unique<DictationClient>(*this))
    , m_account(std::make_unique<AccountClient>(*this))
    , m_agent(std::make_unique<AgentClient>(*this))
{
}

// The wake-ups go through the application object's event queue, so the waiting coroutines resume
// after this object is gone. They then see their guard expired and must not touch a member.
APIClient::~APIClient()
{
    // Callers still waiting for a refresh learn that the client is gone.
    if (m_isRefreshing)
        finishRefresh(std::nullopt, std::make_exception_ptr(APIError::networkError(clientGone())));
}

QNetworkAccessManager* APIClient::session() const
{
    return m_session.data();
}

RecordingsClient& APIClient::recordings() const
{
    return *m_recordings;
}

InboxClient& APIClient::inbox() const
{
    return *m_inbox;
}

BrainClient& APIClient::brain() const
{
    return *m_brain;
}

AssistantClient& APIClient::assistant() const
{
    return *m_assistant;
}

DictationClient& APIClient::dictation() const
{
    return *m_dictation;
}

AccountClient& APIClient::account() const
{
    return *m_account;
}

AgentClient& APIClient::agent() const
{
    return *m_agent;
}

// Sends once, with no token refresh and no failure report. A transfer failure is handed back
// inside the outcome, but a client or session that has gone still throws, since that check stands
// outside the try block.
QCoro::Task<APIClient::BareOutcome> APIClient::sendBare(BuiltRequest request)
{
    const auto alive = m_lifetime.alive();
    BareOutcome outcome;
    try {
        CancellationToken never;
        outcome.reply = co_await NetworkTransfer::send(m_session.data(), std::move(request), std::move(never));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    throwIfClosed(alive, this);
    co_return outcome;
}

// Static because the pointer may already dangle: `alive` is tested first, and the client is only
// dereferenced when that holds.
void APIClient::throwIfClosed(const LifetimeGuard::Alive& alive, const APIClient* client)
{
    if (!alive || !client->m_session)
        throw APIError::networkError(clientGone());
}

void APIClient::setAccessToken(std::optional<QString> token)
{
    m_accessToken = std::move(token);
    // Marks a refresh already on the network as outdated, so autoRefresh will not store its reply
    // over this token. autoRefresh writes its own results straight to the members and leaves the
    // count alone.
    ++m_tokenGeneration;
}

void APIClient::setRefreshToken(std::optional<QString> token)
{
    m_refreshToken = std::move(token);
    ++m_tokenGeneration;
}

void APIClient::setBearer(BuiltRequest& request, const std::optional<QString>& token)
{
    if (token)
        request.request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    else
        request.request.setRawHeader("Authorization", QByteArray());
}

BuiltRequest APIClient::makeRequest(const APIRequest& spec) const
{
    const std::optional<QUrl> url = buildURL(m_baseURL, spec.path(), spec.queryItems());
    if (!url)
        throw APIError::invalidURL();
    BuiltRequest built;
    built.request = baseRequest(*url, spec.timeoutSeconds().value_or(kDefaultTimeoutSeconds));
    built.deadline = deadlineOf(spec.deadlineSeconds().value_or(kDefaultDeadlineSeconds));
    built.clock = m_clock;
    // Has to follow baseRequest, whose JSON content type it replaces or removes for some roads.
    applyRoadHeaders(built.request, spec);
    built.method = rawValue(spec.method());
    setBearer(built, m_accessToken);
    if (spec.bodyValue())
        built.body = QByteArray::fromStdString(spec.bodyValue()->encode());
    return built;
}

BuiltRequest APIClient::makeRequest(HTTPMethod method, QString path) const
{
    return makeRequest(APIRequest(method, std::move(path)));
}

QCoro::Task<void> APIClient::requestVoid(APIRequest spec)
{
    co_await requestData(std::move(spec));
}

QCoro::Task<QByteArray> APIClient::requestData(APIRequest spec)
{
    BuiltRequest built = makeRequest(spec);
    QString path = spec.path();
    QString methodName = QString::fromLatin1(rawValue(spec.method()));
    QVariantMap extras = spec.extras();
    CancellationToken token = spec.cancellationToken();
    const HTTPReply reply = co_await performRequest(
        std::move(built), std::move(path), std::move(methodName), std::move(extras), std::move(token));
    co_return reply.body;
}

QCoro::Task<void> APIClient::requestVoid(HTTPMethod method, QString path)
{
    APIRequest spec(method, std::move(path));
    co_await requestData(std::move(spec));
}

QCoro::Task<QByteArray> APIClient::requestData(HTTPMethod method, QString path)
{
    APIRequest spec(method, std::move(path));
    co_return co_await requestData(std::move(spec));
}

QCoro::Task<HTTPReply> APIClient::performRequest(
    BuiltRequest request, QString path, QString method, QVariantMap extra, CancellationToken token)
{
    QPointer<QNetworkAccessManager> session = m_session;
    // Wraps the plain transfer as an upload operation so that both kinds share send and its retry.
    // It takes the request by const reference, leaving it intact for a second attempt, and
    // captures the session and token instead of the client.
    UploadOperation plain
        = [session, token](const BuiltRequest& built) { return NetworkTransfer::send(session.data(), built, token); };
    co_return co_await send(std::move(request), std::move(path), std::move(method), std::move(extra), std::move(plain));
}

QCoro::Task<HTTPReply> APIClient::performUpload(
    BuiltRequest request, QString path, QString method, QVariantMap extra, UploadOperation upload)
{
    co_return co_await send(
        std::move(request), std::move(path), std::move(method), std::move(extra), std::move(upload));
}

// Returns only a reply with a 2xx status; other endings throw. The request is kept for the whole
// call because a retry differs from the first attempt only in its Authorization header.
QCoro::Task<HTTPReply> APIClient::send(
    BuiltRequest request, QString path, QString method, QVariantMap extra, UploadOperation upload)
{
    const QByteArray methodText = method.toUtf8();
    const QByteArray pathText = path.toUtf8();
    const auto alive = m_lifetime.alive();
    qCInfo(Log::api, "→ %s %s", methodText.constData(), pathText.constData());

    // Both attempts: nullopt for "not HTTP"; a transport failure is caught
    // into `failure`.
    auto attempt = [upload](const BuiltRequest& built) { return upload(built); };
    // Holding the exception as a value lets the check for a closed client run before the failure
    // is examined or reported.
    auto first = co_await captured(attempt(request));
    throwIfClosed(alive, this);
    if (first.failed()) {
        const APIError error = reportTransportFailure(first.error(), method, path, extra, false);
        qCCritical(Log::api, "✗ %s %s failed", methodText.constData(), pathText.constData());
        throw error;
    }
    std::optional<HTTPReply> reply = std::move(first).value();
    if (!reply) {
        qCCritical(Log::api, "✗ %s %s invalid response", methodText.constData(), pathText.constData());
        throw APIError::networkError(badServerResponse());
    }
    qCInfo(Log::api, "← %s %s (%ld)", methodText.constData(), pathText.constData(), long(reply->statusCode));
    CrashReporting::addBreadcrumb(QStringLiteral("api"), method + QLatin1Char(' ') + path, CrashLevel::info,
        QVariantMap { { QStringLiteral("statusCode"), reply->statusCode } });

    if (reply->statusCode == 401) {
        // Passes the header that was really sent, not the current token, so that
        // reactToUnauthorized can tell whether the token has changed since.
        const QString newToken = co_await reactToUnauthorized(path, request.request.rawHeader("Authorization"));
        throwIfClosed(alive, this);
        setBearer(request, newToken);

        auto second = co_await captured(attempt(request));
        throwIfClosed(alive, this);
        if (second.failed())
            throw reportTransportFailure(second.error(), method, path, extra, true);
        std::optional<HTTPReply> retry = std::move(second).value();
        if (!retry)
            throw APIError::networkError(badServerResponse());
        // A second 401 is final: failAfterRefresh throws, so there is no third attempt and no 401
        // reaches the code below from here.
        if (retry->statusCode == 401)
            failAfterRefresh();
        reply = std::move(retry);
    }

    if (isSuccess(reply->statusCode))
        co_return std::move(*reply);
    // Looks at the last reply, whichever attempt produced it, and notes its wait before the error
    // is thrown.
    if (const auto wait = RetryAfterHints::parse(reply->headers))
        RetryAfterHints::record(*wait);
    const APIError error = APIError::httpError(reply->statusCode, serverErrorMessage(reply->body, reply->statusCode));
    CrashReporting::reportRequestFailure(method, path, error, extra);
    throw error;
}

// Returns the error instead of throwing it so that the caller can log first. `retry` only tells
// the report which attempt failed.
APIError APIClient::reportTransportFailure(
    const std::exception_ptr& failure, const QString& method, const QString& path, const QVariantMap& extra, bool retry)
{
    APIError error = networkErrorFrom(failure);
    CrashReporting::reportRequestFailure(method, path, error, transportExtras(path, method, retry, extra));
    return error;
}

QCoro::Task<QString> APIClient::reactToUnauthorized(QString path, QByteArray sentAuthorization)
{
    // For example, A and B are both sent with token 1. A's 401 leads to token 2; when B's 401
    // arrives afterwards, its header still holds token 1, so B is retried with token 2 at once.
    // During a refresh this shortcut is skipped, because the current token is the one being
    // replaced, and the request joins the queue instead.
    if (!m_isRefreshing && m_accessToken && !isRefreshExempt(path)
        && sentAuthorization != "Bearer " + m_accessToken->toUtf8()) {
        // Sent before the token it carried was replaced (by a refresh that
        // has ended, or a new sign-in): the current one is tried first, and
        // no further refresh is started for it. A copy: QCoro moves from
        // whatever lvalue is co_returned.
        co_return QString(*m_accessToken);
    }
    CrashReporting::addBreadcrumb(QStringLiteral("auth"), QStringLiteral("token refresh triggered"), CrashLevel::info,
        QVariantMap { { QStringLiteral("path"), path } });
    auto token = co_await captured(handleUnauthorized(path));
    if (token.failed()) {
        CrashReporting::addBreadcrumb(QStringLiteral("auth"), QStringLiteral("auth failed"), CrashLevel::error);
        std::rethrow_exception(token.error());
    }
    CrashReporting::addBreadcrumb(QStringLiteral("auth"), QStringLiteral("token refreshed"), CrashLevel::info);
    co_return std::move(token).value();
}

// Throws on every path, which lets send call it without a return after it.
void APIClient::failAfterRefresh()
{
    CrashReporting::addBreadcrumb(
        QStringLiteral("auth"), QStringLiteral("auth failed after refresh"), CrashLevel::error);
    Q_EMIT authenticationFailed();
    throw APIError::unauthorized();
}

// Gives a fresh token or throws. An exempt path throws without the signal, so a rejected login
// does not count as a lost session; a missing refresh token or a failed refresh emits it. Requests
// sharing one failed refresh each come through here, so authenticationFailed can be emitted
// several times for it.
QCoro::Task<QString> APIClient::handleUnauthorized(QString path)
{
    if (isRefreshExempt(path))
        throw APIError::unauthorized();
    if (!m_refreshToken) {
        Q_EMIT authenticationFailed();
        throw APIError::unauthorized();
    }
    const auto alive = m_lifetime.alive();
    auto token = co_await captured(autoRefresh());
    throwIfClosed(alive, this);
    if (token.failed()) {
        // The refresh's own error was reported where it happened; the caller
        // sees the 401 it asked about.
        Q_EMIT authenticationFailed();
        throw APIError::unauthorized();
    }
    co_return std::move(token).value();
}

// Runs one refresh at a time. Nothing suspends between testing m_isRefreshing and setting it, so
// two requests on the same thread cannot both start one. The starter stores the tokens; those that
// joined only receive the outcome.
QCoro::Task<QString> APIClient::autoRefresh()
{
    if (m_isRefreshing) {
        auto waiter = std::make_shared<RefreshWaiter>();
        m_refreshWaiters.push_back(waiter);
        co_return co_await RefreshAwaiter(waiter);
    }
    if (!m_refreshToken)
        throw APIError::unauthorized();
    m_isRefreshing = true;
    const auto alive = m_lifetime.alive();
    const quint64 generation = m_tokenGeneration;

    std::optional<QString> token;
    // The failure is captured because finishRefresh has to run on this path too; otherwise
    // m_isRefreshing would stay set and the waiters would never wake.
    auto refreshed = co_await captured(runRefresh(*m_refreshToken));
    // A session that went meanwhile fails the refresh like a transfer; its
    // waiters learn it below and end as a closed client's requests.
    if (!alive)
        throw APIError::networkError(clientGone());
    std::exception_ptr error = refreshed.error();
    if (!refreshed.failed()) {
        const AuthResponse& auth = refreshed.value();
        // An equal count means no token was set during the wait, so the reply may be stored. If it
        // brings no refresh token, the old one is kept and tokensRefreshed is not emitted.
        if (generation == m_tokenGeneration) {
            m_accessToken = QString::fromStdString(auth.accessToken);
            token = m_accessToken;
            if (auth.refreshToken) {
                m_refreshToken = QString::fromStdString(*auth.refreshToken);
                Q_EMIT tokensRefreshed(*m_accessToken, m_refreshToken);
            }
        } else if (m_accessToken) {
            // The tokens were replaced (a new sign-in) while the refresh was
            // on the network: its tokens are stale; the retry uses the
            // current ones.
            token = m_accessToken;
        } else {
            // Signed out meanwhile: nothing is stored or announced.
            error = std::make_exception_ptr(APIError::unauthorized());
        }
    }
    // At this point either `token` or `error` is set, never both. The waiters are released before
    // the rethrow, which would otherwise leave them behind.
    finishRefresh(token, error);
    if (error)
        std::rethrow_exception(error);
    co_return *token;
}

// Talks to NetworkTransfer directly, because a 401 passing through send would call for another
// refresh. The request carries no Authorization header, only the refresh token in its body. It
// stores nothing: autoRefresh decides whether the reply still applies.
QCoro::Task<AuthResponse> APIClient::runRefresh(QString refreshToken)
{
    const QString path = QString::fromLatin1(kRefreshPath);
    const QString method = QStringLiteral("POST");
    const QVariantMap extras { { QStringLiteral("authFlow"), QStringLiteral("refresh") } };
    RefreshTokenRequest body;
    body.refreshToken = refreshToken.toStdString();
    BuiltRequest built;
    built.body = QByteArray::fromStdString(AnyEncodable(body).encode());
    const std::optional<QUrl> url = buildURL(m_baseURL, path, std::nullopt);
    if (!url)
        throw APIError::invalidURL();
    built.request = baseRequest(*url, kDefaultTimeoutSeconds);
    built.deadline = deadlineOf(kDefaultDeadlineSeconds);
    built.clock = m_clock;
    built.method = "POST";

    // Reports the error and hands it back, so each throw stays visible where it happens.
    auto fail = [&](const APIError& error) {
        CrashReporting::reportRequestFailure(method, path, error, extras);
        return error;
    };
    const auto alive = m_lifetime.alive();
    CancellationToken never;
    auto sent = co_await captured(NetworkTransfer::send(m_session.data(), std::move(built), std::move(never)));
    throwIfClosed(alive, this);
    if (sent.failed())
        throw fail(networkErrorFrom(sent.error()));
    const std::optional<HTTPReply>& reply = sent.value();
    if (!reply)
        throw fail(APIError::networkError(badServerResponse()));
    if (reply->statusCode == 401)
        throw fail(APIError::unauthorized());
    if (!isSuccess(reply->statusCode))
        throw fail(APIError::httpError(reply->statusCode, serverErrorMessage(reply->body, reply->statusCode)));
    // A reply that does not decode fails with the decoder's own error.
    co_return json::decode<AuthResponse>(reply->body);
}

void APIClient::finishRefresh(const std::optional<QString>& token, const std::exception_ptr& error)
{
    m_isRefreshing = false;
    // The flag is cleared and the list emptied before a waiter runs, so one that meets another 401
    // can start a new refresh with a queue of its own.
    auto waiters = std::exchange(m_refreshWaiters, {});
    for (const auto& waiter : waiters) {
        waiter->token = token;
        waiter->error = error;
        waiter->done = true;
        // In the order they joined, each on its own turn of the event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiter] {
                // The handle is null if the coroutine has not suspended yet; it will then find
                // `done` set in await_ready and go on without being resumed.
                if (waiter->handle)
                    waiter->handle.resume();
            },
            Qt::QueuedConnection);
    }
}

// Picks the most specific text available: a non-empty "detail" string from a JSON object, then the
// body itself, then a phrase for the status. The body is used only if it is valid UTF-8, not blank
// and not recognised as an HTML page, so {"error":"x"} is returned as it stands.
QString APIClient::serverErrorMessage(const QByteArray& body, int statusCode)
{
    if (!body.isEmpty()) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        // simdjson's get returns an error code, zero on success, hence the negation here and for
        // "detail".
        if (!parser.parse(body.constData(), size_t(body.size())).get(root) && root.is_object()) {
            std::string_view detail;
            if (!root["detail"].get_string().get(detail) && !detail.empty())
                return QString::fromUtf8(detail.data(), qsizetype(detail.size()));
        }
        // Stateless makes a character cut off at the end of the body count as an error instead of
        // being held back for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(body);
        if (!decoder.hasError()) {
            const QString trimmed = text.trimmed();
            if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1String("<!DOCTYPE"))
                && !trimmed.startsWith(QLatin1String("<html")))
                return trimmed;
        }
    }
    if (statusCode == 413)
        return QStringLiteral("File too large. Maximum size is 200MB.");
    return standardReasonPhrase(statusCode);
}
} // namespace vell
