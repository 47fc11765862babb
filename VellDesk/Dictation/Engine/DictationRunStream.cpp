// A dictation while it listens: the audio pumped to the provider, its events
// and the live transcript, a lost connection replaced, and the duration.

#include "Dictation/Engine/DictationManagerInternal.h"
#include "Realtime/WebSocketTransportError.h"

namespace vell {

using namespace dictationmanager;

// Carries a dictation from the microphone to a live transcript. pumpProviderAudio encodes the
// captured audio and appends it to the startup buffer, while runSessionEventLoop feeds provider
// events to handleSessionEvent, which updates the texts that liveTranscript joins. A lost
// connection reported by either side goes to providerLostWhileListening, which lets
// reconnectProvider open one replacement session and replay the kept audio, or gives up on the
// transcript while the capture goes on. These coroutines share the run's members, so after an
// await they check that the run is alive and, where it matters, that the generation is unchanged.
QString DictationRun::liveTranscript() const
{
    QStringList committed;
    for (const auto& text : m_committedTexts)
        committed << text;
    const QString joined = committed.join(QLatin1Char(' '));
    if (m_currentInterim.isEmpty())
        return joined;
    // Committed "one" and "two" with interim "three" give "one two three"; with nothing committed
    // the interim stands alone, without a leading space.
    return joined.isEmpty() ? m_currentInterim : joined + QLatin1Char(' ') + m_currentInterim;
}

namespace {

// The provider's socket broke or was closed by the peer, as opposed to a
// send the provider refused or the buffer's own refusal.
bool isLostConnection(const std::exception_ptr& error)
{
    // An exception_ptr can only be inspected by rethrowing it. Other kinds of transport error, and
    // other exception types, count as not lost and so take the failure path.
    try {
        std::rethrow_exception(error);
    } catch (const WebSocketTransportError& lost) {
        return lost.kind() == WebSocketTransportError::Kind::failed
            || lost.kind() == WebSocketTransportError::Kind::closed;
    } catch (...) {
        return false;
    }
}

} // namespace

// Runs from the moment the lease is held, before there is a provider: chunks go to the buffer,
// which keeps them until a session is attached. It takes the lease by value, so the pre-roll and
// the live stream last as long as the loop does.
QCoro::Task<void> DictationRun::pumpProviderAudio(std::shared_ptr<DictationStartupAudioBuffer> buffer,
    AudioEngineHost::Lease lease, std::shared_ptr<DictationInstrumentation::Session> session,
    AsyncStreamContinuation<bool> ended, CancellationToken token, std::uint64_t generation)
{
    // Lives for the whole coroutine, so every way out passes through its destructor. The other end
    // of this stream is the one leaseStartAudio stored in m_providerAudioEnded.
    EndSignal endSignal { ended };
    const auto alive = m_lifetime.alive();
    // One encoder serves the whole capture, since it carries converter state from one buffer to
    // the next and gives up the rest only at the flush. The rate matches the 16000 that
    // mintProviderSession insists on.
    RealtimePCMEncoder encoder(16000, 1);
    int sent = 0;
    const auto preRollCount = static_cast<int>(lease.preRoll.size());
    std::size_t preRollIndex = 0;
    while (true) {
        if (token.isCancelled())
            co_return;
        std::optional<QByteArray> bytes;
        bool last = false;
        // The pre-roll was heard before the live buffers, so it is used up first to keep the audio
        // in spoken order.
        if (preRollIndex < lease.preRoll.size()) {
            bytes = encoder.encode(lease.preRoll[preRollIndex++]);
        } else {
            auto pulled = co_await captured(lease.buffers.next());
            if (!alive || token.isCancelled())
                co_return;
            if (pulled.failed()) {
                // The microphone was lost while the lease was held.
                handleStartupAudioFailure(pulled.error(), generation);
                co_return;
            }
            std::optional<PCMBuffer> next = std::move(pulled).value();
            if (next) {
                bytes = encoder.encode(*next);
            } else {
                qCInfo(dictationlog::providerConsole()).noquote()
                    << QStringLiteral("[Dictation/Provider] lease stream ended provider=%1 sent=%2 preRollCount=%3")
                           .arg(QString::fromLatin1(kProvider))
                           .arg(sent)
                           .arg(preRollCount);
                // The converter holds its filter delay (~55 ms) back: the
                // capture has ended, so that tail goes out now, before the
                // stop finishes the provider session.
                bytes = encoder.flush();
                // Marks the final pass instead of returning here, so that the flushed tail still
                // goes through the append below.
                last = true;
            }
        }
        // The encoder may have nothing to give for a buffer; that is skipped, but an empty flush
        // ends the pump.
        if (!bytes || bytes->isEmpty()) {
            if (last)
                co_return;
            continue;
        }
        auto appended = co_await captured(buffer->append(std::move(*bytes)));
        if (!alive)
            co_return;
        // Only a loss while listening in the current generation is survivable here. The same error
        // in another state, such as connecting, falls through to the failure branch below and
        // cancels the dictation.
        if (appended.failed() && generation == m_generation && m_state == State::listening
            && isLostConnection(appended.error())) {
            // The provider's socket went while the key is held, seen here
            // before its close arrives: as that close, it ends the
            // connection, not the dictation; the chunk is kept with the rest
            // of the audio the provider has not confirmed.
            qCInfo(dictationlog::manager()).noquote() << "Provider connection lost while sending audio";
            providerLostWhileListening(generation);
            if (last)
                co_return;
            continue;
        }
        if (appended.failed()) {
            qCWarning(dictationlog::providerConsole()).noquote()
                << QStringLiteral("[Dictation/Provider] startup audio send failed provider=%1: %2")
                       .arg(QString::fromLatin1(kProvider),
                           UserFacingErrorFormatter::message(appended.error(), UserFacingErrorContext::generic));
            handleStartupAudioFailure(appended.error(), generation);
            co_return;
        }
        // Only a chunk that went straight to the provider is counted here. Chunks the buffer held
        // back are counted when connectProvider flushes them or reconnectProvider replays them.
        if (const auto* forwarded = std::get_if<DictationStartupAudioBuffer::Sent>(&appended.value())) {
            const auto before = m_audioSendCounter.add(1, forwarded->bytes);
            // add returns the totals from before this chunk, so zero means the first audio sent.
            // If connectProvider has already counted flushed chunks, it made this record itself
            // and none is made here.
            if (before.chunks == 0 && session)
                session->record(DictationInstrumentation::Event::audioFirstChunkSent,
                    { { QStringLiteral("provider"), QString::fromLatin1(kProvider) },
                        { QStringLiteral("bytes"), qint64(forwarded->bytes) },
                        { QStringLiteral("startupBuffered"), false } });
            ++sent;
            // Logs chunks 1, 2, 3, 20, 40 and so on, to keep the console readable.
            if (sent <= 3 || sent % 20 == 0)
                qCInfo(dictationlog::providerConsole()).noquote()
                    << QStringLiteral("[Dictation/Provider] sent #%1 %2 bytes provider=%3")
                           .arg(sent)
                           .arg(forwarded->bytes)
                           .arg(QString::fromLatin1(kProvider));
        }
        if (last)
            co_return;
    }
}

// Decides between one replacement connection and going on without a transcript. It leaves the
// state at listening in both cases.
void DictationRun::providerLostWhileListening(std::uint64_t generation)
{
    // The pump's failed send and the session's close event can both report the same loss; the
    // second report finds the reconnection under way and does nothing.
    if (generation != m_generation || m_providerReconnecting || m_providerConnectionLost || !m_startupBuffer)
        return;
    // beginStart clears the counter, so each dictation gets one reconnection: the first loss
    // raises it from 0 to 1, and the next one finds 1 and gives up.
    if (m_providerReconnects > 0) {
        // The second connection went too: the words heard are kept, and the
        // rest of the dictation has no transcript.
        giveUpProvider();
        return;
    }
    ++m_providerReconnects;
    // The flag is raised, the buffer detached and the readable end of the stream stored before
    // reconnectProvider is called, because that coroutine starts running at once and closes the
    // lost session.
    m_providerReconnecting = true;
    m_startupBuffer->detachProvider();
    auto [done, continuation] = makeStream<bool>();
    m_providerReconnected = std::move(done);
    reconnectProvider(generation, continuation);
}

void DictationRun::giveUpProvider()
{
    qCWarning(dictationlog::manager()).noquote()
        << "Provider connection lost again — the dictation goes on without a transcript";
    // From here on further losses are ignored by providerLostWhileListening. The committed texts
    // are not touched, so what was heard can still be inserted.
    m_providerConnectionLost = true;
    m_providerReconnecting = false;
    if (m_startupBuffer)
        m_startupBuffer->dropProvider();
}

// Replaces the lost session: it retires the old one, fetches a configuration, connects, then
// replays the kept audio. A failure at any of these steps gives up the transcript, not the
// dictation. The caller must already have detached the buffer and set m_providerReconnecting.
QCoro::Task<void> DictationRun::reconnectProvider(std::uint64_t generation, AsyncStreamContinuation<bool> done)
{
    EndSignal endSignal { done };
    const auto alive = m_lifetime.alive();
    // Processing is accepted as well as listening, since the key may be released while the new
    // connection is being made. The guard comes first, so no member is read once the run is gone.
    const auto current = [this, &alive, generation] {
        return alive && generation == m_generation && !m_dictationCancellationRequested
            && (m_state == State::listening || m_state == State::processing);
    };
    // The lost session says nothing more; what it committed stays ahead of
    // what the new one transcribes.
    if (m_sessionEventTask)
        m_sessionEventTask->cancel();
    m_earlierCommittedTexts = m_committedTexts;
    // The interim words belong to audio that was not confirmed and will be sent again, so keeping
    // them would show them twice.
    m_currentInterim.clear();
    m_interimTranscript = liveTranscript();
    Q_EMIT changed();
    // The member is emptied before the close, so nothing finds the lost session through it. The
    // close is not awaited and does not delay the new connection.
    if (auto lost = std::exchange(m_providerSession, nullptr))
        lost->close();
    // An own reference keeps this buffer through the awaits below, even if the member is reset or
    // replaced meanwhile.
    const auto buffer = m_startupBuffer;
    qCInfo(dictationlog::manager()).noquote()
        << QStringLiteral("Connecting to the provider again; %1 ms of audio not yet transcribed")
               .arg(buffer->keptBytes() / DictationStartupAudioBuffer::kBytesPerMillisecond);
    auto configOutcome = co_await captured(fetchSessionConfig(m_host.currentDictationLanguage()));
    if (!current())
        co_return;
    if (configOutcome.failed()) {
        giveUpProvider();
        co_return;
    }
    const QStringList keyTerms = m_stores.dictionary ? m_stores.dictionary->keyTerms() : QStringList();
    auto session = m_platform.makeProviderSession(std::move(configOutcome).value(), keyTerms);
    m_providerSession = session;
    // A fresh token replaces the cancelled one, and the loop starts before connect so that events
    // arriving during the connection are read.
    m_sessionEventTask.emplace();
    runSessionEventLoop(session->events(), m_sessionEventTask->token(), generation);
    auto connected = co_await captured(session->connect());
    if (!current())
        co_return;
    if (connected.failed()) {
        giveUpProvider();
        co_return;
    }
    auto replayed = co_await captured(buffer->reattachProvider(session));
    if (!current())
        co_return;
    if (replayed.failed()) {
        giveUpProvider();
        co_return;
    }
    // Lowered only after the replay has succeeded: until then handleSessionEvent does not confirm
    // committed segments against the buffer.
    m_providerReconnecting = false;
    // Replayed chunks are added on top of their first sending, so the counter measures what was
    // sent, not how long the speech was.
    m_audioSendCounter.add(replayed.value().chunks, replayed.value().bytes);
    qCInfo(dictationlog::manager()).noquote()
        << QStringLiteral("Provider connected again; %1 ms of audio sent again")
               .arg(replayed.value().bytes / DictationStartupAudioBuffer::kBytesPerMillisecond);
}

// Records the failure at once but leaves the cancellation to the event loop, because the caller is
// the pump itself, which should return before the run is torn down. A stale generation or an idle
// run is ignored.
void DictationRun::handleStartupAudioFailure(const std::exception_ptr& error, std::uint64_t generation)
{
    if (generation != m_generation || m_state == State::idle)
        return;
    const QString sentence = UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation);
    // This also drops m_instrumentation, so the queued cancel finds no session left to report to.
    recordFailure(error, { { QStringLiteral("stage"), QStringLiteral("startup_audio") } });
    QPointer<DictationRun> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, sentence] {
            if (self)
                self->cancel(true, sentence);
        },
        Qt::QueuedConnection);
}

// Handles one event at a time: the next is not read until the last has been dealt with, which
// keeps commits and closes in the order they came.
QCoro::Task<void> DictationRun::runSessionEventLoop(
    AsyncStream<TranscriptionEvent> events, CancellationToken token, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    while (true) {
        auto event = co_await events.next();
        // An empty event means the stream has ended. The cancelled token is what silences the old
        // loop after a reconnection, as the generation stays the same then.
        if (!event || !alive || token.isCancelled() || generation != m_generation)
            co_return;
        co_await handleSessionEvent(std::move(*event));
        // Handling an event can cancel the dictation, and the run may be gone afterwards.
        if (!alive)
            co_return;
    }
}

QCoro::Task<void> DictationRun::handleSessionEvent(TranscriptionEvent event)
{
    auto instrumentation = m_instrumentation;
    // Reports the first words once, whether they arrive as interim or committed. The flag is a
    // member, so a replacement session does not report them again.
    const auto firstToken = [this, &instrumentation](bool isFinal) {
        if (m_firstTokenReported)
            return;
        m_firstTokenReported = true;
        if (instrumentation)
            instrumentation->record(
                DictationInstrumentation::Event::firstTokenReceived, { { QStringLiteral("isFinal"), isFinal } });
    };
    using Kind = TranscriptionEvent::Kind;
    switch (event.kind) {
    case Kind::opened:
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::providerOpened);
        break;
    case Kind::interim:
        firstToken(false);
        // Each interim replaces the one before it instead of being added to it.
        m_currentInterim = event.text;
        m_interimTranscript = liveTranscript();
        Q_EMIT changed();
        break;
    case Kind::committed: {
        firstToken(true);
        const QString text = event.segment ? fromStd(event.segment->text) : QString();
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::committedTranscript,
                { { QStringLiteral("chars"), qint64(characterCount(text)) } });
        m_committedTexts.push_back(text);
        recordCommittedText();
        // Transcribed: that audio need not be sent again to a new session.
        if (event.segment && m_startupBuffer && !m_providerReconnecting)
            m_startupBuffer->confirm(event.segment->endMs);
        // The committed text takes the interim's place. If the interim "hello wor" stayed after
        // "hello world" was committed, the transcript would read "hello world hello wor".
        m_currentInterim.clear();
        m_interimTranscript = liveTranscript();
        Q_EMIT changed();
        break;
    }
    case Kind::voiceProfile:
        break;
    case Kind::providerWarning: {
        if (!event.warning)
            break;
        const ProviderError& warning = *event.warning;
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::providerWarning,
                { { QStringLiteral("fingerprint"), warning.fingerprint() } });
        // After the release, or while still connecting, a warning is only recorded and does not
        // end the dictation.
        if (m_state != State::listening)
            break;
        const QString message = providerErrorMessage(warning);
        // A hands-free dictation shows a survivable warning and goes on listening; other warnings,
        // and all warnings while a key is held, cancel it below.
        if (m_isHandsFree && survivableHandsFree(warning.kind())) {
            m_host.setError(message);
            qCInfo(dictationlog::manager()).noquote()
                << QStringLiteral("Hands-free: provider warning '%1' surfaced, session kept alive")
                       .arg(warning.fingerprint());
            CrashReporting::captureError(warning,
                QVariantMap { { QStringLiteral("context"), QStringLiteral("dictation.providerWarning.recovered") },
                    { QStringLiteral("fingerprint"), warning.fingerprint() },
                    { QStringLiteral("isHandsFree"), true } });
            break;
        }
        qCInfo(dictationlog::manager()).noquote()
            << "Cancelling dictation — provider warning fingerprint=" + warning.fingerprint();
        CrashReporting::captureError(warning,
            QVariantMap { { QStringLiteral("context"), QStringLiteral("dictation.providerWarning.fatal") },
                { QStringLiteral("fingerprint"), warning.fingerprint() },
                { QStringLiteral("isHandsFree"), m_isHandsFree }, { QStringLiteral("userFacing"), message } });
        co_await cancel(true, message);
        break;
    }
    case Kind::usage:
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::providerClosed,
                { { QStringLiteral("promptedSeconds"), event.promptedSeconds } });
        break;
    case Kind::closed: {
        const QString reason = closeReasonName(event.closeReason);
        if (instrumentation)
            instrumentation->record(
                DictationInstrumentation::Event::providerClosed, { { QStringLiteral("reason"), reason } });
        // A close this client asked for is expected and needs no reaction.
        if (event.closeReason.kind == ProviderCloseReason::Kind::clientRequested)
            break;
        // Once the release has moved the state on, a close no longer cancels anything; the
        // finishing steps go on with the texts they have.
        if (m_state != State::listening && m_state != State::connecting)
            break;
        // A connection that drops while the key is held ends the transcript,
        // not the dictation: the capture goes on until the release, which
        // returns the words heard before the drop.
        if (m_state == State::listening && event.closeReason.kind == ProviderCloseReason::Kind::networkLost) {
            qCInfo(dictationlog::manager()).noquote() << "Provider connection lost while listening";
            CrashReporting::captureError(DictationDomainError(QStringLiteral("is.dumari.velldesk.dictation"), 1002,
                                             QStringLiteral("Provider connection lost while listening")),
                QVariantMap { { QStringLiteral("context"), QStringLiteral("dictation.provider.lost") },
                    { QStringLiteral("isHandsFree"), m_isHandsFree } });
            providerLostWhileListening(m_generation);
            break;
        }
        // Reached by a close while connecting, for whatever reason, and by a close while listening
        // that was not a lost network. There is no reconnection for these: the dictation is
        // cancelled with this sentence.
        const QString lost = providerLostSentence();
        qCInfo(dictationlog::manager()).noquote()
            << QStringLiteral("Cancelling dictation — provider closed state=%1 reason=%2")
                   .arg(stateName(m_state), reason);
        CrashReporting::captureError(DictationDomainError(QStringLiteral("is.dumari.velldesk.dictation"), 1001,
                                         QStringLiteral("Provider closed unexpectedly: ") + reason),
            QVariantMap { { QStringLiteral("context"), QStringLiteral("dictation.provider.closed") },
                { QStringLiteral("state"), stateName(m_state) }, { QStringLiteral("reason"), reason },
                { QStringLiteral("isHandsFree"), m_isHandsFree } });
        co_await cancel(true, lost);
        break;
    }
    }
}

// Called once the provider is connected, so the time spent connecting is not counted. An earlier
// loop is cancelled first, since two loops would both add to the same duration.
void DictationRun::startDurationTimer()
{
    if (m_timerTask)
        m_timerTask->cancel();
    m_timerTask.emplace();
    durationLoop(m_timerTask->token());
}

// Adds one after each full second slept, so a dictation of 3.7 seconds counts 3. insertFinalText
// stores this number with the history entry.
QCoro::Task<void> DictationRun::durationLoop(CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = m_clock;
    while (!token.isCancelled()) {
        auto slept = co_await captured(sleepFor(std::chrono::seconds(1), token, clock));
        // A cancelled or failed sleep adds nothing, and the guard is tested before the duration is
        // touched because the run may have gone during the sleep.
        if (slept.failed() || token.isCancelled() || !alive)
            co_return;
        m_dictationDuration += 1;
        Q_EMIT changed();
    }
}

} // namespace vell
