// The endpoint operations the client core serves itself: the desktop agent's
// transport and the one-shot dictation clean-up and translation.
#include "Client/APIClient.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"
#include "Client/Vocabulary.h"

namespace vell {

// Moves the heartbeat record into the POST's body and decodes the answer as a
// DeviceHeartbeatResponse. Like the other operations here it takes its arguments by value, so the
// coroutine's frame owns them and a caller's temporaries may die while it is suspended.
QCoro::Task<DeviceHeartbeatResponse> APIClient::sendDeviceHeartbeat(DeviceHeartbeatRequest request)
{
    QString path = QStringLiteral("/api/devices/heartbeat");
    std::optional<AnyEncodable> body = AnyEncodable(std::move(request));
    co_return co_await this->request<DeviceHeartbeatResponse>(HTTPMethod::POST, path, body);
}

QCoro::Task<DesktopActionQueue> APIClient::listDesktopActions(QString deviceId)
{
    // Only the id goes through pathSegment: makeRequest keeps the escapes made there, while the
    // literal slashes around the id must stay separators.
    QString path = QStringLiteral("/api/devices/") + pathSegment(deviceId) + QStringLiteral("/desktop-actions");
    co_return co_await request<DesktopActionQueue>(HTTPMethod::GET, path);
}

QCoro::Task<DesktopResultResponse> APIClient::submitChatDesktopResult(
    QString chatId, QString actionId, DesktopResultRequest result)
{
    QString path = QStringLiteral("/api/companion/chats/") + pathSegment(chatId) + QStringLiteral("/actions/")
        + pathSegment(actionId) + QStringLiteral("/desktop_result");
    std::optional<AnyEncodable> body = AnyEncodable(std::move(result));
    co_return co_await request<DesktopResultResponse>(HTTPMethod::POST, path, body);
}

// All three ids are plain QStrings, so swapped arguments still compile; the path takes them in the
// order agent, run, action, each escaped on its own.
QCoro::Task<DesktopResultResponse> APIClient::submitAgentRunDesktopResult(
    QString agentId, QString runId, QString actionId, DesktopResultRequest result)
{
    QString path = QStringLiteral("/api/agents/") + pathSegment(agentId) + QStringLiteral("/runs/") + pathSegment(runId)
        + QStringLiteral("/actions/") + pathSegment(actionId) + QStringLiteral("/desktop_result");
    std::optional<AnyEncodable> body = AnyEncodable(std::move(result));
    co_return co_await request<DesktopResultResponse>(HTTPMethod::POST, path, body);
}

QCoro::Task<QString> APIClient::cleanupDictation(
    QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context)
{
    QString path = QStringLiteral("/api/dictation/cleanup");
    std::optional<AnyEncodable> body
        = AnyEncodable(CleanupRequest { text.toStdString(), vocabularyField(vocabulary), std::move(context) });
    // No query items; the empty optional only fills the place before the time-out in the argument
    // list.
    std::optional<QList<QueryItem>> query;
    // Sixty seconds without a byte moving, the same value as kDefaultTimeoutSeconds; it does not
    // limit the whole call.
    std::optional<double> timeout = 60.0;
    const CleanupResponse reply = co_await request<CleanupResponse>(HTTPMethod::POST, path, body, query, timeout);
    co_return QString::fromStdString(reply.text);
}

QCoro::Task<QString> APIClient::translateDictation(QString text, QString targetLanguageCode, QString targetLanguageName,
    QStringList vocabulary, std::optional<DictationCleanupContext> context)
{
    QString path = QStringLiteral("/api/dictation/translate");
    // The record is filled by position and starts with three strings in a row: text, code, name.
    // Swapping two of them would still compile.
    std::optional<AnyEncodable> body
        = AnyEncodable(TranslationRequest { text.toStdString(), targetLanguageCode.toStdString(),
            targetLanguageName.toStdString(), vocabularyField(vocabulary), std::move(context) });
    std::optional<QList<QueryItem>> query;
    std::optional<double> timeout = 60.0;
    const TranslationResponse reply
        = co_await request<TranslationResponse>(HTTPMethod::POST, path, body, query, timeout);
    co_return QString::fromStdString(reply.text);
}

} // namespace vell
