// The client's event streams: the transport's send step for them, and the two
// operations that read one (the assistant's answer, the streamed dictation
// clean-up).
#include "Client/APIClientCalls.h"
#include "Client/AssistantClient.h"
#include "Client/ClientFailures.h"
#include "Client/CompanionStreamParser.h"
#include "Client/DictationCleanupStreamParser.h"
#include "Client/DictationClient.h"
#include "Client/EventStreamReader.h"
#include "Client/NetworkTransfer.h"
#include "Client/PathSegment.h"
#include "Client/ReplyBytePump.h"
#include "Client/RequestBodies.h"
#include "Client/Vocabulary.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Reporting/Log.h"
#include "Foundation/TransportError.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace vell {

namespace {

// The most that is read of a refused reply's body, 64 KiB: for a 401 before the refresh, and for
// the text of an httpError.
constexpr qsizetype kErrorBodyLimit = 65536;

// Opens the transfer with a token that nobody cancels, and moves the reply into a shared handle
// that the send steps can pass on and drop early.
QCoro::Task<OpenReplyHandle> openOnce(QNetworkAccessManager* session, BuiltRequest request)
{
    CancellationToken never;
    OpenReply reply = co_await NetworkTransfer::open(session, std::move(request), std::move(never));
    co_return std::make_shared<OpenReply>(std::move(reply));
}

// Starts the reader on an accepted reply: its events go to a new unbounded
// stream; letting go of the stream aborts the transfer.
template <class Parser> AsyncStream<typename Parser::Event> startStreamReader(QNetworkReply* reply)
{
    using Event = typename Parser::Event;
    // Unbounded, so no event is dropped when the consumer is slower than the network; unread
    // events stay in memory instead.
    auto [stream, continuation] = makeStream<Event>(BufferingPolicy::unbounded());
    // Shared by the four callbacks below, which keep the reader alive for as long as the pump
    // holds them.
    auto reader = std::make_shared<EventStreamReader<Parser>>(continuation);
    ReplyBytePump::Callbacks callbacks;
    callbacks.bytes = [reader](QByteArrayView bytes) { return reader->feed(bytes); };
    callbacks.ended = [reader] { reader->finishInput(); };
    callbacks.failed = [reader](const QString& description) { reader->fail(description); };
    callbacks.cancelled = [reader] { reader->cancel(); };
    QPointer<ReplyBytePump> pump = ReplyBytePump::start(reply, std::move(callbacks));
    continuation.onTermination([pump] {
        // Queued to the application object's thread, so stop() runs from that event loop and not
        // inside whatever ended the stream. The pump may be deleted before the call is delivered,
        // hence the check of the QPointer inside it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [pump] {
                if (pump)
                    pump->stop();
            },
            Qt::QueuedConnection);
    });
    // A structured binding is not moved implicitly on return, so the move has to be spelled out.
    return std::move(stream);
}

} // namespace

QString APIClient::clientLocalDate(const QDateTime& date, const QTimeZone& timeZone)
{
    // QDate is proleptic Gregorian whatever the locale's calendar.
    const QDate local = date.toTimeZone(timeZone).date();
    // The date is taken after the conversion to the zone: 23:30 UTC on 6 March 2025 gives
    // "2025-03-07" at +01:00. The padding keeps the width fixed, and asprintf writes plain digits
    // in every locale.
    return QString::asprintf("%04d-%02d-%02d", local.year(), local.month(), local.day());
}

// Judges no status: a 401 or a 500 comes back as a handle like a 200, and openEventStream decides.
// Only a transfer that gave no reply throws from here.
QCoro::Task<OpenReplyHandle> APIClient::openEventStreamAttempt(BuiltRequest request, QString path)
{
    // Taken before the first await, because afterwards `this` may be gone and only this local can
    // tell.
    const auto alive = m_lifetime.alive();
    const QByteArray pathText = path.toUtf8();
    QPointer<QNetworkAccessManager> session = m_session;
    qCInfo(Log::api, "→ POST %s", pathText.constData());
    // The failure is captured as a value so that the closed check comes first: a transfer that
    // failed because the client went away is then neither reported nor logged as a network error.
    auto opened = co_await captured(openOnce(session.data(), std::move(request)));
    throwIfClosed(alive, this);
    if (opened.failed()) {
        const APIError error = clientfailures::networkErrorFrom(opened.error());
        CrashReporting::reportRequestFailure(QStringLiteral("POST"), path, error);
        qCCritical(Log::api, "✗ POST %s failed", pathText.constData());
        throw error;
    }
    OpenReplyHandle reply = std::move(opened).value();
    // The handle can arrive without its network reply; this must be caught before the status code
    // is read below.
    if (!reply->reply())
        throw APIError::networkError(clientfailures::badServerResponse());
    qCInfo(Log::api, "← POST %s (%ld)", pathText.constData(), long(reply->statusCode()));
    CrashReporting::addBreadcrumb(QStringLiteral("api"), QStringLiteral("POST ") + path, CrashLevel::info,
        QVariantMap { { QStringLiteral("statusCode"), reply->statusCode() } });
    co_return reply;
}

QCoro::Task<OpenReplyHandle> APIClient::openEventStream(BuiltRequest request, QString path)
{
    const auto alive = m_lifetime.alive();
    // The request and path are copied, not moved, since a 401 needs both again for the retry.
    OpenReplyHandle reply = co_await openEventStreamAttempt(request, path);
    throwIfClosed(alive, this);
    if (reply->statusCode() == 401) {
        co_await NetworkTransfer::readBody(reply->reply(), kErrorBodyLimit);
        throwIfClosed(alive, this);
        // The header is read from the request that was sent, not from m_accessToken, which another
        // request's refresh may have replaced in the meantime.
        const QString token = co_await reactToUnauthorized(path, request.request.rawHeader("Authorization"));
        throwIfClosed(alive, this);
        setBearer(request, token);
        // Lets go of the refused reply before the retry is sent, instead of holding it until the
        // new one is assigned.
        reply.reset();
        reply = co_await openEventStreamAttempt(request, path);
        throwIfClosed(alive, this);
        // A second 401 ends here, as failAfterRefresh does not return; so there is at most one
        // retry.
        if (reply->statusCode() == 401)
            failAfterRefresh();
    }
    const int status = reply->statusCode();
    if (status < 200 || status > 299) {
        // Nothing after this await reads the client: serverErrorMessage is static and the rest are
        // locals.
        const QByteArray body = co_await NetworkTransfer::readBody(reply->reply(), kErrorBodyLimit);
        const APIError error = APIError::httpError(status, serverErrorMessage(body, status));
        CrashReporting::reportRequestFailure(QStringLiteral("POST"), path, error);
        throw error;
    }
    co_return reply;
}

// Failures up to the reply's status are thrown from this coroutine, before any stream exists; once
// it has returned, a broken transfer reaches the consumer through the stream's reader.
QCoro::Task<AsyncStream<CompanionStreamEvent>> AssistantClient::sendCompanionMessage(QString chatId, QString content,
    std::optional<QString> viewingRecordingId, std::optional<QString> viewingFolderId, QStringList capabilities,
    QDateTime date, QTimeZone timeZone)
{
    QString path = QStringLiteral("/api/companion/chats/") + pathSegment(chatId) + QStringLiteral("/messages");
    CompanionMessageBody body;
    body.content = content.toStdString();
    // Date and zone id come from the same timeZone, so the two fields agree on which day it is.
    body.client_local_date = APIClient::clientLocalDate(date, timeZone).toStdString();
    body.client_timezone = timeZone.id().toStdString();
    if (viewingRecordingId)
        body.viewing_recording_id = viewingRecordingId->toStdString();
    if (viewingFolderId)
        body.viewing_folder_id = viewingFolderId->toStdString();
    for (const QString& capability : capabilities)
        body.client_capabilities.push_back(capability.toStdString());
    // The path is copied into the request because openEventStream below still needs it for its log
    // lines and reports.
    APIRequest spec(HTTPMethod::POST, path);
    spec.body(std::move(body)).road(RequestRoad::eventStream);
    BuiltRequest request = m_client.makeRequest(spec);
    OpenReplyHandle reply = co_await m_client.openEventStream(std::move(request), std::move(path));
    // The handle dies with this coroutine, so the reply is released from it and given to the pump,
    // which goes on reading after the return.
    co_return startStreamReader<CompanionStreamParser>(reply->release());
}

// Sends the same CleanupRequest as cleanupDictation, but the result arrives as events. The 401
// retry covers only the opening: after the stream is returned, nothing here sends the request
// again.
QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> DictationClient::streamDictationCleanup(
    QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context)
{
    QString path = QStringLiteral("/api/dictation/cleanup/stream");
    CleanupRequest body { text.toStdString(), vocabularyField(vocabulary), std::move(context) };
    APIRequest spec(HTTPMethod::POST, path);
    spec.body(std::move(body)).road(RequestRoad::eventStream);
    BuiltRequest request = m_client.makeRequest(spec);
    OpenReplyHandle reply = co_await m_client.openEventStream(std::move(request), std::move(path));
    co_return startStreamReader<DictationCleanupStreamParser>(reply->release());
}

} // namespace vell
