// The recording socket: receiving transcripts and ending the stream.
#include "Foundation/Async/Sleep.h"
#include "Realtime/DeepgramMessage.h"
#include "Realtime/RealtimeLog.h"
#include "Realtime/WebSocketManager.h"

namespace vell {

namespace {

constexpr Clock::Duration kPollInterval = std::chrono::milliseconds(100);
constexpr Clock::Duration kConfirmedFloor = std::chrono::milliseconds(650);
constexpr Clock::Duration kQuietTime = std::chrono::milliseconds(900);
constexpr Clock::Duration kNothingHeard = std::chrono::milliseconds(2500);
constexpr Clock::Duration kCloseWaitStep = std::chrono::milliseconds(20);
// How far past the limit a hung send on the way out is given.
constexpr Clock::Duration kSendGrace = std::chrono::milliseconds(250);

} // namespace

// The loop starts running inside this call and then continues on its own, with the token as the
// handle that ends it. It holds its own reference to the socket, so resetting m_webSocket does not
// destroy the transport under a pending receive().
void WebSocketManager::startReceiving(std::uint64_t connectionId)
{
    stopReceiving();
    m_receiveTask.emplace();
    receiveMessages(connectionId, m_webSocket, m_receiveTask->token());
}

// The token is not passed to receive(), so a cancelled loop ends only when its current receive()
// returns or fails. Clearing the optional takes effect at once, and waitUntilClosed() reads it as
// the loop being gone.
void WebSocketManager::stopReceiving()
{
    if (m_receiveTask)
        m_receiveTask->cancel();
    m_receiveTask.reset();
}

// Handles one frame at a time, in arrival order. The connection number is compared on both sides
// of the wait because a new connection may take over while receive() is suspended; an old loop
// must neither deliver its frame nor tear down the newer connection.
QCoro::Task<void> WebSocketManager::receiveMessages(
    std::uint64_t connectionId, std::shared_ptr<WebSocketTransport> socket, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    if (!socket)
        co_return;
    qCDebug(
        m_log, "receiveMessages: started listening (connection %llu)", static_cast<unsigned long long>(connectionId));
    emitEvent(WebSocketEvent::connected());
    while (true) {
        if (connectionId != m_connectionId) {
            qCDebug(
                m_log, "receiveMessages: connection %llu superseded", static_cast<unsigned long long>(connectionId));
            co_return;
        }
        WebSocketFrame frame;
        std::exception_ptr failure;
        try {
            frame = co_await socket->receive();
        } catch (...) {
            // Stored rather than handled here, so that the stop check below runs first: a
            // deliberate cancel of the socket also fails receive() and must not start a
            // reconnection.
            failure = std::current_exception();
        }
        // A loop that was stopped (teardown, reconnection, the manager's end)
        // ends without a report.
        if (!alive || token.isCancelled())
            co_return;
        if (failure) {
            if (connectionId != m_connectionId)
                co_return;
            if (m_awaitingProviderClose)
                qCInfo(m_log, "receiveMessages: connection %llu closed by the provider",
                    static_cast<unsigned long long>(connectionId));
            else
                qCCritical(
                    m_log, "receiveMessages error for connection %llu", static_cast<unsigned long long>(connectionId));
            if (m_reconnectEnabled)
                startReconnection(failure);
            else
                teardownConnection(
                    connectionId, WebSocketConnectionError::disconnected(failure), !m_awaitingProviderClose);
            co_return;
        }
        if (connectionId == m_connectionId)
            handleTextMessage(frame.data);
    }
}

void WebSocketManager::handleTextMessage(const QByteArray& utf8)
{
    const auto message = DeepgramMessage::parse(utf8);
    if (!message)
        return;
    switch (message->type) {
    case DeepgramMessage::Type::results:
        handleResults(*message);
        break;
    // Brings no text, but restarts the quiet time that finalize() measures.
    case DeepgramMessage::Type::utteranceEnd:
        m_lastTranscriptReceivedAt = m_clock->now();
        break;
    case DeepgramMessage::Type::metadata:
        // Metadata counts as confirmation only once the Finalize step is done; before that it
        // changes nothing.
        if (m_endOfStreamRequested && m_endOfStreamSent) {
            m_lastTranscriptReceivedAt = m_clock->now();
            m_providerFinalizationReceived = true;
        }
        break;
    case DeepgramMessage::Type::error: {
        auto error = WebSocketConnectionError::serverError(message->errorText);
        if (m_reconnectEnabled)
            startReconnection(std::make_exception_ptr(error));
        else
            teardownConnection(m_connectionId, error, true);
        break;
    }
    case DeepgramMessage::Type::other:
        break;
    }
}

void WebSocketManager::handleResults(const DeepgramMessage& message)
{
    if (!message.result)
        return;
    const DeepgramMessage::Result& result = *message.result;
    // Checked before the text, because a final result without words still confirms the
    // finalization. After the Finalize step any final result is enough, even one not marked as
    // coming from it.
    if (result.fromFinalize || (result.isFinal && m_endOfStreamRequested && m_endOfStreamSent)) {
        m_lastTranscriptReceivedAt = m_clock->now();
        m_providerFinalizationReceived = true;
    }
    if (result.text.isEmpty())
        return;
    m_lastTranscriptReceivedAt = m_clock->now();
    LiveTranscriptSegment segment;
    segment.text = result.text.toStdString();
    if (result.speaker)
        segment.speaker = result.speaker->toStdString();
    segment.isFinal = result.isFinal;
    segment.startMs = result.startMs;
    segment.endMs = result.endMs;
    segment.confidence = result.confidence;
    if (!segment.isFinal) {
        emitEvent(WebSocketEvent::transcript(std::move(segment)));
        return;
    }
    if (auto kept = recordCommittedSegment(std::move(segment)))
        emitEvent(WebSocketEvent::transcript(std::move(*kept)));
}

// Compares with the newest segment alone: after "yes" and "no", another "yes" is kept, while "so
// far" right after "so far" is dropped. An empty return makes handleResults() send no event, which
// keeps events and the collected list in step.
std::optional<LiveTranscriptSegment> WebSocketManager::recordCommittedSegment(LiveTranscriptSegment segment)
{
    // A repeat of the last committed text, up to whitespace, is dropped.
    if (!m_collectedSegments.empty()) {
        const QString last = QString::fromStdString(m_collectedSegments.back().text).simplified();
        if (last == QString::fromStdString(segment.text).simplified())
            return std::nullopt;
    }
    m_collectedSegments.push_back(segment);
    return segment;
}

QCoro::Task<void> WebSocketManager::requestEndOfStream()
{
    // Set before the check, so that a reconnection under way finds the request when its replay is
    // over.
    m_endOfStreamRequested = true;
    if (!reconnectionInProgress() && m_webSocket) {
        co_await sendFinalizeIfRequested();
        co_return;
    }
    qCDebug(m_log, "Deferring commit chunk until reconnection settles");
}

QCoro::Task<bool> WebSocketManager::finalize(Clock::Duration timeout, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = *m_clock;
    // One deadline covers sending, waiting for results and waiting for the close. With a 5 s
    // timeout, 2 s spent on the first two leave 3 s for the close.
    const Clock::Duration deadline = clock.now() + timeout;
    // Nothing on the way out outlasts the limit: a send still waiting on a
    // stalled socket just after it passes fails with the socket.
    const Clock::TimerId guard = clock.schedule(deadline + kSendGrace, [this, alive] {
        if (alive && m_webSocket)
            m_webSocket->cancel(1001);
    });
    // The clock outlives the manager; the guard goes whichever way finalize ends.
    const std::shared_ptr<void> release(nullptr, [timing = &clock, guard](void*) { timing->cancel(guard); });

    co_await requestEndOfStream();
    if (!alive)
        co_return false;
    // Taken after the request has returned, so time spent sending does not use up the minimum
    // waits below, though it does count against the deadline.
    const Clock::Duration start = clock.now();
    while (clock.now() < deadline && !token.isCancelled()) {
        if (m_endOfStreamRequested && !m_endOfStreamSent) {
            if (!reconnectionInProgress()) {
                // With no socket and no reconnection the Finalize step can no longer happen, so
                // the wait ends. While a reconnection runs, the loop just polls until it settles.
                if (!m_webSocket)
                    break;
                co_await sendFinalizeIfRequested();
                if (!alive)
                    co_return false;
            }
        } else {
            const Clock::Duration t = clock.now();
            if (t >= deadline)
                break;
            if (m_providerFinalizationReceived && t >= start + kConfirmedFloor)
                break;
            if (!m_lastTranscriptReceivedAt && t >= start + kNothingHeard)
                break;
            // Example: text last heard 300 ms after start, without a confirmation, ends the wait
            // at the first poll from 1200 ms on; with a confirmation, the first poll from 650 ms
            // on is enough. If the last text is already older than the quiet time, the 650 ms
            // floor decides.
            if (m_lastTranscriptReceivedAt && t >= start + kConfirmedFloor
                && t - *m_lastTranscriptReceivedAt >= kQuietTime)
                break;
        }
        try {
            co_await sleepFor(kPollInterval, token, clock);
        } catch (const CancelledError&) {
            // Cancelled: stop waiting and close at once.
        }
        if (!alive)
            co_return false;
    }
    // Read before CloseStream goes out, since replies to it can still set the confirmation flag.
    // The result therefore speaks of the Finalize step alone.
    const bool confirmed = m_endOfStreamSent && m_providerFinalizationReceived;
    const bool finalizeSent = m_endOfStreamSent;
    const std::uint64_t connection = m_connectionId;
    const bool closeSent = co_await sendCloseStream();
    if (!alive)
        co_return confirmed;
    // The provider answers CloseStream with its last results and Metadata,
    // then closes: wait for that close (reconnection is off by now) rather
    // than cutting its last words off. Its close is the expected end here,
    // and the disconnect below reports it.
    if (closeSent && finalizeSent && !token.isCancelled()) {
        // While this is set, receiveMessages() tears the connection down without a disconnected
        // event, so the end is not reported twice.
        m_awaitingProviderClose = true;
        while (connection == m_connectionId && m_webSocket && clock.now() < deadline && !token.isCancelled()) {
            try {
                co_await sleepFor(kCloseWaitStep, token, clock);
            } catch (const CancelledError&) {
            }
            if (!alive)
                co_return confirmed;
        }
        m_awaitingProviderClose = false;
    }
    disconnect();
    co_return confirmed;
}

// Returns true at once, even with a zero timeout, when nothing is open or running. The loop
// handles are watched as well as the socket, because between two reconnection attempts there is no
// socket although the connection has not ended.
QCoro::Task<bool> WebSocketManager::waitUntilClosed(Clock::Duration timeout, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    const std::uint64_t connection = m_connectionId;
    Clock& clock = *m_clock;
    const Clock::Duration deadline = clock.now() + timeout;
    while (connection == m_connectionId && (m_webSocket || m_receiveTask || m_reconnectLoop)) {
        if (clock.now() >= deadline || token.isCancelled())
            co_return false;
        try {
            co_await sleepFor(kPollInterval, token, clock);
        } catch (const CancelledError&) {
            co_return false;
        }
        // A manager that has gone counts as closed, and its members must not be read again by the
        // loop condition.
        if (!alive)
            co_return true;
    }
    co_return true;
}

} // namespace vell
