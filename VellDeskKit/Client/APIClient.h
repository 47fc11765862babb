#pragma once

#include "Client/AnyEncodable.h"
#include "Client/ClientRequest.h"
#include "Client/DictationCleanupStreamEvent.h"
#include "Client/HTTPMethod.h"
#include "Client/MacEdgeTransport.h"
#include "Client/MessageResponse.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/JsonCodec.h"
#include "Models/AuthResponse.h"
#include "Models/CompanionStreamEvent.h"
#include "Models/DictationCleanupContext.h"
#include "Models/Item.h"
#include "Models/ItemUploadOutcome.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/RecordingDetail.h"
#include "Models/VoiceEnrollmentResponse.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <QVariantMap>
#include <coroutine>
#include <functional>
#include <optional>
#include <vector>

class QNetworkAccessManager;

namespace vell {
class OpenReply;
}

namespace vell {

// The one client of the service's REST interface. Lives on the main thread;
// its operations are coroutines, and code between two awaits runs without
// interruption, which is what serialises its state. It builds every request,
// sends it with its log lines and breadcrumbs, answers a 401 with one shared
// token refresh and one retry, and maps every failure to APIError.
using OpenReplyHandle = std::shared_ptr<OpenReply>;

class APIClient : public QObject, public MacEdgeTransport {
    Q_OBJECT
public:
    // The largest recording file the client uploads: 200 MiB.
    static constexpr qint64 maxUploadBytes = 209'715'200;
    // Every request starts with this time-out.
    static constexpr double kDefaultTimeoutSeconds = 60.0;

    using UploadOperation = std::function<QCoro::Task<std::optional<HTTPReply>>(const BuiltRequest&)>;

    // `session` is used unchanged when given (the client does not take it
    // over); otherwise the client makes its own.
    explicit APIClient(QUrl baseURL, std::optional<QString> accessToken = std::nullopt,
        QNetworkAccessManager* session = nullptr, QObject* parent = nullptr);
    ~APIClient() override;

    const QUrl& baseURL() const { return m_baseURL; }
    QNetworkAccessManager* session() const { return m_session; }

    // Absent clears the token. Replacing either token makes a refresh that is
    // still on the network change nothing when it comes back.
    void setAccessToken(std::optional<QString> token);
    void setRefreshToken(std::optional<QString> token);
    const std::optional<QString>& currentAccessToken() const { return m_accessToken; }
    const std::optional<QString>& currentRefreshToken() const { return m_refreshToken; }

    // Builds a request: base URL + path (the base's own path stays in front;
    // characters not allowed in a path are percent-encoded, "%XX" escapes made
    // by pathSegment stay), the query items exactly as given, "Content-Type"
    // "application/json", "Authorization" when a token is held, the time-out
    // (60 s unless given) and the encoded body. Throws APIError::invalidURL,
    // or the body's own encoding error.
    BuiltRequest makeRequest(HTTPMethod method, const QString& path,
        const std::optional<AnyEncodable>& body = std::nullopt,
        const std::optional<QList<QueryItem>>& query = std::nullopt,
        std::optional<double> timeoutSeconds = std::nullopt) const;

    // The three call operations. `T` is a record or a list of records.
    template <class T>
    QCoro::Task<T> request(HTTPMethod method, QString path, std::optional<AnyEncodable> body = std::nullopt,
        std::optional<QList<QueryItem>> query = std::nullopt, std::optional<double> timeoutSeconds = std::nullopt,
        CancellationToken token = {});
    QCoro::Task<void> requestVoid(HTTPMethod method, QString path, std::optional<AnyEncodable> body = std::nullopt,
        std::optional<QList<QueryItem>> query = std::nullopt, std::optional<double> timeoutSeconds = std::nullopt,
        CancellationToken token = {});
    QCoro::Task<QByteArray> requestData(HTTPMethod method, QString path,
        std::optional<AnyEncodable> body = std::nullopt, std::optional<QList<QueryItem>> query = std::nullopt,
        std::optional<double> timeoutSeconds = std::nullopt, CancellationToken token = {});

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

    // Decodes a reply as T; a failure becomes APIError::decodingError.
    template <class T> static T decodeReply(const QByteArray& body);

    // Sets "Authorization" to "Bearer " + token (or removes it).
    static void setBearer(BuiltRequest& request, const std::optional<QString>& token);

    // The desktop agent's transport.
    QCoro::Task<DeviceHeartbeatResponse> sendDeviceHeartbeat(DeviceHeartbeatRequest request) override;
    QCoro::Task<DesktopActionQueue> listDesktopActions(QString deviceId) override;
    QCoro::Task<DesktopResultResponse> submitChatDesktopResult(
        QString chatId, QString actionId, DesktopResultRequest result) override;
    QCoro::Task<DesktopResultResponse> submitAgentRunDesktopResult(
        QString agentId, QString runId, QString actionId, DesktopResultRequest result) override;

    // Dictation clean-up and translation; each returns the service's text.
    QCoro::Task<QString> cleanupDictation(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);
    QCoro::Task<QString> translateDictation(QString text, QString targetLanguageCode, QString targetLanguageName,
        QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);

    // The two event streams. Every failure before the reply is accepted is
    // thrown (APIError, the 401 refresh and retry included); afterwards
    // failures arrive as an `error` event, after which the stream ends.
    // Letting go of the stream stops the transfer.
    QCoro::Task<AsyncStream<CompanionStreamEvent>> sendCompanionMessage(QString chatId, QString content,
        std::optional<QString> viewingRecordingId, std::optional<QString> viewingFolderId, QStringList capabilities,
        QDateTime date, QTimeZone timeZone);
    QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> streamDictationCleanup(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context = std::nullopt);

    // Recordings.
    QCoro::Task<RecordingDetail> getRecording(QString recordingId);
    // Realtime sessions: a short-lived session for one live transcription socket.
    QCoro::Task<RealtimeTranscriptionSessionConfig> createTranscriptionSession(
        QString language, int channels, RealtimeTranscriptionPurpose purpose);
    // The transcript gathered live, every segment in order; `isFinal` is not sent.
    QCoro::Task<RecordingDetail> saveTranscript(
        QString recordingId, std::vector<LiveTranscriptSegment> segments, std::int64_t durationSeconds);

    // "yyyy-MM-dd" of `date` in `timeZone`, Gregorian calendar.
    static QString clientLocalDate(const QDateTime& date, const QTimeZone& timeZone);

    // Multipart uploads, staged in a 0600 file on a worker thread and
    // streamed from disk; the staging file is removed on every road.
    QCoro::Task<VoiceEnrollmentResponse> enrollVoice(QByteArray audio, QString fileName, QString mimeType,
        std::optional<QString> displayName = std::nullopt, std::optional<QString> personId = std::nullopt);
    QCoro::Task<ItemUploadOutcome> uploadItem(
        QString localPath, std::optional<QString> folderId = std::nullopt, std::optional<QString> title = std::nullopt);
    QCoro::Task<RecordingDetail> uploadRecordingAudio(
        QString recordingId, QString localPath, std::optional<qint64> durationSeconds = std::nullopt);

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
    QCoro::Task<QString> reactToUnauthorized(QString path);
    [[noreturn]] void failAfterRefresh();
    QCoro::Task<OpenReplyHandle> openEventStream(BuiltRequest request, QString path);
    QCoro::Task<HTTPReply> sendUpload(BuiltRequest request, QString path, QString stagingPath, QVariantMap extra);
    void finishRefresh(const std::optional<QString>& token, const std::exception_ptr& error);

    QUrl m_baseURL;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    QNetworkAccessManager* m_session = nullptr;
    quint64 m_tokenGeneration = 0;
    bool m_isRefreshing = false;
    std::vector<std::shared_ptr<RefreshWaiter>> m_refreshWaiters;
};

template <class T> T APIClient::decodeReply(const QByteArray& body)
{
    try {
        return json::decode<T>(body);
    } catch (const APIError&) {
        throw;
    } catch (...) {
        throw APIError::decodingError(std::current_exception());
    }
}

template <class T>
QCoro::Task<T> APIClient::request(HTTPMethod method, QString path, std::optional<AnyEncodable> body,
    std::optional<QList<QueryItem>> query, std::optional<double> timeoutSeconds, CancellationToken token)
{
    // Arguments of a coroutine call inside co_await are named locals: g++ 12
    // mishandles temporaries built in that argument list.
    BuiltRequest built = makeRequest(method, path, body, query, timeoutSeconds);
    QString methodName = QString::fromLatin1(rawValue(method));
    QVariantMap noExtras;
    const HTTPReply reply
        = co_await performRequest(std::move(built), path, std::move(methodName), std::move(noExtras), std::move(token));
    co_return decodeReply<T>(reply.body);
}

} // namespace vell
