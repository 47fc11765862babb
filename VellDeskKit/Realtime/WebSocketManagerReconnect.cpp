// The recording socket: reconnection and replay.
#include "Foundation/Async/Sleep.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Realtime/HandshakeError.h"
#include "Realtime/RealtimeLog.h"
#include "Realtime/RealtimeNetworkError.h"
#include "Realtime/WebSocketHandshakeCoordinator.h"
#include "Realtime/WebSocketManager.h"

#include <algorithm>

namespace vell {

// Doubles per attempt up to the cap: 500 ms for the first, 1000 for the second, 16000 for the
// sixth, and 30000 from the seventh on, where doubling would give 32000. The clamp keeps the shift
// valid for an attempt of 0 and far from overflow for large ones.
std::uint64_t WebSocketManager::reconnectBaseDelayMs(int attempt)
{
    const int shift = std::clamp(attempt - 1, 0, 16);
    return std::min<std::uint64_t>(baseReconnectDelayMs << shift, maxReconnectDelayMs);
}

void WebSocketManager::bufferForReplay(QByteArray chunk)
{
    if (m_audioBuffer.size() >= maxBufferChunks)
        m_audioBuffer.pop_front();
    m_audioBuffer.push_back(std::move(chunk));
}

// The generation stays as it is, so a suspended loop learns of this through its token. Clearing
// m_reconnectLoop makes reconnectionInProgress() false at once and turns that loop's later
// endReconnectLoop() into a no-op.
void WebSocketManager::cancelReconnect(bool clearBufferedAudio)
{
    m_isReconnecting = false;
    m_isReplaying = false;
    if (m_reconnectTask)
        m_reconnectTask->cancel();
    m_reconnectTask.reset();
    m_reconnectLoop.reset();
    if (clearBufferedAudio) {
        m_audioBuffer.clear();
        m_pendingAudio.clear();
        m_hasSentAudioSinceLastFinalize = false;
    }
}

void WebSocketManager::startReconnection(std::exception_ptr error)
{
    if (!m_reconnectEnabled || m_isReconnecting)
        return;
    // Set before the socket is cancelled: one outage can be reported twice, by a failing receive
    // and by an error message, and the second report must not start another loop.
    m_isReconnecting = true;
    stopKeepAlive();
    if (m_webSocket) {
        m_webSocket->cancel(1001);
        m_webSocket.reset();
    }
    stopReceiving();
    qCInfo(m_log, "Starting reconnection after stream error %s", qPrintable(errorTypeName(error)));
    CrashReporting::addBreadcrumb(QStringLiteral("websocket"), QStringLiteral("reconnect started"), CrashLevel::warning,
        QVariantMap {
            { QStringLiteral("bufferedChunks"), qulonglong(m_audioBuffer.size()) },
            { QStringLiteral("reason"), describeExceptionPtr(error) },
            { QStringLiteral("provider"),
                m_transcriptionSession ? QString::fromStdString(m_transcriptionSession->provider)
                                       : QStringLiteral("unknown") },
        });
    // A loop still replaying for an earlier outage sees the newer generation
    // and ends without a word; the handle is the newest loop's.
    const std::uint64_t generation = ++m_reconnectGeneration;
    m_reconnectTask.emplace();
    // Set before the loop is called, because it runs up to its first wait inside that call. With
    // the attempts used up it ends right there, and its endReconnectLoop() must find the handle to
    // clear it.
    m_reconnectLoop = generation;
    m_isReplaying = false;
    runReconnectLoop(generation, m_reconnectTask->token());
}

// An older loop may end after a newer one has started; the comparison stops it from clearing the
// newer loop's handle. An empty handle differs from any generation, so a second call does nothing.
void WebSocketManager::endReconnectLoop(std::uint64_t generation)
{
    if (m_reconnectLoop != generation)
        return;
    m_reconnectLoop.reset();
    m_reconnectTask.reset();
}

QCoro::Task<void> WebSocketManager::waitForHandshake(std::shared_ptr<WebSocketTransport> socket)
{
    const auto alive = m_lifetime.alive();
    if (!socket)
        throw notConnectedToInternetError();
    // Shared with the timer, which is left running when the manager goes during the wait and must
    // then own what it holds.
    auto timedOut = std::make_shared<bool>(false);
    auto* coordinator = m_handshakes;
    WebSocketTransport* key = socket.get();
    const Clock::TimerId deadline = m_clock->scheduleAfter(handshakeTimeout, [alive, timedOut, coordinator, key] {
        if (!alive)
            return;
        *timedOut = true;
        coordinator->cancelWaiting(key);
    });
    std::exception_ptr failure;
    try {
        co_await coordinator->waitForOpen(key);
    } catch (...) {
        failure = *timedOut ? std::make_exception_ptr(HandshakeError::timedOut()) : std::current_exception();
    }
    // Returns normally although nothing may have opened; the caller has to check for the manager's
    // end itself, as runReconnectLoop() does.
    if (!alive)
        co_return;
    m_clock->cancel(deadline);
    coordinator->cancelWaiting(key);
    if (failure) {
        qCWarning(m_log, "Realtime provider handshake failed: %s", qUtf8Printable(describeExceptionPtr(failure)));
        std::rethrow_exception(failure);
    }
}

// Sends what could not be sent while the connection was down, oldest first.
// Audio that arrives meanwhile joins the end of the buffer. A chunk that
// fails stops the replay with the rest kept for the next reconnection.
// False when the manager went away meanwhile.
QCoro::Task<bool> WebSocketManager::replayBufferedAudio(std::uint64_t generation, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    while (!m_audioBuffer.empty()) {
        // Taken out before the wait, since bufferForReplay() may append to the deque or drop its
        // front while the send is suspended.
        QByteArray chunk = std::move(m_audioBuffer.front());
        m_audioBuffer.pop_front();
        std::vector<QByteArray> unsent;
        bool sent = true;
        try {
            co_await sendAudioChunk(std::move(chunk), &unsent);
        } catch (...) {
            sent = false;
        }
        if (!alive)
            co_return false;
        if (!sent) {
            qCCritical(m_log, "Failed to replay buffered audio chunk");
            // Kept, in order and ahead of newer audio, for the next
            // reconnection (also when one has started meanwhile);
            // a disconnect or a new connect wants none of it.
            if (!token.isCancelled()) {
                // Walked backwards so that pushing to the front restores the order: unsent A, B
                // ahead of a waiting C gives A, B, C. If that exceeds 300 chunks, the trim takes A
                // first, as the oldest.
                for (auto it = unsent.rbegin(); it != unsent.rend(); ++it)
                    m_audioBuffer.push_front(std::move(*it));
                while (m_audioBuffer.size() > maxBufferChunks)
                    m_audioBuffer.pop_front();
            }
            break;
        }
        if (!(alive && generation == m_reconnectGeneration && !token.isCancelled()))
            break;
    }
    // True says that the manager still exists, not that everything was sent: chunks may remain
    // after a failed send or when a newer loop took over.
    co_return true;
}

// Each pass is one attempt: a delay, a fresh session, a new socket, the handshake, then the
// replay. Other code can run during each wait, so ownership is checked again afterwards; a loop
// that lost it must leave the socket to its successor.
QCoro::Task<void> WebSocketManager::runReconnectLoop(std::uint64_t generation, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = *m_clock;
    // Whether this loop still owns the reconnection.
    const auto current = [&] { return alive && generation == m_reconnectGeneration && !token.isCancelled(); };

    while (true) {
        // The count is not reset here on success, so several short outages draw on the same ten
        // attempts. The tenth still runs; the pass after it reports the failure.
        if (m_reconnectAttempt >= maxReconnectAttempts) {
            m_isReconnecting = false;
            qCCritical(m_log, "Reconnection failed after %ld attempts", long(maxReconnectAttempts));
            const auto error = WebSocketConnectionError::reconnectionExhausted(maxReconnectAttempts);
            CrashReporting::captureError(error, QVariantMap { { QStringLiteral("attempts"), maxReconnectAttempts } });
            emitEvent(WebSocketEvent::reconnectionFailed(error));
            endReconnectLoop(generation);
            co_return;
        }
        if (!current()) {
            if (alive && generation == m_reconnectGeneration)
                m_isReconnecting = false;
            if (alive)
                endReconnectLoop(generation);
            co_return;
        }
        const int attempt = ++m_reconnectAttempt;
        CrashReporting::addBreadcrumb(QStringLiteral("websocket"), QStringLiteral("reconnecting"), CrashLevel::warning,
            QVariantMap {
                { QStringLiteral("attempt"), attempt }, { QStringLiteral("maxAttempts"), maxReconnectAttempts } });
        emitEvent(WebSocketEvent::reconnecting(attempt, maxReconnectAttempts));

        const std::uint64_t base = reconnectBaseDelayMs(attempt);
        // Jitter is added after the cap, so attempt 3 waits 2000 to 3000 ms and the late attempts
        // up to 45000 ms.
        const std::uint64_t delay = base + m_random(base / 2);
        qCInfo(m_log, "Reconnect attempt %ld/%ld in %llums", long(attempt), long(maxReconnectAttempts),
            static_cast<unsigned long long>(delay));
        try {
            co_await sleepFor(std::chrono::milliseconds(delay), token, clock);
        } catch (const CancelledError&) {
        }
        if (!current()) {
            if (alive)
                endReconnectLoop(generation);
            co_return;
        }

        std::exception_ptr failure;
        try {
            auto session = co_await mintSession();
            if (!current()) {
                if (alive)
                    endReconnectLoop(generation);
                co_return;
            }
            m_transcriptionSession = session;
            const Request request = makeWebSocketRequest(session);
            openSocket(request);
            const std::uint64_t connection = m_connectionId;
            // The attempt counts once the provider has answered the
            // handshake; one that fails or never answers fails the attempt,
            // and meanwhile audio still goes to the replay buffer.
            co_await waitForHandshake(m_webSocket);
            if (!current()) {
                if (alive)
                    endReconnectLoop(generation);
                co_return;
            }
            // The socket may have been replaced or dropped during the handshake. Throwing makes
            // that an ordinary failed attempt, handled below like the others.
            if (connection != m_connectionId || !m_webSocket)
                throw notConnectedToInternetError();
            startReceiving(connection);
            startKeepAlive(connection, session.keepAliveIntervalSeconds);

            // Replay: what could not be sent goes out first.
            m_isReconnecting = false;
            // From here a new outage can start a newer loop, since m_isReconnecting is off.
            // m_reconnectLoop is still set, so requestEndOfStream() goes on deferring and Finalize
            // cannot overtake the buffered audio.
            m_isReplaying = true;
            qCInfo(m_log, "Reconnected after %ld attempt(s), replaying %ld audio chunks", long(m_reconnectAttempt),
                long(m_audioBuffer.size()));
            if (!co_await replayBufferedAudio(generation, token))
                co_return;
            if (!current()) {
                endReconnectLoop(generation);
                co_return;
            }
            m_isReplaying = false;
            co_await sendFinalizeIfRequested(true);
            if (!alive)
                co_return;
            if (generation != m_reconnectGeneration || (token.isCancelled() && m_reconnectLoop != generation))
                co_return;
            // Comes after the replay and the deferred Finalize step; the connected event was
            // already sent when receiving started.
            emitEvent(WebSocketEvent::reconnected());
            endReconnectLoop(generation);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        // A loop that lost ownership stops before the clean-up, because m_webSocket and the
        // receive loop may by now belong to a newer connection.
        if (!current()) {
            if (alive)
                endReconnectLoop(generation);
            co_return;
        }
        m_isReplaying = false;
        qCCritical(m_log, "Reconnect attempt %ld failed", long(attempt));
        // Clears away what the failed attempt left, so that the next pass starts without a socket,
        // receive loop or keep-alive.
        stopKeepAlive();
        if (m_webSocket) {
            m_webSocket->cancel(1001);
            m_webSocket.reset();
        }
        stopReceiving();
    }
}

} // namespace vell
