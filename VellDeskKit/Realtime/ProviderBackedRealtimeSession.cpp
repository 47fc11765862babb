/*
 * Runs one transcription over a WebSocket. connect() opens the socket and starts the receive and
 * keep-alive loops, sendAudio() sends audio in chunks, and incoming results become events and
 * collected segments. finish() commits, then polls the marker and the last-event time that the
 * receive loop updates, and closes once either shows that the provider is done. Coroutines that go
 * on using members after an await first check that the session is still alive, because it may be
 * destroyed while they are suspended.
 */
#include "Realtime/ProviderBackedRealtimeSession.h"

#include "Foundation/APIError.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/WebSocketConnectionError.h"
#include "Realtime/BearerToken.h"
#include "Realtime/DeepgramAudioChunks.h"
#include "Realtime/DeepgramMessage.h"
#include "Realtime/HandshakeError.h"
#include "Realtime/RealtimeLog.h"
#include "Realtime/SimplifiedText.h"
#include "Realtime/WebSocketHandshakeCoordinator.h"

#include <algorithm>

namespace vell {

namespace {

constexpr Clock::Duration kDrainPoll = std::chrono::milliseconds(50);
// The shortest drain once the provider has confirmed or gone quiet. Only cancellation or the
// caller's timeout ends it sooner.
constexpr Clock::Duration kConfirmedFloor = std::chrono::milliseconds(650);
constexpr Clock::Duration kQuietTime = std::chrono::milliseconds(900);
// Applies only when no transcript activity was recorded at all, before or during the drain.
constexpr Clock::Duration kNothingHeard = std::chrono::milliseconds(2500);

} // namespace

ProviderBackedRealtimeSession::ProviderBackedRealtimeSession(RealtimeTranscriptionSessionConfig config,
    const QStringList& keyTerms, const RealtimeEnvironment& environment, QObject* parent)
    : QObject(parent)
    , m_log(loggers::providerRealtime())
    , m_config(std::move(config))
    , m_languageText(QString::fromStdString(m_config.language))
    , m_clock(&environment.clockOrSystem())
    , m_transports(environment.transportsOrDefault())
    , m_handshakeCoordinator(new WebSocketHandshakeCoordinator(this))
{
    // Made here rather than in events(), so that the continuation works before anyone takes the
    // stream. The buffer is bounded, but finish() returns m_collectedSegments and so doesn't
    // depend on what the stream holds.
    auto [stream, continuation] = makeStream<TranscriptionEvent>(BufferingPolicy::bufferingNewest(eventBufferSize));
    m_events.emplace(std::move(stream));
    m_eventContinuation = continuation;
    if (!keyTerms.isEmpty())
        qCInfo(m_log, "[Deepgram] key terms require a server-minted URL; ignored count=%ld", long(keyTerms.size()));
}

ProviderBackedRealtimeSession::~ProviderBackedRealtimeSession()
{
    stopTasks();
    if (m_webSocket)
        m_webSocket->cancel(1001);
    m_eventContinuation.finish();
}

// The stream is handed out once, and later calls get a default-constructed one. The reset is
// needed because a moved-from optional still counts as holding a value.
AsyncStream<TranscriptionEvent> ProviderBackedRealtimeSession::events()
{
    if (!m_events)
        return {};
    auto stream = std::move(*m_events);
    m_events.reset();
    return stream;
}

void ProviderBackedRealtimeSession::yieldEvent(TranscriptionEvent event)
{
    m_eventContinuation.yield(std::move(event));
}

void ProviderBackedRealtimeSession::finishEvents()
{
    m_eventContinuation.finish();
}

// The first failing check decides the error, so a wrong provider is reported even when the URL and
// token are missing too.
void ProviderBackedRealtimeSession::validateConfig(const RealtimeTranscriptionSessionConfig& config)
{
    if (config.provider != "deepgram")
        throw ProviderError::unsupportedModel(QString::fromStdString(config.provider));
    if (!config.websocketURL || QString::fromStdString(*config.websocketURL).trimmed().isEmpty())
        throw ProviderError::transcriberInternal(
            QStringLiteral("Deepgram realtime session is missing server-minted websocket URL"));
    if (!isUsableBearerToken(config.token))
        throw ProviderError::transcriberInternal(
            QStringLiteral("Deepgram realtime session is missing server-minted token"));
    // A missing scheme compares unequal as well and is reported as "nil". The comparison is
    // case-sensitive.
    if (config.authScheme != std::optional<std::string>("bearer")) {
        throw ProviderError::transcriberInternal(
            QStringLiteral("Deepgram realtime session has unsupported auth scheme: ")
            + (config.authScheme ? QString::fromStdString(*config.authScheme) : QStringLiteral("nil")));
    }
}

// Returns at once when a socket is already set, which includes one whose handshake is still
// pending. A failed handshake clears the socket again.
QCoro::Task<void> ProviderBackedRealtimeSession::connect()
{
    const auto alive = m_lifetime.alive();
    if (m_webSocket)
        co_return;
    validateConfig(m_config);
    const QUrl url(QString::fromStdString(*m_config.websocketURL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw WebSocketConnectionError::invalidURL();
    const QByteArray authorization = QByteArray("Bearer ") + QByteArray::fromStdString(m_config.token);

    auto socket = m_transports();
    // Observed before open(), so the coordinator is in place for whatever the opening reports.
    // m_webSocket is set before the wait so that close() can reach the socket.
    m_handshakeCoordinator->observe(socket.get());
    m_webSocket = socket;
    socket->open(url, authorization, requestTimeout, *m_clock);

    // The handshake races a deadline; whichever ends first ends the wait.
    auto timedOut = std::make_shared<bool>(false);
    auto* coordinator = m_handshakeCoordinator;
    // The coordinator is a child of the session, so its raw pointer may be used only after the
    // alive check. The flag is set before the wait is cancelled because the resumed code reads it
    // to tell a timeout from another failure. At 10 s this deadline comes before the socket's own
    // 30 s request timeout.
    const Clock::TimerId deadline = m_clock->scheduleAfter(handshakeTimeout, [alive, timedOut, coordinator, socket] {
        if (!alive)
            return;
        *timedOut = true;
        coordinator->cancelWaiting(socket.get());
    });
    std::exception_ptr failure;
    try {
        co_await m_handshakeCoordinator->waitForOpen(socket.get());
    } catch (...) {
        failure = *timedOut ? std::make_exception_ptr(HandshakeError::timedOut()) : std::current_exception();
    }
    if (!alive)
        co_return;
    m_clock->cancel(deadline);
    m_handshakeCoordinator->cancelWaiting(socket.get());
    // close() or finish() may have run during the handshake. An opening that succeeded anyway is
    // then treated as a failure, so no loop starts and no opened event is sent.
    if (!failure && m_isClosing)
        failure = std::make_exception_ptr(HandshakeError::completedBeforeOpen());
    if (failure) {
        socket->cancel(1001);
        if (m_webSocket == socket)
            m_webSocket.reset();
        std::rethrow_exception(failure);
    }

    // The loop isn't awaited. A QCoro task keeps running after its handle is dropped, and the
    // token is what stops it.
    m_receiveTask.emplace();
    receiveLoop(socket, m_receiveTask->token());
    startKeepAlive(m_config.keepAliveIntervalSeconds);
    yieldEvent(TranscriptionEvent::opened(QStringLiteral("deepgram")));
}

QCoro::Task<void> ProviderBackedRealtimeSession::receiveLoop(
    std::shared_ptr<WebSocketTransport> socket, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    while (true) {
        WebSocketFrame frame;
        std::exception_ptr failure;
        try {
            frame = co_await socket->receive();
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the failure, so an error caused by the session closing its own socket
        // isn't reported as a lost network.
        if (!alive || token.isCancelled())
            co_return;
        if (failure) {
            handleSocketError(failure);
            co_return;
        }
        handleMessageData(frame.data);
    }
}

// The closed event has to go out before the stream is finished.
void ProviderBackedRealtimeSession::handleSocketError(const std::exception_ptr& error)
{
    qCCritical(m_log, "[%s] WebSocket error: %s", m_config.provider.c_str(), qPrintable(describeExceptionPtr(error)));
    yieldEvent(TranscriptionEvent::closed(ProviderCloseReason::networkLost()));
    finishEvents();
}

void ProviderBackedRealtimeSession::handleMessageData(const QByteArray& utf8)
{
    // Interim events carry no speaker.
    const auto message = DeepgramMessage::parse(utf8, DeepgramMessage::Speakers::finalResultsOnly);
    if (!message)
        return;
    switch (message->type) {
    case DeepgramMessage::Type::results:
        handleResults(*message);
        break;
    case DeepgramMessage::Type::utteranceEnd:
        m_lastTranscriptEventAt = m_clock->now();
        break;
    case DeepgramMessage::Type::metadata:
        // Metadata confirms the end only after commit(). Before that it just counts as activity
        // and restarts the quiet time.
        m_lastTranscriptEventAt = m_clock->now();
        if (m_didSendEndTurn)
            m_finalizationMarkerReceived = true;
        break;
    case DeepgramMessage::Type::error:
        // Provider errors are passed on as warnings, and the receive loop carries on.
        if (message->providerError)
            yieldEvent(TranscriptionEvent::providerWarning(*message->providerError));
        break;
    case DeepgramMessage::Type::other:
        break;
    }
}

void ProviderBackedRealtimeSession::handleResults(const DeepgramMessage& message)
{
    if (!message.result)
        return;
    const DeepgramMessage::Result& result = *message.result;
    // After commit() any final result counts as the confirmation, even without the provider's own
    // finalize flag.
    const bool marker = result.fromFinalize || (result.isFinal && m_didSendEndTurn);
    // Handled before the empty-text check because the answer to a finalize may have no text. Such
    // a message still ends the drain, while an empty result that is no marker changes nothing.
    if (marker) {
        m_lastTranscriptEventAt = m_clock->now();
        m_finalizationMarkerReceived = true;
    }
    if (result.text.isEmpty())
        return;
    if (!marker)
        m_lastTranscriptEventAt = m_clock->now();
    // Most messages are results: their events are built where the stream
    // keeps them.
    if (!result.isFinal) {
        m_eventContinuation.yieldBuilt([&](std::optional<TranscriptionEvent>& slot) {
            TranscriptionEvent& event = slot.emplace();
            event.kind = TranscriptionEvent::Kind::interim;
            event.text = result.text;
            event.language = m_languageText;
        });
        return;
    }
    // A repeat of the last committed text, up to whitespace, is dropped.
    if (!m_collectedSegments.empty() && equalWhenSimplified(m_lastCommittedText, result.text))
        return;
    // Collected before the event is yielded, so the segment is part of finish()'s result however
    // the stream is read. The reference holds only until the vector grows again.
    LiveTranscriptSegment& segment = m_collectedSegments.emplace_back();
    segment.text = result.text.toStdString();
    if (result.speaker)
        segment.speaker = result.speaker->toStdString();
    segment.isFinal = true;
    segment.startMs = result.startMs;
    segment.endMs = result.endMs;
    segment.confidence = result.confidence;
    m_lastCommittedText = result.text;
    m_eventContinuation.yieldBuilt([&](std::optional<TranscriptionEvent>& slot) {
        TranscriptionEvent& event = slot.emplace();
        event.kind = TranscriptionEvent::Kind::committed;
        event.segment = segment;
    });
}

// Replaces any loop already running. No interval, or one below 1 second, means no keep-alive.
void ProviderBackedRealtimeSession::startKeepAlive(std::optional<std::int64_t> intervalSeconds)
{
    if (m_keepAliveTask)
        m_keepAliveTask->cancel();
    m_keepAliveTask.reset();
    if (!intervalSeconds || *intervalSeconds < 1)
        return;
    m_keepAliveTask.emplace();
    // Capped at one day: 100000 becomes 86400.
    keepAliveLoop(std::min<std::int64_t>(*intervalSeconds, 86400), m_keepAliveTask->token());
}

QCoro::Task<void> ProviderBackedRealtimeSession::keepAliveLoop(std::int64_t seconds, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = *m_clock;
    // Sleeps first, so the first message goes out one full interval after connecting.
    while (true) {
        try {
            co_await sleepFor(std::chrono::seconds(seconds), token, clock);
        } catch (const CancelledError&) {
            co_return;
        }
        if (!alive || token.isCancelled())
            co_return;
        if (!m_webSocket)
            continue;
        const auto socket = m_webSocket;
        try {
            // A failed send is ignored here, since receiveLoop() is what reports a lost
            // connection.
            co_await socket->sendText(QByteArray(deepgram::kKeepAlive));
        } catch (...) {
        }
        if (!alive)
            co_return;
    }
}

// Callers must have checked m_webSocket, as it is used here without a test. The local copy keeps
// the socket alive across the awaits.
QCoro::Task<void> ProviderBackedRealtimeSession::sendChunks(std::vector<QByteArray> chunks)
{
    const auto alive = m_lifetime.alive();
    const auto socket = m_webSocket;
    for (const QByteArray& chunk : chunks) {
        if (chunk.isEmpty())
            continue;
        co_await socket->sendBinary(chunk);
        if (!alive)
            co_return;
        // Set only after a send has succeeded. commit() relies on it to know whether there is
        // anything to finalize.
        m_hasSentAudioSinceLastFinalize = true;
    }
}

QCoro::Task<void> ProviderBackedRealtimeSession::sendAudio(QByteArray audio)
{
    if (!m_webSocket)
        throw ProviderError::transcriberInternal(QStringLiteral("Deepgram realtime socket is not open"));
    auto chunks = deepgramAudioChunks(m_pendingAudio, audio, false, m_config.sampleRate, m_config.channels);
    co_await sendChunks(std::move(chunks));
}

// Passes true where sendAudio() passes false, with no new audio, to send what is still held in
// m_pendingAudio.
QCoro::Task<void> ProviderBackedRealtimeSession::flushPendingAudio()
{
    if (m_pendingAudio.isEmpty() || !m_webSocket)
        co_return;
    auto chunks = deepgramAudioChunks(m_pendingAudio, {}, true, m_config.sampleRate, m_config.channels);
    co_await sendChunks(std::move(chunks));
}

QCoro::Task<void> ProviderBackedRealtimeSession::commit()
{
    const auto alive = m_lifetime.alive();
    if (m_didSendEndTurn || !m_webSocket)
        co_return;
    // Set before the first await, so a second commit() during the flush returns at once, and final
    // results arriving from here on count as the marker.
    m_didSendEndTurn = true;
    co_await flushPendingAudio();
    if (!alive)
        co_return;
    // Without sent audio no Finalize goes out, so the marker is set here and the drain doesn't
    // wait for an answer.
    if (!m_hasSentAudioSinceLastFinalize) {
        m_finalizationMarkerReceived = true;
        co_return;
    }
    if (!m_webSocket)
        co_return;
    const auto socket = m_webSocket;
    co_await socket->sendText(QByteArray(deepgram::kFinalize));
}

// The first call does the work. A later call, or one after close(), returns the segments collected
// so far without waiting.
QCoro::Task<std::vector<LiveTranscriptSegment>> ProviderBackedRealtimeSession::finish(
    Clock::Duration timeout, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    if (m_isClosing)
        co_return std::vector<LiveTranscriptSegment>(m_collectedSegments);
    m_isClosing = true;
    if (!m_webSocket) {
        finishEvents();
        co_return std::vector<LiveTranscriptSegment>(m_collectedSegments);
    }
    try {
        co_await commit();
    } catch (...) {
        // The drain and the close still run.
    }
    if (!alive)
        co_return {};

    Clock& clock = *m_clock;
    // Taken after the commit, so the time spent sending doesn't use up the timeout.
    const Clock::Duration start = clock.now();
    const Clock::Duration deadline = start + timeout;
    while (!token.isCancelled()) {
        const Clock::Duration now = clock.now();
        if (now >= deadline)
            break;
        // A marker seen 200 ms into the drain ends it at the first poll at or after 650 ms, but a
        // timeout of 400 ms would end it before that.
        if (m_finalizationMarkerReceived && now >= start + kConfirmedFloor)
            break;
        // With a last event 100 ms into the drain, the 900 ms of quiet are over at 1000 ms. If
        // that event came 2 s before the drain, the 650 ms floor decides. With no event at all,
        // the wait is 2500 ms.
        if (!m_lastTranscriptEventAt) {
            if (now >= start + kNothingHeard)
                break;
        } else if (now >= start + kConfirmedFloor && now - *m_lastTranscriptEventAt >= kQuietTime) {
            break;
        }
        // Suspending here lets receiveLoop() run and update the marker and the event time that the
        // next round reads.
        try {
            co_await sleepFor(kDrainPoll, token, clock);
        } catch (const CancelledError&) {
            // Cancelled: stop draining and close at once.
        }
        if (!alive)
            co_return {};
    }

    if (m_webSocket) {
        const auto socket = m_webSocket;
        try {
            co_await socket->sendText(QByteArray(deepgram::kCloseStream));
        } catch (...) {
        }
        if (!alive)
            co_return {};
    }
    // The tokens are cancelled before the socket, so the receive loop sees its own cancellation
    // first and stays silent. Code 1000 is a normal WebSocket closure, while the abrupt paths use
    // 1001, going away.
    stopTasks();
    if (m_webSocket)
        m_webSocket->cancel(1000);
    yieldEvent(TranscriptionEvent::closed(ProviderCloseReason::clientRequested()));
    finishEvents();
    co_return std::vector<LiveTranscriptSegment>(m_collectedSegments);
}

// May be called repeatedly. The tokens are cancelled before the sources are dropped, because the
// loops hold only tokens.
void ProviderBackedRealtimeSession::stopTasks()
{
    if (m_keepAliveTask)
        m_keepAliveTask->cancel();
    m_keepAliveTask.reset();
    if (m_receiveTask)
        m_receiveTask->cancel();
    m_receiveTask.reset();
}

// Ends the session without commit or drain and drops unsent audio. It does nothing while finish()
// is running, whose drain is cut short through its token instead.
QCoro::Task<void> ProviderBackedRealtimeSession::close()
{
    if (m_isClosing)
        co_return;
    m_isClosing = true;
    m_pendingAudio.clear();
    m_hasSentAudioSinceLastFinalize = false;
    stopTasks();
    if (m_webSocket) {
        m_webSocket->cancel(1001);
        // A connect waiting for its handshake stops waiting.
        m_handshakeCoordinator->cancelWaiting(m_webSocket.get());
    }
    yieldEvent(TranscriptionEvent::closed(ProviderCloseReason::clientRequested()));
    finishEvents();
}

} // namespace vell
