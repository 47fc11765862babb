/*
 * Runs one dictation from connecting to the final transcript. start() connects the provider and
 * launches two pumps: one passes provider events to handleEvent(), the other sends the leased
 * audio. finish() commits and gathers the segments, or, while the connection is still coming up,
 * leaves the commit for start() to run; cancel() closes the provider instead. The phase decides
 * what each call may do. Since the object can be destroyed while a coroutine is suspended, the
 * coroutines that use members after a wait first check a lifetime handle taken at their beginning.
 */
#include "Realtime/DictationSession.h"

#include "Audio/PCM16.h"
#include "Foundation/Error.h"
#include "Realtime/RealtimeLog.h"

namespace vell {

DictationSession::DictationSession(
    std::shared_ptr<ProviderSession> provider, AudioEngineHost::Lease lease, AudioEngineHost* host, QObject* parent)
    : QObject(parent)
    , m_log(loggers::dictationSession())
    , m_id(Uuid::random())
    , m_provider(std::move(provider))
    , m_lease(std::move(lease))
    , m_host(host)
{
}

// Callers still parked in finish() are given an empty outcome here, as start() can no longer
// answer them.
DictationSession::~DictationSession()
{
    stopPumps();
    m_finishing.cancel();
    settleDeferred(emptyOutcome());
}

QString DictationSession::tag() const
{
    return QString::fromStdString(m_id.toString());
}

DictationSession::Outcome DictationSession::emptyOutcome() const
{
    return Outcome { {}, QString(), m_detectedLanguage };
}

void DictationSession::settleDeferred(const Outcome& outcome)
{
    // The list is emptied before anyone is answered, so no waiter is answered twice and a caller
    // that parks meanwhile doesn't disturb the loop.
    for (auto& waiter : std::exchange(m_deferredWaiters, {}))
        waiter.yield(outcome);
}

QCoro::Task<void> DictationSession::start()
{
    const auto alive = m_lifetime.alive();
    if (m_phase.kind != PhaseKind::idle)
        co_return;
    m_phase = { PhaseKind::arming, {} };
    // The local copy keeps the provider alive through the wait even if this session is destroyed.
    const auto provider = m_provider;
    // The exception is held back until the lifetime and cancel checks below have had their say.
    std::exception_ptr failure;
    try {
        co_await provider->connect();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    // A cancel() while connecting wins: no pump starts, and the connection
    // it cut short is no failure of the caller's.
    if (m_phase.kind == PhaseKind::cancelled) {
        m_deferredCommit = false;
        settleDeferred(emptyOutcome());
        co_return;
    }
    if (failure) {
        QString description;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            description = describeException(error);
        } catch (...) {
        }
        // The caller of start() gets the exception, while those parked in finish() get an empty
        // outcome.
        m_phase = { PhaseKind::failed, QStringLiteral("provider.open: ") + description };
        m_deferredCommit = false;
        settleDeferred(emptyOutcome());
        std::rethrow_exception(failure);
    }
    m_phase = { PhaseKind::ready, {} };
    qCInfo(m_log, "[Session %s] ready", qPrintable(tag()));
    // Events are being read before the first audio goes out.
    startEventPump();
    startAudioPump();
    m_phase = { PhaseKind::listening, {} };
    if (m_deferredCommit) {
        m_deferredCommit = false;
        // A finish() that arrived during the connect is carried out now, and its outcome goes to
        // everyone parked.
        const Outcome outcome = co_await commitSteps(m_deferredTimeout);
        if (!alive)
            co_return;
        settleDeferred(outcome);
    }
}

QCoro::Task<DictationSession::Outcome> DictationSession::finish(Clock::Duration timeout)
{
    switch (m_phase.kind) {
    case PhaseKind::arming:
    case PhaseKind::ready: {
        // The commit runs as soon as the connection is up; this caller gets its outcome.
        m_deferredCommit = true;
        // Several early calls share one commit; the timeout of the last one applies.
        m_deferredTimeout = timeout;
        auto [stream, input] = makeStream<Outcome>();
        m_deferredWaiters.push_back(input);
        auto outcome = co_await stream.next();
        co_return outcome ? std::move(*outcome) : Outcome {};
    }
    case PhaseKind::listening:
        co_return co_await commitSteps(timeout);
    default:
        // Covers idle and the ended phases, and also finalizing: a second finish() during a
        // running commit gets an empty outcome at once rather than waiting for the first.
        co_return emptyOutcome();
    }
}

// The event pump keeps running during both provider waits, so segments committed late still reach
// m_accumulatedSegments. The pumps are stopped and the lease released only once the segments are
// chosen.
QCoro::Task<DictationSession::Outcome> DictationSession::commitSteps(Clock::Duration timeout)
{
    const auto alive = m_lifetime.alive();
    m_phase = { PhaseKind::finalizing, {} };
    const auto provider = m_provider;
    try {
        co_await provider->commit();
    } catch (...) {
        // The provider's finish is still awaited.
    }
    if (!alive)
        co_return Outcome {};
    std::optional<std::vector<LiveTranscriptSegment>> returned;
    try {
        returned = co_await provider->finish(timeout, m_finishing.token());
    } catch (...) {
    }
    if (!alive)
        co_return Outcome {};
    // The provider's list wins when it is at least as long as the one collected from events: 3
    // against 3 takes the provider's, 2 against 3 the collected one. A failed finish leaves only
    // the collected one.
    std::vector<LiveTranscriptSegment> segments
        = returned && returned->size() >= m_accumulatedSegments.size() ? std::move(*returned) : m_accumulatedSegments;
    QStringList texts;
    for (const auto& segment : segments) {
        // Empty segments would leave double spaces in the joined text; they stay in the returned
        // list.
        if (!segment.text.empty())
            texts.push_back(QString::fromStdString(segment.text));
    }
    stopPumps();
    co_await releaseLease();
    if (!alive)
        co_return Outcome {};
    // A cancel() or a server error during the waits has already set the phase, which must not be
    // overwritten with done.
    if (m_phase.kind == PhaseKind::finalizing)
        m_phase = { PhaseKind::done, {} };
    co_return Outcome { std::move(segments), texts.join(QLatin1Char(' ')), m_detectedLanguage };
}

QCoro::Task<void> DictationSession::cancel()
{
    const auto alive = m_lifetime.alive();
    switch (m_phase.kind) {
    case PhaseKind::idle:
    case PhaseKind::arming:
    case PhaseKind::ready:
    case PhaseKind::listening:
    case PhaseKind::finalizing:
        break;
    default:
        co_return;
    }
    // Set before the first wait, so that a start() or commitSteps() resuming meanwhile finds the
    // session cancelled.
    m_phase = { PhaseKind::cancelled, {} };
    m_finishing.cancel();
    const auto provider = m_provider;
    co_await provider->close();
    if (!alive)
        co_return;
    stopPumps();
    co_await releaseLease();
}

QCoro::Task<void> DictationSession::releaseLease()
{
    if (m_leaseReleased)
        co_return;
    // Marked before the wait, because cancel() and commitSteps() can overlap and the second must
    // not release again.
    m_leaseReleased = true;
    if (m_host) {
        const Uuid leaseId = m_lease.id;
        co_await m_host->releaseLease(leaseId);
    }
}

void DictationSession::stopPumps()
{
    // Each pump holds its own token and ends at its next check; nothing here waits for that.
    if (m_eventTask)
        m_eventTask->cancel();
    m_eventTask.reset();
    if (m_audioTask)
        m_audioTask->cancel();
    m_audioTask.reset();
}

void DictationSession::startEventPump()
{
    m_eventTask.emplace();
    eventPump(m_provider->events(), m_eventTask->token());
}

void DictationSession::startAudioPump()
{
    m_audioTask.emplace();
    // The buffers move into the coroutine, so a lease can feed only one pump. The lease's id stays
    // behind for releaseLease().
    audioPump(std::move(m_lease.preRoll), std::move(m_lease.buffers), m_audioTask->token());
}

QCoro::Task<void> DictationSession::eventPump(AsyncStream<TranscriptionEvent> events, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    while (auto event = co_await events.next()) {
        // Checked after the wait, so an event that arrives after cancellation is dropped
        // unhandled.
        if (!alive || token.isCancelled())
            co_return;
        handleEvent(*event);
    }
}

void DictationSession::handleEvent(const TranscriptionEvent& event)
{
    switch (event.kind) {
    case TranscriptionEvent::Kind::interim:
        // Interim events contribute only the language; one without a language keeps the last one
        // known.
        if (event.language)
            m_detectedLanguage = event.language;
        break;
    case TranscriptionEvent::Kind::committed:
        if (event.segment)
            m_accumulatedSegments.push_back(*event.segment);
        break;
    case TranscriptionEvent::Kind::providerWarning:
        qCCritical(m_log, "[Session %s] provider warning fingerprint=%s", qPrintable(tag()),
            qPrintable(event.warning ? event.warning->fingerprint() : QString()));
        break;
    case TranscriptionEvent::Kind::closed:
        // Only a server error fails the session and stops the audio; other close reasons leave the
        // phase alone.
        if (event.closeReason.kind == ProviderCloseReason::Kind::serverError) {
            m_phase = { PhaseKind::failed, QStringLiteral("provider.closed.serverError") };
            if (m_audioTask)
                m_audioTask->cancel();
            m_audioTask.reset();
        }
        break;
    default:
        break;
    }
}

QCoro::Task<void> DictationSession::audioPump(
    std::vector<PCMBuffer> preRoll, AudioBufferStream live, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    const auto provider = m_provider;
    const QString session = tag();
    const QLoggingCategory& log = m_log;
    // Sends one buffer; a failed send is logged and the pump goes on.
    auto send = [&](const PCMBuffer& buffer) -> QCoro::Task<void> {
        const auto bytes = pcm16Data(buffer);
        if (!bytes || bytes->isEmpty())
            co_return;
        try {
            co_await provider->sendAudio(*bytes);
        } catch (...) {
            qCCritical(log, "[Session %s] audio send failed", qPrintable(session));
        }
    };
    // Audio recorded before the connection was up goes first. Each send is awaited before the
    // next, which keeps the buffers in order.
    for (const PCMBuffer& buffer : preRoll) {
        if (!alive || token.isCancelled())
            co_return;
        co_await send(buffer);
    }
    while (true) {
        if (!alive || token.isCancelled())
            co_return;
        auto buffer = co_await live.next();
        // An empty value means that the live stream has ended.
        if (!buffer || !alive || token.isCancelled())
            co_return;
        co_await send(*buffer);
    }
}

} // namespace vell
