// Realtime sessions: minting a live transcription session.
#include "Client/APIClient.h"

namespace vell {

QCoro::Task<RealtimeTranscriptionSessionConfig> APIClient::createTranscriptionSession(
    QString language, int channels, RealtimeTranscriptionPurpose purpose)
{
    QString path = QStringLiteral("/api/transcription/session");
    std::optional<AnyEncodable> body
        = AnyEncodable(CreateRealtimeTranscriptionSessionRequest { language.toStdString(), channels, purpose });
    co_return co_await request<RealtimeTranscriptionSessionConfig>(HTTPMethod::POST, path, body);
}

} // namespace vell
