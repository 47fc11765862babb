#pragma once

#include "Client/ClientFamily.h"
#include "Foundation/Async/AsyncStream.h"
#include "Models/CompanionConversation.h"
#include "Models/CompanionStreamEvent.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <optional>

namespace vell {

// The assistant: its chats, the message stream and realtime voice sessions.
// Reached through APIClient::assistant(); every call goes through the client's
// one send step.
class AssistantClient final : public ClientFamily {
public:
    using ClientFamily::ClientFamily;

    // Assistant chats (the message stream is with the event streams).
    QCoro::Task<CompanionConversation> createCompanionChat(std::optional<CompanionScope> scope);
    QCoro::Task<CompanionConversationList> listCompanionChats(std::optional<int> limit, std::optional<QString> before);
    QCoro::Task<CompanionConversationDetail> getCompanionChat(
        QString chatId, std::optional<int> messagesLimit, std::optional<QString> beforeMessageId);
    QCoro::Task<CompanionConversation> updateCompanionChat(QString chatId, std::optional<QString> title,
        std::optional<CompanionScope> scope, std::optional<bool> pinned, std::optional<bool> archived);
    QCoro::Task<void> deleteCompanionChat(QString chatId);

    // An event stream. Every failure before the reply is accepted is
    // thrown (APIError, the 401 refresh and retry included); afterwards
    // failures arrive as an `error` event, after which the stream ends.
    // Letting go of the stream stops the transfer.
    QCoro::Task<AsyncStream<CompanionStreamEvent>> sendCompanionMessage(QString chatId, QString content,
        std::optional<QString> viewingRecordingId, std::optional<QString> viewingFolderId, QStringList capabilities,
        QDateTime date, QTimeZone timeZone);

    // A realtime voice session.
    QCoro::Task<RealtimeVoiceSession> createVoiceSession(RealtimeVoiceMode mode, std::optional<QString> agentId,
        bool includeConversationId, std::optional<QString> branchId, std::optional<QString> environment);
};

} // namespace vell
