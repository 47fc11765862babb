#pragma once

#include "Audio/AudioEngineHost.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Json/Uuid.h"
#include "Models/LiveTranscriptSegment.h"
#include "Realtime/ProviderSession.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class QLoggingCategory;

namespace vell {

// The live transcription of one dictation: connects the provider, pumps the
// lease's audio to it as 16-bit PCM (pre-roll first), collects committed
// segments and the detected language, and on finishing commits and returns
// the outcome. Main thread; one operation at a time between awaits.
class DictationSession final : public QObject {
    Q_OBJECT
public:
    enum class PhaseKind { idle, arming, ready, listening, finalizing, done, cancelled, failed };
    struct Phase {
        PhaseKind kind = PhaseKind::idle;
        QString failure; // failed only

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    struct Outcome {
        std::vector<LiveTranscriptSegment> segments;
        QString transcript;
        std::optional<QString> language;
    };

    // `host`, when given, must outlive the session; the lease goes back to it.
    DictationSession(std::shared_ptr<ProviderSession> provider, AudioEngineHost::Lease lease,
        AudioEngineHost* host = nullptr, QObject* parent = nullptr);
    ~DictationSession() override;

    const Phase& phase() const { return m_phase; }
    const Uuid& id() const { return m_id; }

    // Throws the provider's connection error.
    QCoro::Task<void> start();
    // Never throws. A finish while connecting waits for the connection and
    // gets the outcome of the commit that follows it.
    QCoro::Task<Outcome> finish(Clock::Duration timeout);
    QCoro::Task<void> cancel();

private:
    QCoro::Task<Outcome> commitSteps(Clock::Duration timeout);
    void startEventPump();
    void startAudioPump();
    QCoro::Task<void> eventPump(AsyncStream<TranscriptionEvent> events, CancellationToken token);
    QCoro::Task<void> audioPump(std::vector<PCMBuffer> preRoll, AudioBufferStream live, CancellationToken token);
    void handleEvent(const TranscriptionEvent& event);
    void stopPumps();
    QCoro::Task<void> releaseLease();
    Outcome emptyOutcome() const;
    void settleDeferred(const Outcome& outcome);
    QString tag() const;

    const QLoggingCategory& m_log;
    Phase m_phase;
    Uuid m_id;
    std::shared_ptr<ProviderSession> m_provider;
    AudioEngineHost::Lease m_lease;
    AudioEngineHost* m_host;
    bool m_leaseReleased = false;
    std::optional<CancellationSource> m_audioTask;
    std::optional<CancellationSource> m_eventTask;
    CancellationSource m_finishing; // cancel() stops the provider's drain
    bool m_deferredCommit = false;
    Clock::Duration m_deferredTimeout {};
    std::vector<AsyncStreamContinuation<Outcome>> m_deferredWaiters;
    std::optional<QString> m_detectedLanguage;
    std::vector<LiveTranscriptSegment> m_accumulatedSegments;
    LifetimeGuard m_lifetime;
};

} // namespace vell
