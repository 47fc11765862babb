// The recording socket: state, connection, audio and outgoing frames.
#include "Realtime/WebSocketManager.h"

#include "Client/RecordingsClient.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Realtime/BearerToken.h"
#include "Realtime/DeepgramAudioChunks.h"
#include "Realtime/DeepgramMessage.h"
#include "Realtime/RealtimeLog.h"
#include "Realtime/RealtimeNetworkError.h"
#include "Realtime/WebSocketHandshakeCoordinator.h"

#include <algorithm>

namespace vell {

namespace {

// Names the provider for error messages; a missing session reads as "nil".
QString providerText(const std::optional<RealtimeTranscriptionSessionConfig>& session)
{
    return session ? QString::fromStdString(session->provider) : QStringLiteral("nil");
}

} // namespace

// The environment supplies the clock, transport factory and random source, with fallbacks for
// those it leaves out. The clock is kept by address, so it has to outlive the manager. The
// handshake coordinator is a QObject child and is deleted with it.
WebSocketManager::WebSocketManager(APIClient* apiClient, QString language, int channels,
    RealtimeTranscriptionPurpose purpose, QStringList keyTerms, const RealtimeEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_log(loggers::websocket())
    , m_apiClient(apiClient)
    , m_language(std::move(language))
    , m_channels(channels)
    , m_purpose(purpose)
    , m_keyTerms(std::move(keyTerms))
    , m_clock(&environment.clockOrSystem())
    , m_transports(environment.transportsOrDefault())
    , m_random(environment.randomOrSystem())
    , m_handshakes(new WebSocketHandshakeCoordinator(this))
{
}

WebSocketManager::~WebSocketManager()
{
    // The loops hold no reference to the manager; waking them lets them end.
    if (m_reconnectTask)
        m_reconnectTask->cancel();
    stopKeepAlive();
    stopReceiving();
    if (m_webSocket)
        m_webSocket->cancel(1001);
    // Whoever still reads the events sees them end with the manager.
    if (m_eventContinuation)
        m_eventContinuation->finish();
}

// Hands the stream to one reader by moving it out. The continuation stays behind, so
// ensureEventStream() builds no second stream, and another call gets a default-constructed one.
AsyncStream<WebSocketEvent> WebSocketManager::events()
{
    ensureEventStream();
    if (!m_eventStream)
        return {};
    auto stream = std::move(*m_eventStream);
    m_eventStream.reset();
    return stream;
}

// Also called by connect(), so events raised before anybody calls events() are buffered. When
// eventBufferSize is reached, the oldest ones give way to the newest.
void WebSocketManager::ensureEventStream()
{
    if (m_eventContinuation)
        return;
    auto [stream, continuation] = makeStream<WebSocketEvent>(BufferingPolicy::bufferingNewest(eventBufferSize));
    m_eventStream.emplace(std::move(stream));
    m_eventContinuation = continuation;
}

// Events raised before the stream exists are dropped.
void WebSocketManager::emitEvent(WebSocketEvent event)
{
    if (m_eventContinuation)
        m_eventContinuation->yield(std::move(event));
}

// Checks the session's provider, address, token and scheme, and throws at the first that does not
// fit. Nothing is changed here, and connect() calls it before it creates a socket, so a bad
// session opens none.
WebSocketManager::Request WebSocketManager::makeWebSocketRequest(const RealtimeTranscriptionSessionConfig& config)
{
    if (config.provider != "deepgram") {
        throw WebSocketConnectionError::tokenFetchFailed(
            QStringLiteral("Unsupported transcription provider: ") + QString::fromStdString(config.provider));
    }
    if (!config.websocketURL)
        throw WebSocketConnectionError::invalidURL();
    // Validity alone is not enough: a text such as "host/listen" parses as a relative path, valid
    // but with neither scheme nor host, and is refused by the two extra tests.
    const QUrl url(QString::fromStdString(*config.websocketURL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw WebSocketConnectionError::invalidURL();
    if (!isUsableBearerToken(config.token)) {
        throw WebSocketConnectionError::tokenFetchFailed(
            QStringLiteral("Deepgram realtime session is missing server-minted token"));
    }
    // Compared as optionals, so a missing scheme fails as well and is reported as "nil".
    if (config.authScheme != std::optional<std::string>("bearer")) {
        throw WebSocketConnectionError::tokenFetchFailed(QStringLiteral("Unsupported auth scheme for deepgram: ")
            + (config.authScheme ? QString::fromStdString(*config.authScheme) : QStringLiteral("nil")));
    }
    return { url, QByteArray("Bearer ") + QByteArray::fromStdString(config.token) };
}

// Reads the members before it waits and none afterwards. The caller must check that the manager is
// still alive and the connection still current before it uses the result.
QCoro::Task<RealtimeTranscriptionSessionConfig> WebSocketManager::mintSession()
{
    if (!m_apiClient)
        throw notConnectedToInternetError();
    QString language = m_language;
    const int channels = m_channels;
    const RealtimeTranscriptionPurpose purpose = m_purpose;
    auto minting = m_apiClient->recordings().createTranscriptionSession(std::move(language), channels, purpose);
    co_return co_await std::move(minting);
}

// Replaces the socket and raises the connection number, so work that still carries the old number
// finds itself out of date.
void WebSocketManager::openSocket(const Request& request)
{
    m_webSocket = m_transports();
    // Observed before open(), so that no signal raised while opening is missed.
    m_handshakes->observe(m_webSocket.get());
    ++m_connectionId;
    m_sendCount = 0;
    m_webSocket->open(request.url, request.authorization, handshakeTimeout, *m_clock);
}

// Tears down an earlier connection, resets the state kept per connection, mints a session if none
// was given, then opens the socket and starts the receive and keep-alive loops. Mint errors and
// refused sessions reach the caller as exceptions.
QCoro::Task<void> WebSocketManager::connect(std::optional<RealtimeTranscriptionSessionConfig> session)
{
    const auto alive = m_lifetime.alive();
    if (m_webSocket || m_receiveTask) {
        qCDebug(m_log, "Disconnecting previous connection before new one");
        // Passing the current number makes the teardown's own check succeed. Readers get the
        // superseded event before anything from the new connection.
        teardownConnection(m_connectionId, WebSocketConnectionError::superseded(), true);
    }
    ensureEventStream();
    // Raised before the mint is awaited, so overlapping calls can tell who is latest: if one call
    // holds 5 and another raises the number to 6 meanwhile, the first finds 5 != 6 when it resumes
    // and throws superseded.
    ++m_connectionId;
    const std::uint64_t connection = m_connectionId;
    m_sendCount = 0;
    m_collectedSegments.clear();
    m_lastTranscriptReceivedAt.reset();
    m_pendingAudio.clear();
    m_hasSentAudioSinceLastFinalize = false;
    m_reconnectAttempt = 0;
    m_audioBuffer.clear();
    m_isReconnecting = false;
    m_isReplaying = false;
    if (m_reconnectTask)
        m_reconnectTask->cancel();
    m_reconnectTask.reset();
    m_reconnectLoop.reset();
    m_endOfStreamRequested = false;
    m_endOfStreamSent = false;
    m_providerFinalizationReceived = false;

    if (!session) {
        auto minted = co_await mintSession();
        if (!alive)
            co_return;
        // A newer connect ran while this one waited for the service.
        if (connection != m_connectionId)
            throw WebSocketConnectionError::superseded();
        session = std::move(minted);
    }
    m_transcriptionSession = session;
    const Request request = makeWebSocketRequest(*session);
    qCDebug(m_log, "Connecting to realtime transcription provider=%s", session->provider.c_str());

    // The connection number was raised above; opening keeps it.
    m_webSocket = m_transports();
    m_webSocket->open(request.url, request.authorization, handshakeTimeout, *m_clock);
    startReceiving(connection);
    startKeepAlive(connection, session->keepAliveIntervalSeconds);
    m_reconnectEnabled = true;
    CrashReporting::addBreadcrumb(QStringLiteral("websocket"), QStringLiteral("connected to transcription provider"),
        CrashLevel::info, QVariantMap { { QStringLiteral("provider"), QString::fromStdString(session->provider) } });
}

// Sends the chunk at once when the connection is up and no replay runs. Otherwise it buffers the
// chunk if reconnection is enabled, and throws if it is not.
QCoro::Task<void> WebSocketManager::sendAudio(QByteArray chunk)
{
    const auto alive = m_lifetime.alive();
    // New audio waits behind a running replay, so the provider hears it in
    // the order it was captured.
    if (!m_isReconnecting && !m_isReplaying && m_webSocket) {
        ++m_sendCount;
        // Logs sends 1, 2 and 3, then 50, 100 and so on, to keep the log short.
        if (m_sendCount < 4 || m_sendCount % 50 == 0)
            qCDebug(m_log, "sendAudio #%ld: %ld bytes", m_sendCount, long(chunk.size()));
        std::vector<QByteArray> unsent;
        std::exception_ptr failure;
        try {
            co_await sendAudioChunk(chunk, &unsent);
        } catch (...) {
            failure = std::current_exception();
        }
        // After the await the manager may be gone, so `alive` is tested before a member is
        // touched; in that case the failure is dropped.
        if (!failure || !alive)
            co_return;
        if (!m_reconnectEnabled)
            std::rethrow_exception(failure);
        // What did not go out is replayed; what did is not sent again.
        for (auto& piece : unsent)
            bufferForReplay(std::move(piece));
        // Started after the unsent pieces are buffered, so they are there for the replay. The
        // caller sees a normal return, since the audio is queued and not lost to it.
        startReconnection(failure);
        co_return;
    }
    if (m_reconnectEnabled) {
        bufferForReplay(std::move(chunk));
        co_return;
    }
    throw notConnectedToInternetError();
}

QCoro::Task<void> WebSocketManager::sendAudioChunk(QByteArray chunk, std::vector<QByteArray>* unsent)
{
    // The whole chunk is reported as unsent before throwing, because sendAudio() replays only what
    // is listed there. A missing socket is reported ahead of an unsuitable provider.
    if (!m_webSocket || !m_transcriptionSession || m_transcriptionSession->provider != "deepgram") {
        if (unsent)
            unsent->push_back(chunk);
        if (!m_webSocket)
            throw notConnectedToInternetError();
        throw WebSocketConnectionError::tokenFetchFailed(
            QStringLiteral("Unsupported transcription provider: ") + providerText(m_transcriptionSession));
    }
    co_await flushPendingAudio(std::move(chunk), false, unsent);
}

// Has deepgramAudioChunks() cut the pending and new bytes into pieces for the session's sample
// rate and channels, then sends them one after another. On failure it rethrows the send error,
// after listing the unsent pieces if the caller gave a list.
QCoro::Task<void> WebSocketManager::flushPendingAudio(QByteArray bytes, bool flush, std::vector<QByteArray>* unsent)
{
    const auto alive = m_lifetime.alive();
    if (!m_webSocket)
        throw notConnectedToInternetError();
    const std::int64_t rate = m_transcriptionSession ? m_transcriptionSession->sampleRate : 16000;
    const std::int64_t channels = m_transcriptionSession ? m_transcriptionSession->channels : 1;
    std::vector<QByteArray> chunks = deepgramAudioChunks(m_pendingAudio, bytes, flush, rate, channels);
    // The loop stays with this socket even if m_webSocket is replaced during an await, so the
    // pieces of one call are not spread over two connections.
    const auto socket = m_webSocket;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (chunks[i].isEmpty())
            continue;
        std::exception_ptr failure;
        try {
            co_await socket->sendBinary(chunks[i]);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive)
            co_return;
        if (failure) {
            if (unsent) {
                // Starts with the piece that failed: of four pieces with a failure at index 1,
                // pieces 1, 2 and 3 are listed and piece 0, already sent, is not.
                for (std::size_t j = i; j < chunks.size(); ++j)
                    unsent->push_back(std::move(chunks[j]));
            }
            std::rethrow_exception(failure);
        }
        // A send that completes on a replaced socket must not mark the new connection as having
        // sent audio.
        if (socket == m_webSocket)
            m_hasSentAudioSinceLastFinalize = true;
    }
}

// Does nothing until the end of the stream is requested, and nothing again once it was sent.
// Pending audio goes out before the Finalize message, so the message comes after the last sound.
QCoro::Task<void> WebSocketManager::sendFinalizeIfRequested(bool fromReconnectLoop)
{
    const auto alive = m_lifetime.alive();
    if (!m_endOfStreamRequested || m_endOfStreamSent || !m_webSocket)
        co_return;
    if (!m_transcriptionSession || m_transcriptionSession->provider != "deepgram") {
        throw WebSocketConnectionError::tokenFetchFailed(
            QStringLiteral("Unsupported transcription provider: ") + providerText(m_transcriptionSession));
    }
    // Noted before the awaits and compared after each: if the connection or socket changed
    // meanwhile, the flags below belong to another connection and are left alone.
    const std::uint64_t connection = m_connectionId;
    const auto socket = m_webSocket;
    if (!m_pendingAudio.isEmpty()) {
        QByteArray nothingNew;
        // No new bytes, but `flush` is true, to push out what is still held back.
        co_await flushPendingAudio(std::move(nothingNew), true, nullptr);
        if (!alive || connection != m_connectionId || socket != m_webSocket)
            co_return;
    }
    if (m_hasSentAudioSinceLastFinalize) {
        co_await socket->sendText(QByteArray(deepgram::kFinalize));
        if (!alive || connection != m_connectionId || socket != m_webSocket)
            co_return;
    } else {
        // Without audio since the last finalize no message is sent, so finalization counts as
        // received at once.
        m_providerFinalizationReceived = true;
    }
    // Reached only when the sends above succeeded; an exception leaves it false, so a later call
    // does not return early.
    m_endOfStreamSent = true;
    // From here a failed audio send is rethrown by sendAudio() instead of starting a reconnection.
    m_reconnectEnabled = false;
    m_isReconnecting = false;
    // A reconnection that runs this step ends by itself right after it.
    if (!fromReconnectLoop) {
        if (m_reconnectTask)
            m_reconnectTask->cancel();
        m_reconnectTask.reset();
        m_reconnectLoop.reset();
    }
    qCDebug(m_log, "Sent Deepgram Finalize");
}

// Tells whether the frame went out; without a socket the answer is false. No member is used after
// the await, so no lifetime check is needed.
QCoro::Task<bool> WebSocketManager::sendCloseStream()
{
    if (!m_webSocket)
        co_return false;
    const auto socket = m_webSocket;
    try {
        co_await socket->sendText(QByteArray(deepgram::kCloseStream));
    } catch (...) {
        // A failed CloseStream changes nothing: the socket closes next.
        co_return false;
    }
    co_return true;
}

// Replaces a running loop. An interval that is missing or below 1 starts none, as a zero wait
// would send without pause. For example, 0 gives no loop, 5 a frame every 5 seconds, and 100000 is
// cut to 86400.
void WebSocketManager::startKeepAlive(std::uint64_t connectionId, std::optional<std::int64_t> intervalSeconds)
{
    stopKeepAlive();
    if (!intervalSeconds || *intervalSeconds < 1)
        return;
    // A day at most: a larger minted value would overflow the clock's range.
    const std::int64_t seconds = std::min<std::int64_t>(*intervalSeconds, 86400);
    // Each loop gets its own cancellation source, so cancelling an old loop cannot stop the new
    // one.
    m_keepAliveTask.emplace();
    keepAliveLoop(connectionId, seconds, m_keepAliveTask->token());
}

// Sleeps first, so the first frame goes out one interval after the start. Each send is awaited
// before the next sleep, so the frames of one loop do not overlap.
QCoro::Task<void> WebSocketManager::keepAliveLoop(
    std::uint64_t connectionId, std::int64_t seconds, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = *m_clock;
    while (true) {
        try {
            co_await sleepFor(std::chrono::seconds(seconds), token, clock);
        } catch (const CancelledError&) {
            co_return;
        }
        // The sleep can end normally just as the loop is cancelled or the manager goes away, so
        // both are checked again before sending.
        if (!alive || token.isCancelled())
            co_return;
        co_await sendKeepAlive(connectionId);
        if (!alive)
            co_return;
    }
}

// A loop that outlived its connection sends nothing: its number no longer matches the current one.
QCoro::Task<void> WebSocketManager::sendKeepAlive(std::uint64_t connectionId)
{
    if (connectionId != m_connectionId || !m_webSocket)
        co_return;
    const auto socket = m_webSocket;
    try {
        co_await socket->sendText(QByteArray(deepgram::kKeepAlive));
    } catch (...) {
        // The receive side notices a dead socket.
    }
}

// Cancelling wakes a sleeping loop with CancelledError, so it ends now and not after its interval.
void WebSocketManager::stopKeepAlive()
{
    if (m_keepAliveTask)
        m_keepAliveTask->cancel();
    m_keepAliveTask.reset();
}

// Closes the socket, stops both loops and clears the state of this connection. Collected segments
// and buffered audio are left in place; connect() clears those.
void WebSocketManager::teardownConnection(
    std::uint64_t connectionId, std::optional<WebSocketConnectionError> error, bool emitDisconnected)
{
    // A late call for an earlier connection must not close its successor: a teardown for 5 is
    // ignored while 6 is current.
    if (connectionId != m_connectionId)
        return;
    if (m_webSocket) {
        m_webSocket->cancel(1001);
        m_webSocket.reset();
    }
    stopKeepAlive();
    stopReceiving();
    m_transcriptionSession.reset();
    m_pendingAudio.clear();
    m_hasSentAudioSinceLastFinalize = false;
    if (emitDisconnected)
        emitEvent(WebSocketEvent::disconnected(std::move(error)));
    m_sendCount = 0;
    m_endOfStreamRequested = false;
    m_endOfStreamSent = false;
    m_providerFinalizationReceived = false;
}

// Turns reconnection off before the socket is closed, so the closing is not taken for a loss to
// recover from. Readers get a disconnected event without an error.
void WebSocketManager::disconnect()
{
    m_reconnectEnabled = false;
    cancelReconnect(true);
    teardownConnection(m_connectionId, std::nullopt, true);
    CrashReporting::addBreadcrumb(QStringLiteral("websocket"), QStringLiteral("disconnected"), CrashLevel::info);
}

// Same steps as disconnect(), but without a disconnected event; the reason goes only into the
// breadcrumb.
void WebSocketManager::stopStreaming(const QString& reason)
{
    m_reconnectEnabled = false;
    cancelReconnect(true);
    teardownConnection(m_connectionId, std::nullopt, false);
    CrashReporting::addBreadcrumb(QStringLiteral("websocket"),
        QStringLiteral("realtime streaming stopped while local recording continues"), CrashLevel::warning,
        QVariantMap { { QStringLiteral("reason"), reason } });
}

} // namespace vell
