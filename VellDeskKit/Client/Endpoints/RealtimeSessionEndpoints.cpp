// Realtime sessions: minting a live transcription session and a realtime
// voice session.
#include "Client/APIClientCalls.h"
#include "Client/AssistantClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/RecordingsClient.h"

namespace vell {

// Asks the service to set up a realtime session, for live transcription or for voice. Each call is
// one POST whose decoded reply is returned whole; no audio passes through here. Only the
// transcription call can be cancelled, by the token moved into its spec.
QCoro::Task<RealtimeTranscriptionSessionConfig> RecordingsClient::createTranscriptionSession(
    QString language, int channels, RealtimeTranscriptionPurpose purpose, CancellationToken token)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/transcription/session"));
    spec.body(CreateRealtimeTranscriptionSessionRequest { language.toStdString(), channels, purpose })
        .cancellation(std::move(token));
    co_return co_await request<RealtimeTranscriptionSessionConfig>(std::move(spec));
}

QCoro::Task<RealtimeVoiceSession> AssistantClient::createVoiceSession(RealtimeVoiceMode mode,
    std::optional<QString> agentId, bool includeConversationId, std::optional<QString> branchId,
    std::optional<QString> environment)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/voice/session"));
    // Fields are filled by position, and the agent, branch and environment share one type, so
    // swapping two of them would still compile.
    spec.body(CreateRealtimeVoiceSessionRequest {
        mode, stdText(agentId), includeConversationId, stdText(branchId), stdText(environment) });
    co_return co_await request<RealtimeVoiceSession>(std::move(spec));
}

} // namespace vell
