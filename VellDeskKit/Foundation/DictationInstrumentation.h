/*
 * Declares a recorder for dictation sessions and an error type for dictation failures. A caller
 * takes a Session from startSession, records events on it as they happen and ends it with fail,
 * cancel or complete; the private finish then feeds the outcome back to the recorder that made it.
 * The recorder owns the counters across sessions, while a Session holds its own start time and
 * first-token latency and refers back to its recorder.
 */
#pragma once

#include "Foundation/Async/Clock.h"
#include "Foundation/Error.h"

#include <QString>
#include <QUuid>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vell {

// A dictation failure that has no error of its own.
class DictationInstrumentationError final : public Error {
public:
    // code() returns the position in this list, unknown 0, microphoneDenied 1, notAuthenticated 2,
    // so reordering changes the reported codes.
    enum class Kind { unknown, microphoneDenied, notAuthenticated };

    static DictationInstrumentationError unknown(QString message) { return { Kind::unknown, std::move(message) }; }
    static DictationInstrumentationError microphoneDenied() { return { Kind::microphoneDenied, {} }; }
    static DictationInstrumentationError notAuthenticated() { return { Kind::notAuthenticated, {} }; }

    Kind kind() const { return m_kind; }
    QString localizedDescription() const override;
    QString typeName() const override { return QStringLiteral("DictationInstrumentationError"); }
    int code() const override { return static_cast<int>(m_kind); }

private:
    DictationInstrumentationError(Kind kind, QString message)
        : m_kind(kind)
        , m_message(std::move(message))
    {
    }
    Kind m_kind;
    // Filled for Kind::unknown alone; the other factories leave it empty.
    QString m_message;
};

// Measures every dictation from arming to its outcome: each recorded event is
// a log line on "is.dumari.velldesk.dictation" and a crash-report breadcrumb;
// the shared instance counts outcomes, keeps recent latencies and raises the
// slow first token, slow total and failure-cluster alerts (rate limited).
// Thread-safe.
class DictationInstrumentation final {
public:
    // Both latency limits are in milliseconds and are met at equality: 3000 already counts as
    // slow.
    static constexpr std::int64_t kFirstTokenSlowMs = 3000;
    static constexpr std::int64_t kTotalLatencySlowMs = 8000;
    static constexpr std::int64_t kFailureClusterThreshold = 3;
    static constexpr std::size_t kLatencyHistory = 50;

    // A new event needs a row in kEvents for its name, and is filed under dictation.session at
    // info level unless category and isWarning name it.
    enum class Event {
        armingStarted,
        audioLeaseAcquired,
        audioLeaseReleased,
        audioFirstChunkSent,
        audioContinuationDropped,
        tokenMinted,
        tokenPrefetchHit,
        tokenPrefetchMiss,
        providerConnecting,
        providerOpened,
        providerWarning,
        providerClosed,
        firstTokenReceived,
        interimTranscript,
        committedTranscript,
        finalizingStarted,
        transcriptFinalized,
        cleanupRequested,
        cleanupCompleted,
        cleanupSkipped,
        insertionStarted,
        insertionCompleted,
        sessionCompleted,
        sessionCancelled,
    };
    enum class SessionOutcome { succeeded, failed, cancelled };

    struct Counters {
        std::int64_t sessionsStarted = 0;
        std::int64_t sessionsSucceeded = 0;
        std::int64_t sessionsFailed = 0;
        std::int64_t sessionsCancelled = 0;
        // Failures since the last success or cancel.
        std::int64_t consecutiveFailures = 0;
        // Milliseconds, oldest first, at most kLatencyHistory entries, from successful sessions;
        // the same holds for the list below.
        std::vector<std::int64_t> firstTokenLatencyMs;
        std::vector<std::int64_t> totalLatencyMs;
    };

    static QString rawName(Event event);
    static std::optional<Event> eventNamed(const QString& rawName);
    static QString category(Event event);
    static bool isWarning(Event event);
    static QString outcomeName(SessionOutcome outcome);

    class Session final {
    public:
        const QUuid& id() const { return m_id; }
        QString idText() const;
        std::int64_t elapsedMilliseconds() const;
        std::optional<std::int64_t> firstTokenLatencyMs() const;

        void record(Event event, const QVariantMap& metadata = {});
        void fail(const std::exception& error, const QVariantMap& metadata = {});
        void cancel(const QString& reason);
        void complete();

    private:
        friend class DictationInstrumentation;
        // Private, so that sessions come from startSession, which also counts them.
        Session(DictationInstrumentation& owner, Clock& clock);
        void finish(SessionOutcome outcome, std::optional<std::int64_t> totalMs);
        QVariantMap extended(const QVariantMap& metadata) const;

        // A plain reference: the recorder must outlive its sessions, even though callers hold
        // those through shared_ptr.
        DictationInstrumentation& m_owner;
        Clock& m_clock;
        QUuid m_id;
        // A reading of m_clock, meaningful only against later readings of the same clock.
        Clock::Duration m_startedAt;
        // Guards the two fields below; the ones above are set in the constructor and not changed
        // after it.
        mutable std::mutex m_lock;
        std::optional<std::int64_t> m_firstTokenLatencyMs;
        bool m_finalised = false;
    };

    explicit DictationInstrumentation(Clock& clock = Clock::system());

    // The process's instance, made on first use.
    static DictationInstrumentation& shared();

    std::shared_ptr<Session> startSession();
    Counters snapshot() const;

private:
    void recordOutcome(
        SessionOutcome outcome, std::optional<std::int64_t> totalMs, std::optional<std::int64_t> firstTokenMs);
    std::int64_t consecutiveFailures() const;

    Clock& m_clock;
    // Guards m_counters; mutable so that the const readers can lock it.
    mutable std::mutex m_lock;
    Counters m_counters;
};

} // namespace vell
