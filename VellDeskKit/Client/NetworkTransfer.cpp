#include "Client/NetworkTransfer.h"

#include "Foundation/Json/JsonDocument.h"
#include "Foundation/ProcessMemory.h"
#include "Foundation/TransportError.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <coroutine>

namespace vell {

namespace {

constexpr int kNoBodyFile = -100; // a body file that cannot be opened
constexpr qsizetype kReadChunk = 64 * 1024;

bool hasStatus(QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

bool hasHead(QNetworkReply* reply)
{
    return reply->isFinished() || hasStatus(reply);
}

bool hasMoreBytes(QNetworkReply* reply)
{
    return reply->isFinished() || reply->bytesAvailable() > 0;
}

// Resumes the coroutine once `ready` holds for the reply, checked when it
// signals `wake` and when it finishes. A reply destroyed meanwhile (its
// manager went, and took its replies with it) resumes the coroutine too, on
// the next turn of the event loop rather than inside the manager's
// destructor: the coroutine then finds its reply gone and ends.
class ReplyAwaiter {
public:
    using Signal = void (QNetworkReply::*)();
    using Ready = bool (*)(QNetworkReply*);

    ReplyAwaiter(QNetworkReply* reply, Signal wake, Ready ready)
        : m_reply(reply)
        , m_wake(wake)
        , m_ready(ready)
    {
    }
    // Moved only before it is awaited, while nothing is connected yet.
    ReplyAwaiter(ReplyAwaiter&&) = default;
    ReplyAwaiter& operator=(ReplyAwaiter&&) = delete;
    ~ReplyAwaiter() { disconnectAll(); }

    bool await_ready() const { return m_ready(m_reply); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        auto check = [this] {
            if (m_handle && m_ready(m_reply)) {
                disconnectAll();
                std::exchange(m_handle, {}).resume();
            }
        };
        m_wakeConnection = QObject::connect(m_reply, m_wake, m_reply, check);
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, check);
        m_destroyed = QObject::connect(m_reply, &QObject::destroyed, [this] {
            disconnectAll();
            const std::coroutine_handle<> waiting = std::exchange(m_handle, {});
            if (waiting && QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [waiting] { waiting.resume(); }, Qt::QueuedConnection);
            }
        });
    }

    void await_resume() const { }

private:
    void disconnectAll()
    {
        QObject::disconnect(m_wakeConnection);
        QObject::disconnect(m_finished);
        QObject::disconnect(m_destroyed);
    }

    QNetworkReply* m_reply;
    Signal m_wake;
    Ready m_ready;
    std::coroutine_handle<> m_handle;
    QMetaObject::Connection m_wakeConnection;
    QMetaObject::Connection m_finished;
    QMetaObject::Connection m_destroyed;
};

// Resumes once the reply has its head (status and headers) or has finished.
ReplyAwaiter headOf(QNetworkReply* reply)
{
    return ReplyAwaiter(reply, &QNetworkReply::metaDataChanged, hasHead);
}

// Resumes once more bytes are there or the reply has finished.
ReplyAwaiter moreBytesOf(QNetworkReply* reply)
{
    return ReplyAwaiter(reply, &QNetworkReply::readyRead, hasMoreBytes);
}

// Aborts the reply on the main thread when the token is cancelled, and
// remembers that the abort was ours.
struct CancelWatch {
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
    CancellationRegistration registration;

    void watch(QNetworkReply* reply, const CancellationToken& token)
    {
        registration = token.onCancel([flag = cancelled, guarded = QPointer<QNetworkReply>(reply)] {
            QMetaObject::invokeMethod(
                guarded.data() ? static_cast<QObject*>(guarded.data()) : QCoreApplication::instance(),
                [flag, guarded] {
                    *flag = true;
                    if (guarded)
                        guarded->abort();
                },
                Qt::QueuedConnection);
        });
    }
};

TransportError timedOutTransfer()
{
    return TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("The request timed out."),
        TransportError::Reason::timedOut);
}

// The overall deadline of one transfer, across its redirects: once it
// passes, the reply of the hop then running is aborted (on the next turn of
// the event loop, never inside the clock's callback) and the transfer fails
// as timed out, however steadily its bytes were arriving.
class TransferDeadline {
public:
    explicit TransferDeadline(const BuiltRequest& request)
    {
        if (!request.deadline)
            return;
        m_clock = request.clock ? request.clock : &Clock::system();
        m_timer = m_clock->scheduleAfter(*request.deadline, [state = m_state] {
            state->expired = true;
            if (QNetworkReply* reply = state->reply.data()) {
                QMetaObject::invokeMethod(
                    reply,
                    [guarded = state->reply] {
                        if (guarded)
                            guarded->abort();
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    TransferDeadline(const TransferDeadline&) = delete;
    TransferDeadline& operator=(const TransferDeadline&) = delete;
    ~TransferDeadline()
    {
        if (m_clock)
            m_clock->cancel(m_timer);
    }

    // The reply the deadline aborts from now on.
    void watch(QNetworkReply* reply)
    {
        m_state->reply = reply;
        if (m_state->expired)
            throw timedOutTransfer();
    }
    void throwIfExpired() const
    {
        if (m_state->expired)
            throw timedOutTransfer();
    }

private:
    struct State {
        bool expired = false;
        QPointer<QNetworkReply> reply;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    Clock* m_clock = nullptr;
    Clock::TimerId m_timer = 0;
};

// Bounds what the network thread reads ahead of us for this reply. Qt hands
// the bound to the transfer in its network thread when it changes after the
// transfer has started; set only before, it did not hold (40-60 MB waited in
// one reply while bytes poured in over loopback). So it is set again on the
// next turn of the event loop, once the transfer exists and before much of
// the body can have come.
void boundReadAhead(QNetworkReply* reply)
{
    reply->setReadBufferSize(NetworkTransfer::kReadBufferBytes);
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(NetworkTransfer::kReadBufferBytes); }, Qt::QueuedConnection);
}

QNetworkReply* startHop(QNetworkAccessManager* manager, const BuiltRequest& built)
{
    QNetworkRequest request = built.request;
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!built.bodyFilePath.isEmpty()) {
        auto file = std::make_unique<QFile>(built.bodyFilePath);
        if (!file->open(QIODevice::ReadOnly))
            throw TransportError(
                kNoBodyFile, QStringLiteral("Cannot open the upload body: %1").arg(file->errorString()));
        request.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        QNetworkReply* reply = manager->sendCustomRequest(request, built.method, file.get());
        file.release()->setParent(reply);
        if (built.uploadProgress) {
            QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                [progress = built.uploadProgress](qint64 sent, qint64 total) {
                    if (total > 0)
                        progress(sent, total);
                });
        }
        boundReadAhead(reply);
        return reply;
    }
    QNetworkReply* reply = manager->sendCustomRequest(request, built.method, built.body);
    // What the network thread holds for us stays within one buffer: it reads
    // on from the socket only as we take bytes out.
    boundReadAhead(reply);
    return reply;
}

bool isConnectionError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host()
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// The next hop of a redirect, or nullopt when the redirect is not followed
// (no Location, a scheme we do not speak, https to http, or another origin
// for a request with a body or a token): the 3xx reply then stands as the
// answer.
std::optional<BuiltRequest> redirectTarget(QNetworkReply* reply, const BuiltRequest& current)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isRedirect(status))
        return std::nullopt;
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;
    const QUrl from = current.request.url();
    const QUrl to = from.resolved(QUrl::fromEncoded(location));
    const QString scheme = to.scheme();
    if (!to.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    if (from.scheme() == QLatin1String("https") && scheme == QLatin1String("http"))
        return std::nullopt;
    BuiltRequest next = current;
    next.request.setUrl(to);
    if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
        next.method = "GET";
        next.body.clear();
        next.bodyFilePath.clear();
    }
    if (!sameOrigin(from, to)) {
        // A body (a refresh token, an upload) goes only to the origin it was
        // built for, and so does a signed-in request: what another origin
        // answers it (a 401 above all) must not stand as our service's reply.
        if (!next.body.isEmpty() || !next.bodyFilePath.isEmpty())
            return std::nullopt;
        if (!current.request.rawHeader("Authorization").isEmpty())
            return std::nullopt;
    }
    return next;
}

TransportError cancelledTransfer()
{
    return TransportError(
        QNetworkReply::OperationCanceledError, QStringLiteral("cancelled"), TransportError::Reason::cancelled);
}

TransportError replyTooLarge(qsizetype limit)
{
    return TransportError(NetworkTransfer::kReplyTooLarge,
        QStringLiteral("The server's reply is larger than %1.")
            .arg(QLocale::c().formattedDataSize(limit, 0, QLocale::DataSizeIecFormat)));
}

TransportError replyOverBudget(qsizetype budget)
{
    return TransportError(NetworkTransfer::kReplyOverBudget,
        QStringLiteral("The server's replies in flight would together be larger than %1.")
            .arg(QLocale::c().formattedDataSize(budget, 0, QLocale::DataSizeIecFormat)));
}

// The large body of a refused reply leaves free room in the heap, which the
// allocator keeps unless asked to give it back.
constexpr qsizetype kTrimAfterBytes = 1024 * 1024;

// Lets go of the body of a refused reply and of its share, at once.
void dropBody(QByteArray& body, ReplyBudget::Share& share)
{
    const bool large = body.capacity() >= kTrimAfterBytes;
    body = QByteArray();
    share.release();
    if (large)
        ProcessMemory::trimSoon();
}

// Moves what has arrived into `body`; throws once the body would pass
// `limit`, or its room would take the replies in flight past their budget,
// before keeping any more of it, and lets go of what was read.
void takeAvailable(
    QNetworkReply* reply, QByteArray& body, qsizetype limit, ReplyBudget::Share& share, const ReplyBudget& budget)
{
    while (reply->bytesAvailable() > 0) {
        const qsizetype available = qsizetype(reply->bytesAvailable());
        if (body.size() + available > limit) {
            dropBody(body, share);
            throw replyTooLarge(limit);
        }
        // Read straight into the body, with room kept past its end so that
        // the JSON decoder parses it where it lies. The room grows by
        // doubling, but never past what the limit can need, and only by what
        // is needed when the budget has no room for the double. The share
        // counts the room less its padding, so that a reply within its limit
        // fits a budget of that limit.
        const qsizetype at = body.size();
        const qsizetype padding = qsizetype(json::kParsePadding);
        const qsizetype needed = at + available + padding;
        if (body.capacity() < needed) {
            const qsizetype doubled = std::min(std::max(needed, 2 * body.capacity()), limit + padding);
            if (share.growTo(doubled - padding)) {
                body.reserve(doubled);
            } else if (share.growTo(needed - padding)) {
                body.reserve(needed);
            } else {
                dropBody(body, share);
                throw replyOverBudget(budget.capacity());
            }
        }
        body.resize(at + available);
        const qint64 read = reply->read(body.data() + at, available);
        body.resize(at + qsizetype(std::max<qint64>(read, 0)));
        if (read <= 0)
            break;
    }
}

// Runs the hops of one transfer; returns the reply that ends it (its head
// arrived, or it finished), still owned by an OpenReply. With `body`, it
// also reads the whole body into it as it arrives, at most `limit` bytes.
QCoro::Task<OpenReply> runHops(QNetworkAccessManager* manager, BuiltRequest request, CancellationToken token,
    QByteArray* body = nullptr, qsizetype limit = 0, ReplyBudget* budget = nullptr)
{
    ReplyBudget::Share share = budget ? budget->share() : ReplyBudget::Share();
    const bool wholeBody = body != nullptr;
    TransferDeadline deadline(request);
    for (int hop = 0;; ++hop) {
        // No manager: the client's network session is gone.
        if (token.isCancelled() || !manager)
            throw cancelledTransfer();
        deadline.throwIfExpired();
        OpenReply owned(startHop(manager, request));
        QNetworkReply* reply = owned.reply();
        CancelWatch cancel;
        cancel.watch(reply, token);
        deadline.watch(reply);
        co_await headOf(reply);
        deadline.throwIfExpired();
        if (!owned.reply())
            throw cancelledTransfer();
        if (hasStatus(reply) && hop < NetworkTransfer::kMaxRedirects) {
            if (auto next = redirectTarget(reply, request)) {
                request = std::move(*next);
                continue;
            }
        }
        if (wholeBody && hasStatus(reply)) {
            // Read as it arrives, so that what the server sends never piles
            // up beyond the limit in memory.
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (declared.isValid() && declared.toLongLong() > limit)
                throw replyTooLarge(limit);
            takeAvailable(reply, *body, limit, share, *budget);
            while (!reply->isFinished()) {
                co_await moreBytesOf(reply);
                deadline.throwIfExpired();
                if (!owned.reply())
                    throw cancelledTransfer();
                takeAvailable(reply, *body, limit, share, *budget);
            }
        }
        if (!hasStatus(reply)) {
            if (auto failure = NetworkTransfer::transportFailure(reply, *cancel.cancelled))
                std::rethrow_exception(failure);
            co_return OpenReply();
        }
        // A body cut short by the connection is a failed transfer, whatever
        // the head said.
        if (wholeBody && isConnectionError(reply->error())) {
            if (auto failure = NetworkTransfer::transportFailure(reply, *cancel.cancelled))
                std::rethrow_exception(failure);
        }
        co_return owned;
    }
}

} // namespace

OpenReply::OpenReply(QNetworkReply* reply)
    : m_reply(reply)
{
}

OpenReply::OpenReply(OpenReply&& other) noexcept
    : m_reply(std::exchange(other.m_reply, nullptr))
{
}

OpenReply& OpenReply::operator=(OpenReply&& other) noexcept
{
    if (this != &other) {
        if (m_reply) {
            m_reply->abort();
            m_reply->deleteLater();
        }
        m_reply = std::exchange(other.m_reply, nullptr);
    }
    return *this;
}

OpenReply::~OpenReply()
{
    if (m_reply) {
        // The abort reaches the network thread through the reply's own
        // connections: they stay until the reply is deleted, or a transfer
        // already being aborted (whose finished signal brought us here) would
        // run on there. Only our progress callback ends now.
        m_reply->abort();
        QObject::disconnect(m_reply, &QNetworkReply::uploadProgress, nullptr, nullptr);
        m_reply->deleteLater();
    }
}

QNetworkReply* OpenReply::release()
{
    return std::exchange(m_reply, nullptr).data();
}

int OpenReply::statusCode() const
{
    return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
}

std::exception_ptr NetworkTransfer::transportFailure(QNetworkReply* reply, bool cancelledByUs)
{
    const auto error = reply->error();
    switch (error) {
    case QNetworkReply::NoError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        // The peer answered, but not with HTTP.
        return nullptr;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Qt ends a transfer past its deadline either way, depending on the
        // stage it was in.
        return std::make_exception_ptr(TransportError(error, reply->errorString(),
            cancelledByUs ? TransportError::Reason::cancelled : TransportError::Reason::timedOut));
    default:
        if (cancelledByUs)
            return std::make_exception_ptr(
                TransportError(error, reply->errorString(), TransportError::Reason::cancelled));
        return std::make_exception_ptr(TransportError(error, reply->errorString()));
    }
}

QCoro::Task<std::optional<HTTPReply>> NetworkTransfer::send(
    QNetworkAccessManager* manager, BuiltRequest request, CancellationToken token, qsizetype limit, ReplyBudget* budget)
{
    HTTPReply result;
    OpenReply owned;
    try {
        owned = co_await runHops(manager, std::move(request), std::move(token), &result.body, limit,
            budget ? budget : &ReplyBudget::shared());
    } catch (...) {
        // A large body cut short goes with this frame; its room in the heap
        // goes back to the system after it.
        if (result.body.capacity() >= kTrimAfterBytes)
            ProcessMemory::trimSoon();
        throw;
    }
    QNetworkReply* reply = owned.reply();
    if (!reply)
        co_return std::nullopt;
    result.statusCode = owned.statusCode();
    result.headers = reply->rawHeaderPairs();
    co_return result;
}

QCoro::Task<QByteArray> NetworkTransfer::readBody(QNetworkReply* reply, qsizetype limit)
{
    QPointer<QNetworkReply> guarded(reply);
    QByteArray body;
    while (guarded && body.size() < limit) {
        if (guarded->bytesAvailable() > 0) {
            body += guarded->read(std::min<qsizetype>(limit - body.size(), kReadChunk));
            continue;
        }
        if (guarded->isFinished())
            break;
        co_await moreBytesOf(guarded.data());
    }
    co_return body;
}

QCoro::Task<OpenReply> NetworkTransfer::open(
    QNetworkAccessManager* manager, BuiltRequest request, CancellationToken token)
{
    co_return co_await runHops(manager, std::move(request), std::move(token));
}

} // namespace vell
