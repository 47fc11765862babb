#include "Client/AccountClient.h"
#include "Client/AssistantClient.h"
#include "Client/DictationClient.h"
#include "Client/RecordingsClient.h"
#include "Dictation/Engine/DictationManagerEnvironment.h"

#include <QDateTime>
#include <QTimeZone>

namespace vell {

namespace {

class ClientDictationBackend final : public DictationBackend {
public:
    explicit ClientDictationBackend(APIClient& client)
        : m_client(client)
    {
    }

    QCoro::Task<RealtimeTranscriptionSessionConfig> createTranscriptionSession(
        QString language, CancellationToken token) override
    {
        co_return co_await m_client.recordings().createTranscriptionSession(
            std::move(language), 1, RealtimeTranscriptionPurpose::dictation, std::move(token));
    }

    QCoro::Task<UserSettings> getSettings() override { co_return co_await m_client.account().getSettings(); }

    QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> streamDictationCleanup(
        QString text, QStringList vocabulary, std::optional<DictationCleanupContext> context) override
    {
        co_return co_await m_client.dictation().streamDictationCleanup(
            std::move(text), std::move(vocabulary), std::move(context));
    }

    QCoro::Task<QString> translateDictation(QString text, QString targetCode, QString targetName,
        QStringList vocabulary, std::optional<DictationCleanupContext> context) override
    {
        co_return co_await m_client.dictation().translateDictation(
            std::move(text), std::move(targetCode), std::move(targetName), std::move(vocabulary), std::move(context));
    }

    QCoro::Task<QString> createCompanionChat() override
    {
        const auto conversation = co_await m_client.assistant().createCompanionChat(std::nullopt);
        co_return QString::fromStdString(conversation.id);
    }

    QCoro::Task<AsyncStream<CompanionStreamEvent>> sendCompanionMessage(QString chatId, QString content) override
    {
        const QStringList capabilities { QStringLiteral("actions_v1") };
        co_return co_await m_client.assistant().sendCompanionMessage(std::move(chatId), std::move(content),
            std::nullopt, std::nullopt, capabilities, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
    }

private:
    APIClient& m_client;
};

} // namespace

std::shared_ptr<DictationBackend> makeClientDictationBackend(APIClient& client)
{
    return std::make_shared<ClientDictationBackend>(client);
}

} // namespace vell
