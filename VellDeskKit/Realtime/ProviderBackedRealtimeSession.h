#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Realtime/ProviderSession.h"
#include "Realtime/RealtimeEnvironment.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>

class QLoggingCategory;

namespace vell {

class WebSocketHandshakeCoordinator;
struct DeepgramMessage;

// A dictation's live connection to the provider, opened with a session the
// service minted. Its own part is the end of a dictation: one Finalize, a
// short drain for the provider's last words, CloseStream and a normal close.
class ProviderBackedRealtimeSession final : public QObject, public ProviderSession {
    Q_OBJECT
public:
    static constexpr std::size_t eventBufferSize = 256;
    static constexpr Clock::Duration handshakeTimeout = std::chrono::seconds(10);
    // The request time-out of the session's own sockets: a handshake deadline.
    static constexpr Clock::Duration requestTimeout = std::chrono::seconds(30);

    // With its own sockets, whose handshakes a coordinator watches.
    ProviderBackedRealtimeSession(RealtimeTranscriptionSessionConfig config, const QStringList& keyTerms,
        const RealtimeEnvironment& environment = {}, QObject* parent = nullptr);
    ~ProviderBackedRealtimeSession() override;

    AsyncStream<TranscriptionEvent> events() override;
    QCoro::Task<void> connect() override;
    QCoro::Task<void> sendAudio(QByteArray audio) override;
    QCoro::Task<void> commit() override;
    QCoro::Task<std::vector<LiveTranscriptSegment>> finish(
        Clock::Duration timeout, CancellationToken token = {}) override;
    QCoro::Task<void> close() override;

    // The configuration checks, in order; throws ProviderError.
    static void validateConfig(const RealtimeTranscriptionSessionConfig& config);

    const std::vector<LiveTranscriptSegment>& collectedSegments() const { return m_collectedSegments; }
    bool isConnected() const { return m_webSocket != nullptr; }
    bool didSendEndTurn() const { return m_didSendEndTurn; }
    bool finalizationMarkerReceived() const { return m_finalizationMarkerReceived; }
    qsizetype pendingAudioBytes() const { return m_pendingAudio.size(); }

private:
    QCoro::Task<void> flushPendingAudio();
    QCoro::Task<void> sendChunks(std::vector<QByteArray> chunks);
    void startKeepAlive(std::optional<std::int64_t> intervalSeconds);
    QCoro::Task<void> keepAliveLoop(std::int64_t seconds, CancellationToken token);
    QCoro::Task<void> receiveLoop(std::shared_ptr<WebSocketTransport> socket, CancellationToken token);
    void handleMessageData(const QByteArray& utf8);
    void handleResults(const DeepgramMessage& message);
    void handleSocketError(const std::exception_ptr& error);
    void yieldEvent(TranscriptionEvent event);
    void finishEvents();
    void stopTasks();

    const QLoggingCategory& m_log;
    std::optional<AsyncStream<TranscriptionEvent>> m_events;
    AsyncStreamContinuation<TranscriptionEvent> m_eventContinuation;
    RealtimeTranscriptionSessionConfig m_config;
    QString m_languageText; // the configuration's language, as interim events carry it
    Clock* m_clock;
    WebSocketTransportFactory m_transports;
    WebSocketHandshakeCoordinator* m_handshakeCoordinator;
    std::shared_ptr<WebSocketTransport> m_webSocket;
    std::optional<CancellationSource> m_receiveTask;
    std::optional<CancellationSource> m_keepAliveTask;
    std::vector<LiveTranscriptSegment> m_collectedSegments;
    // The last collected segment's text, for telling a repeat.
    QString m_lastCommittedText;
    QByteArray m_pendingAudio;
    bool m_hasSentAudioSinceLastFinalize = false;
    bool m_isClosing = false;
    bool m_didSendEndTurn = false;
    std::optional<Clock::Duration> m_lastTranscriptEventAt;
    bool m_finalizationMarkerReceived = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
