#pragma once

#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/WebSocketConnectionError.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Realtime/RealtimeEnvironment.h"
#include "Realtime/WebSocketEvent.h"
#include "Realtime/WebSocketTransport.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class QLoggingCategory;

namespace vell {

class APIClient;
class WebSocketHandshakeCoordinator;
struct DeepgramMessage;

// The live-transcription connection of one recording. Speaks the provider's
// realtime protocol over a WebSocket, turns its results into interim and
// committed segments, rides out dropped connections by reconnecting (up to
// ten attempts between two connects) and replaying the audio that could not
// be sent, and ends the stream with Finalize, a bounded wait and CloseStream.
//
// Lives on the main thread: one operation runs at a time between its awaits.
// Its loops (receive, keep-alive, reconnection) end with it.
class WebSocketManager final : public QObject {
    Q_OBJECT
public:
    static constexpr int maxReconnectAttempts = 10;
    static constexpr std::uint64_t baseReconnectDelayMs = 500;
    static constexpr std::uint64_t maxReconnectDelayMs = 30000;
    static constexpr std::size_t maxBufferChunks = 300;
    static constexpr std::size_t eventBufferSize = 256;
    // How long the provider has to answer the opening handshake; a socket
    // that has not opened by then fails (and a reconnection tries again).
    static constexpr Clock::Duration handshakeTimeout = std::chrono::seconds(5);

    // The request a minted session connects with.
    struct Request {
        QUrl url;
        QByteArray authorization;
    };

    WebSocketManager(APIClient* apiClient, QString language, int channels, RealtimeTranscriptionPurpose purpose,
        QStringList keyTerms, const RealtimeEnvironment& environment = {}, QObject* parent = nullptr);
    ~WebSocketManager() override;

    // The consumer end of the event stream (the 256 newest undelivered
    // events are kept), handed out once; later calls get an invalid stream.
    AsyncStream<WebSocketEvent> events();

    // Opens a new connection with `session`, or with a session minted for
    // the manager's language, channels and purpose when none is given.
    // Throws the service's error, or WebSocketConnectionError (tokenFetchFailed,
    // invalidURL) for a session that cannot be used.
    QCoro::Task<void> connect(std::optional<RealtimeTranscriptionSessionConfig> session = std::nullopt);
    // One chunk of 16-bit PCM. While reconnection is on, a chunk that cannot
    // go out is kept for replay; otherwise the failure is thrown.
    QCoro::Task<void> sendAudio(QByteArray chunk);
    // Asks for the end of the stream; the Finalize step runs now, or after a
    // reconnection under way has replayed its audio.
    QCoro::Task<void> requestEndOfStream();
    // Finalize, a bounded wait for the last results, CloseStream, disconnect.
    // True when the Finalize step was done and the provider confirmed it. A
    // cancelled token stops the wait at once; the stream is closed all the same.
    QCoro::Task<bool> finalize(Clock::Duration timeout, CancellationToken token = {});
    // True when the connection seen at the start is gone or replaced in time.
    QCoro::Task<bool> waitUntilClosed(Clock::Duration timeout, CancellationToken token = {});

    // Ends the connection, with a `disconnected` event; reconnection off.
    void disconnect();
    // The same without the event, for a recording that goes on locally.
    void stopStreaming(const QString& reason);

    // The committed segments, in arrival order; kept after disconnecting.
    std::vector<LiveTranscriptSegment> collectedSegments() const { return m_collectedSegments; }

    // Checks a minted session and builds its connection request: provider
    // "deepgram", then a URL, then a token (not blank, no control
    // characters), then the "bearer" scheme. Throws WebSocketConnectionError.
    static Request makeWebSocketRequest(const RealtimeTranscriptionSessionConfig& config);

    // State, for the owner's diagnostics and for tests.
    std::uint64_t connectionId() const { return m_connectionId; }
    bool hasSocket() const { return m_webSocket != nullptr; }
    bool isReconnecting() const { return m_isReconnecting; }
    bool isReconnectEnabled() const { return m_reconnectEnabled; }
    bool isReconnectionRunning() const { return m_reconnectLoop.has_value(); }
    int reconnectAttempt() const { return m_reconnectAttempt; }
    std::size_t bufferedChunkCount() const { return m_audioBuffer.size(); }
    qsizetype pendingAudioBytes() const { return m_pendingAudio.size(); }
    bool endOfStreamRequested() const { return m_endOfStreamRequested; }
    bool endOfStreamSent() const { return m_endOfStreamSent; }
    bool providerFinalizationReceived() const { return m_providerFinalizationReceived; }
    const std::optional<RealtimeTranscriptionSessionConfig>& transcriptionSession() const
    {
        return m_transcriptionSession;
    }

    // The delay range of reconnection attempt `attempt` (1-based): the base,
    // and the base plus at most half of it as jitter.
    static std::uint64_t reconnectBaseDelayMs(int attempt);

private:
    void ensureEventStream();
    void emitEvent(WebSocketEvent event);

    QCoro::Task<RealtimeTranscriptionSessionConfig> mintSession();
    void openSocket(const Request& request);
    // Returns once `socket` has opened; throws HandshakeError when its
    // handshake fails or does not finish within handshakeTimeout.
    QCoro::Task<void> waitForHandshake(std::shared_ptr<WebSocketTransport> socket);

    // Outgoing frames. `unsent`, when given, receives the chunks of a failed
    // send that did not go out (the failed one and those after it).
    QCoro::Task<void> sendAudioChunk(QByteArray chunk, std::vector<QByteArray>* unsent);
    QCoro::Task<void> flushPendingAudio(QByteArray bytes, bool flush, std::vector<QByteArray>* unsent);
    QCoro::Task<void> sendFinalizeIfRequested(bool fromReconnectLoop = false);
    // True when the CloseStream frame went out.
    QCoro::Task<bool> sendCloseStream();

    void startKeepAlive(std::uint64_t connectionId, std::optional<std::int64_t> intervalSeconds);
    QCoro::Task<void> keepAliveLoop(std::uint64_t connectionId, std::int64_t seconds, CancellationToken token);
    QCoro::Task<void> sendKeepAlive(std::uint64_t connectionId);
    void stopKeepAlive();
    void teardownConnection(
        std::uint64_t connectionId, std::optional<WebSocketConnectionError> error, bool emitDisconnected);

    // Receiving.
    void startReceiving(std::uint64_t connectionId);
    void stopReceiving();
    QCoro::Task<void> receiveMessages(
        std::uint64_t connectionId, std::shared_ptr<WebSocketTransport> socket, CancellationToken token);
    void handleTextMessage(const QByteArray& utf8);
    void handleResults(const DeepgramMessage& message);
    std::optional<LiveTranscriptSegment> recordCommittedSegment(LiveTranscriptSegment segment);

    // Reconnection and replay.
    bool reconnectionInProgress() const { return m_isReconnecting || m_reconnectLoop.has_value(); }
    void startReconnection(std::exception_ptr error);
    QCoro::Task<void> runReconnectLoop(std::uint64_t generation, CancellationToken token);
    QCoro::Task<bool> replayBufferedAudio(std::uint64_t generation, CancellationToken token);
    void endReconnectLoop(std::uint64_t generation);
    void bufferForReplay(QByteArray chunk);
    void cancelReconnect(bool clearBufferedAudio);

    const QLoggingCategory& m_log;
    QPointer<APIClient> m_apiClient;
    QString m_language;
    int m_channels;
    RealtimeTranscriptionPurpose m_purpose;
    QStringList m_keyTerms;
    Clock* m_clock;
    WebSocketTransportFactory m_transports;
    RandomSource m_random;
    WebSocketHandshakeCoordinator* m_handshakes; // a child: reconnections wait on it

    std::shared_ptr<WebSocketTransport> m_webSocket;
    std::optional<AsyncStream<WebSocketEvent>> m_eventStream;
    std::optional<AsyncStreamContinuation<WebSocketEvent>> m_eventContinuation;
    std::optional<CancellationSource> m_receiveTask;
    std::optional<CancellationSource> m_keepAliveTask;
    std::uint64_t m_connectionId = 0;
    long m_sendCount = 0;
    std::optional<RealtimeTranscriptionSessionConfig> m_transcriptionSession;
    std::optional<Clock::Duration> m_lastTranscriptReceivedAt;
    QByteArray m_pendingAudio;
    bool m_hasSentAudioSinceLastFinalize = false;
    bool m_reconnectEnabled = false;
    bool m_isReconnecting = false;
    bool m_isReplaying = false; // a reconnection is sending its buffered audio
    int m_reconnectAttempt = 0;
    // The running reconnection loop: its generation and its cancellation.
    std::optional<std::uint64_t> m_reconnectLoop;
    std::optional<CancellationSource> m_reconnectTask;
    std::uint64_t m_reconnectGeneration = 0;
    std::deque<QByteArray> m_audioBuffer;
    bool m_endOfStreamRequested = false;
    bool m_endOfStreamSent = false;
    bool m_providerFinalizationReceived = false;
    // finalize() waits for the provider to close after CloseStream.
    bool m_awaitingProviderClose = false;
    std::vector<LiveTranscriptSegment> m_collectedSegments;
    LifetimeGuard m_lifetime;
};

} // namespace vell
