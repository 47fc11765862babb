/*
 * Follows dictation sessions from start to outcome, turning events into log lines and crash-report
 * breadcrumbs, and outcomes into counters and alerts. startSession counts a start and returns a
 * Session whose record calls take their name, category and level from the static lookups here.
 * fail, cancel and complete meet in finish, where the first to arrive fixes the outcome and passes
 * it to the owner's recordOutcome. Session state and the owner's counters have a mutex each; the
 * code releases one before it takes the other and before it calls CrashReporting, so neither is
 * held across a report.
 */
#include "Foundation/DictationInstrumentation.h"

#include "Foundation/Reporting/CrashReporting.h"

#include <QLoggingCategory>
#include <array>
#include <utility>

namespace vell {

namespace {

// qCInfo calls this function to get the category; the function-local static is built on first use,
// so logging does not depend on the order in which statics are initialised.
const QLoggingCategory& signpostLog()
{
    static const QLoggingCategory category("is.dumari.velldesk.dictation");
    return category;
}

using Event = DictationInstrumentation::Event;

// One table serves both rawName and eventNamed, so a name written by one is read back by the
// other. An Event without a row gives a null QString. The size is spelled out, so a new row must
// raise the 24 as well.
constexpr std::array<std::pair<Event, const char*>, 24> kEvents { {
    { Event::armingStarted, "arming.start" },
    { Event::audioLeaseAcquired, "audio.lease.acquired" },
    { Event::audioLeaseReleased, "audio.lease.released" },
    { Event::audioFirstChunkSent, "audio.first_chunk_sent" },
    { Event::audioContinuationDropped, "audio.continuation.dropped" },
    { Event::tokenMinted, "token.minted" },
    { Event::tokenPrefetchHit, "token.prefetch.hit" },
    { Event::tokenPrefetchMiss, "token.prefetch.miss" },
    { Event::providerConnecting, "provider.connecting" },
    { Event::providerOpened, "provider.opened" },
    { Event::providerWarning, "provider.warning" },
    { Event::providerClosed, "provider.closed" },
    { Event::firstTokenReceived, "transcript.first_token" },
    { Event::interimTranscript, "transcript.interim" },
    { Event::committedTranscript, "transcript.committed" },
    { Event::finalizingStarted, "finalizing.start" },
    { Event::transcriptFinalized, "transcript.finalized" },
    { Event::cleanupRequested, "cleanup.requested" },
    { Event::cleanupCompleted, "cleanup.completed" },
    { Event::cleanupSkipped, "cleanup.skipped" },
    { Event::insertionStarted, "insertion.start" },
    { Event::insertionCompleted, "insertion.completed" },
    { Event::sessionCompleted, "session.completed" },
    { Event::sessionCancelled, "session.cancelled" },
} };

// Trims from the front, where the oldest entries are, since recordOutcome appends at the back.
// With 51 entries and a limit of 50 one is erased; up to 50 the list is left alone, which also
// keeps the unsigned subtraction from wrapping.
void keepNewest(std::vector<std::int64_t>& list)
{
    if (list.size() > DictationInstrumentation::kLatencyHistory)
        list.erase(list.begin(),
            list.begin() + static_cast<std::ptrdiff_t>(list.size() - DictationInstrumentation::kLatencyHistory));
}

} // namespace

QString DictationInstrumentationError::localizedDescription() const
{
    // Without a default label a compiler can warn about a Kind that has no text; the return after
    // the switch covers values outside the enumerators.
    switch (m_kind) {
    case Kind::unknown:
        return QStringLiteral("Dictation failed: ") + m_message;
    case Kind::microphoneDenied:
        return QStringLiteral("Microphone permission denied");
    case Kind::notAuthenticated:
        return QStringLiteral("Not authenticated");
    }
    return {};
}

QString DictationInstrumentation::rawName(Event event)
{
    for (const auto& [value, name] : kEvents)
        if (value == event)
            return QString::fromLatin1(name);
    return {};
}

// The match is exact and case-sensitive: "token.minted" gives tokenMinted, "Token.Minted" gives
// nullopt.
std::optional<DictationInstrumentation::Event> DictationInstrumentation::eventNamed(const QString& rawName)
{
    for (const auto& [value, name] : kEvents)
        if (rawName == QLatin1String(name))
            return value;
    return std::nullopt;
}

QString DictationInstrumentation::category(Event event)
{
    switch (event) {
    case Event::audioLeaseAcquired:
    case Event::audioLeaseReleased:
    case Event::audioContinuationDropped:
        return QStringLiteral("dictation.audio");
    case Event::tokenMinted:
    case Event::tokenPrefetchHit:
    case Event::tokenPrefetchMiss:
        return QStringLiteral("dictation.token");
    case Event::providerConnecting:
    case Event::providerOpened:
    case Event::providerWarning:
    case Event::providerClosed:
    case Event::firstTokenReceived:
    case Event::interimTranscript:
    case Event::committedTranscript:
        return QStringLiteral("dictation.provider");
    case Event::cleanupRequested:
    case Event::cleanupCompleted:
    case Event::cleanupSkipped:
        return QStringLiteral("dictation.cleanup");
    // Arming, finalizing, insertion and session events land here, transcriptFinalized too, and so
    // does a new Event until it is given a case above.
    default:
        return QStringLiteral("dictation.session");
    }
}

bool DictationInstrumentation::isWarning(Event event)
{
    return event == Event::audioContinuationDropped || event == Event::tokenPrefetchMiss
        || event == Event::providerWarning || event == Event::sessionCancelled;
}

QString DictationInstrumentation::outcomeName(SessionOutcome outcome)
{
    switch (outcome) {
    case SessionOutcome::succeeded:
        return QStringLiteral("succeeded");
    case SessionOutcome::failed:
        return QStringLiteral("failed");
    case SessionOutcome::cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

DictationInstrumentation::DictationInstrumentation(Clock& clock)
    : m_clock(clock)
{
}

DictationInstrumentation& DictationInstrumentation::shared()
{
    static DictationInstrumentation instance;
    return instance;
}

std::shared_ptr<DictationInstrumentation::Session> DictationInstrumentation::startSession()
{
    // The number is copied out under the lock so that the event below carries this session's own
    // count even when two sessions start together.
    std::int64_t started = 0;
    {
        std::lock_guard lock(m_lock);
        started = ++m_counters.sessionsStarted;
    }
    // The constructor is private, which rules out make_shared; this class may call it as a friend.
    std::shared_ptr<Session> session(new Session(*this, m_clock));
    qCInfo(signpostLog).noquote() << "DictationSession begin" << session->idText();
    session->record(Event::armingStarted, { { QStringLiteral("sessionsStartedSinceLaunch"), qint64(started) } });
    return session;
}

DictationInstrumentation::Counters DictationInstrumentation::snapshot() const
{
    std::lock_guard lock(m_lock);
    return m_counters;
}

std::int64_t DictationInstrumentation::consecutiveFailures() const
{
    std::lock_guard lock(m_lock);
    return m_counters.consecutiveFailures;
}

// Runs at most once per session, because finish lets one call through. Latencies are kept for
// successes alone. Failures in a row build the streak, and a success or a cancel clears it:
// failed, failed, cancelled, failed leaves consecutiveFailures at 1.
void DictationInstrumentation::recordOutcome(
    SessionOutcome outcome, std::optional<std::int64_t> totalMs, std::optional<std::int64_t> firstTokenMs)
{
    std::lock_guard lock(m_lock);
    switch (outcome) {
    case SessionOutcome::succeeded:
        ++m_counters.sessionsSucceeded;
        m_counters.consecutiveFailures = 0;
        if (totalMs) {
            m_counters.totalLatencyMs.push_back(*totalMs);
            keepNewest(m_counters.totalLatencyMs);
        }
        // A success without a first token adds to the total list alone, so entries at the same
        // index of the two lists need not come from the same session.
        if (firstTokenMs) {
            m_counters.firstTokenLatencyMs.push_back(*firstTokenMs);
            keepNewest(m_counters.firstTokenLatencyMs);
        }
        break;
    case SessionOutcome::failed:
        ++m_counters.sessionsFailed;
        ++m_counters.consecutiveFailures;
        break;
    case SessionOutcome::cancelled:
        ++m_counters.sessionsCancelled;
        m_counters.consecutiveFailures = 0;
        break;
    }
}

DictationInstrumentation::Session::Session(DictationInstrumentation& owner, Clock& clock)
    : m_owner(owner)
    , m_clock(clock)
    , m_id(QUuid::createUuid())
    , m_startedAt(clock.now())
{
}

QString DictationInstrumentation::Session::idText() const
{
    return m_id.toString(QUuid::WithoutBraces).toUpper();
}

// duration_cast truncates, so a reading of 2999.9 ms becomes 2999 and stays under the 3000 ms
// alert.
std::int64_t DictationInstrumentation::Session::elapsedMilliseconds() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now() - m_startedAt).count();
}

std::optional<std::int64_t> DictationInstrumentation::Session::firstTokenLatencyMs() const
{
    std::lock_guard lock(m_lock);
    return m_firstTokenLatencyMs;
}

// insert replaces an existing key, so a caller's own sessionId or elapsedMs gives way to the
// session's. The clock is read anew here, so elapsedMs can be slightly above the figure in the log
// line.
QVariantMap DictationInstrumentation::Session::extended(const QVariantMap& metadata) const
{
    QVariantMap data = metadata;
    data.insert(QStringLiteral("sessionId"), idText());
    data.insert(QStringLiteral("elapsedMs"), qint64(elapsedMilliseconds()));
    return data;
}

void DictationInstrumentation::Session::record(Event event, const QVariantMap& metadata)
{
    const std::int64_t elapsed = elapsedMilliseconds();
    const QString name = rawName(event);
    qCInfo(signpostLog).noquote() << "DictationSession" << name << QStringLiteral("+%1ms").arg(elapsed);
    if (event == Event::firstTokenReceived) {
        // The first firstTokenReceived sets the latency; a later one neither changes it nor raises
        // the alert again. setNow carries that decision out of the locked block, so the report is
        // sent without holding the mutex.
        bool setNow = false;
        {
            std::lock_guard lock(m_lock);
            if (!m_firstTokenLatencyMs) {
                m_firstTokenLatencyMs = elapsed;
                setNow = true;
            }
        }
        if (setNow && elapsed >= kFirstTokenSlowMs)
            CrashReporting::captureMessageRateLimited(
                QStringLiteral("Dictation first-token latency exceeded threshold"),
                QStringLiteral("dictation.first_token.slow"), CrashLevel::warning,
                QVariantMap { { QStringLiteral("alert_code"), QStringLiteral("dictation.first_token.slow") },
                    { QStringLiteral("sessionId"), idText() }, { QStringLiteral("latencyMs"), qint64(elapsed) },
                    { QStringLiteral("slowThresholdMs"), qint64(kFirstTokenSlowMs) } });
    }
    CrashReporting::addBreadcrumb(
        category(event), name, isWarning(event) ? CrashLevel::warning : CrashLevel::info, extended(metadata));
}

// Reports the exception itself and records no Event. finish gets no total, since a failed
// session's duration is not kept.
void DictationInstrumentation::Session::fail(const std::exception& error, const QVariantMap& metadata)
{
    CrashReporting::captureError(error, extended(metadata));
    finish(SessionOutcome::failed, std::nullopt);
}

void DictationInstrumentation::Session::cancel(const QString& reason)
{
    record(Event::sessionCancelled, { { QStringLiteral("reason"), reason } });
    finish(SessionOutcome::cancelled, std::nullopt);
}

void DictationInstrumentation::Session::complete()
{
    // Read once, so the breadcrumb's totalMs, the counters and the slow check in finish all use
    // the same figure.
    const std::int64_t total = elapsedMilliseconds();
    record(Event::sessionCompleted, { { QStringLiteral("totalMs"), qint64(total) } });
    finish(SessionOutcome::succeeded, total);
}

void DictationInstrumentation::Session::finish(SessionOutcome outcome, std::optional<std::int64_t> totalMs)
{
    std::optional<std::int64_t> firstToken;
    {
        // Check and set happen under one lock: when complete and cancel race, one wins and the
        // other returns before it reaches the counters.
        std::lock_guard lock(m_lock);
        if (m_finalised)
            return;
        m_finalised = true;
        firstToken = m_firstTokenLatencyMs;
    }
    qCInfo(signpostLog).noquote() << "DictationSession end" << idText() << outcomeName(outcome);
    // Counted before the streak is read below, so that a failure includes itself: with two
    // failures already in a row, the third reads 3 and meets kFailureClusterThreshold.
    m_owner.recordOutcome(outcome, totalMs, firstToken);
    if (outcome == SessionOutcome::succeeded && totalMs && *totalMs >= kTotalLatencySlowMs) {
        QVariantMap extras { { QStringLiteral("alert_code"), QStringLiteral("dictation.total_latency.slow") },
            { QStringLiteral("sessionId"), idText() }, { QStringLiteral("latencyMs"), qint64(*totalMs) },
            { QStringLiteral("slowThresholdMs"), qint64(kTotalLatencySlowMs) } };
        if (firstToken)
            extras.insert(QStringLiteral("firstTokenLatencyMs"), qint64(*firstToken));
        CrashReporting::captureMessageRateLimited(QStringLiteral("Dictation total latency exceeded threshold"),
            QStringLiteral("dictation.total_latency.slow"), CrashLevel::warning, extras);
    }
    if (outcome == SessionOutcome::failed) {
        const std::int64_t failures = m_owner.consecutiveFailures();
        // A fourth failure in a row passes this test again; holding back repeats is left to the
        // rate-limited call.
        if (failures >= kFailureClusterThreshold) {
            CrashReporting::addBreadcrumb(QStringLiteral("dictation.session"), QStringLiteral("consecutive_failures"),
                CrashLevel::warning, QVariantMap { { QStringLiteral("count"), qint64(failures) } });
            CrashReporting::captureMessageRateLimited(
                QStringLiteral("Dictation consecutive failures exceeded threshold"),
                QStringLiteral("dictation.session.failed_cluster"), CrashLevel::warning,
                QVariantMap { { QStringLiteral("alert_code"), QStringLiteral("dictation.session.failed_cluster") },
                    { QStringLiteral("sessionId"), idText() }, { QStringLiteral("count"), qint64(failures) } });
        }
    }
}

} // namespace vell
