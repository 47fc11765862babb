#pragma once

#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/DictationRunHost.h"

#include <QHash>
#include <QObject>
#include <QUuid>

namespace vell {

// The dictation from the press to the final text: the start, the provider's
// stream and the live transcript, the release, the finish by mode and the
// return to idle. One dictation runs at a time; each start takes a new
// generation and every return to idle moves it on, so that a flow resuming
// after either stops. Main thread; a flow also stops when the run itself
// is gone.
class DictationRun final : public QObject {
    Q_OBJECT
public:
    using State = DictationEngine::State;
    using Mode = DictationManager::Mode;

    // What the run uses and never owns: all of it outlives the run.
    struct Parts {
        DictationPlatform& platform;
        GlobalHotkeyManager& hotkeys;
        Clock& clock;
        const DictationManager::Stores& stores;
        const DictationPreferences& preferences;
        DictationInsertion& insertion;
        AskAnythingExchange& askAnything;
        TranslationLanguageStore& translationStore;
        DictationRunHost& host;
    };

    explicit DictationRun(Parts parts);
    ~DictationRun() override;

    // Whether the state machine may go from `from` to `to`.
    static bool allowedTransition(State from, State to);

    State state() const { return m_state; }
    const QString& interimTranscript() const { return m_interimTranscript; }
    double dictationDuration() const { return m_dictationDuration; }
    bool isHandsFree() const { return m_isHandsFree; }
    const std::optional<QString>& lastFinalTranscript() const { return m_lastFinalTranscript; }
    const QString& cleanupPreview() const { return m_cleanupPreview; }
    DictationAudioSendCounter::Counts audioSent() const { return m_audioSendCounter.read(); }

    // A start gesture was accepted: its start runs on the next turn of the
    // loop, and a release that comes first is kept as the deferred stop.
    void acceptStart(bool handsFree);
    QCoro::Task<void> startDictation(Mode mode);
    // The push-to-talk key's release.
    void release();
    void stopAndInsert();
    // `keepText`: the words so far go to the history and a recovery file.
    // `failure`: what went wrong, published once with where the words are.
    QCoro::Task<void> cancel(bool keepText, std::optional<QString> failure = std::nullopt);
    // Quitting: keeps what a running dictation holds, synchronously.
    void preserveForQuit();

Q_SIGNALS:
    void changed();
    void overlayShown();
    void overlayHidden();
    void askAnythingPresented();

private:
    struct StartRun;
    static constexpr Clock::Duration kFinishTimeout = DictationManager::kFinishTimeout;
    static constexpr std::int64_t kTailFrames = DictationManager::kTailFrames;
    static constexpr Clock::Duration kServiceFirstAnswerTimeout = DictationManager::kServiceFirstAnswerTimeout;
    static constexpr Clock::Duration kServiceAnswerGapTimeout = DictationManager::kServiceAnswerGapTimeout;
    static constexpr Clock::Duration kCleanupTotalTimeout = DictationManager::kCleanupTotalTimeout;
    static constexpr Clock::Duration kTranslationTimeout = DictationManager::kTranslationTimeout;

    QString liveTranscript() const;

    // The steps of a start, in order.
    bool admitStart(StartRun& start);
    void beginStart(StartRun& start);
    QCoro::Task<bool> leaseStartAudio(StartRun& start);
    QCoro::Task<bool> mintProviderSession(StartRun& start);
    QCoro::Task<bool> connectProvider(StartRun& start);
    QCoro::Task<void> readTargetAndContext(Mode mode, std::uint64_t generation);
    // Ends the measured session as failed with `metadata`; with a `reportContext`, also reports the failure
    // under it with the same details but the stage.
    void recordFailure(const std::exception_ptr& error, const QVariantMap& metadata, const QString& reportContext = {});
    QCoro::Task<void> failStart(std::exception_ptr error);
    QCoro::Task<RealtimeTranscriptionSessionConfig> fetchSessionConfig(QString language);
    QCoro::Task<void> pumpProviderAudio(std::shared_ptr<DictationStartupAudioBuffer> buffer,
        AudioEngineHost::Lease lease, std::shared_ptr<DictationInstrumentation::Session> session,
        AsyncStreamContinuation<bool> ended, CancellationToken token, std::uint64_t generation);
    void handleStartupAudioFailure(const std::exception_ptr& error, std::uint64_t generation);
    // The provider's connection went while the dictation listens.
    void providerLostWhileListening(std::uint64_t generation);
    QCoro::Task<void> reconnectProvider(std::uint64_t generation, AsyncStreamContinuation<bool> done);
    void giveUpProvider();
    QCoro::Task<void> runSessionEventLoop(
        AsyncStream<TranscriptionEvent> events, CancellationToken token, std::uint64_t generation);
    QCoro::Task<void> handleSessionEvent(TranscriptionEvent event);
    void startDurationTimer();
    QCoro::Task<void> durationLoop(CancellationToken token);
    bool applyDeferredStop();

    QCoro::Task<void> performStopAndInsert(std::uint64_t generation);
    QCoro::Task<void> stopAudio();
    QCoro::Task<void> finalizeTranscript(std::vector<LiveTranscriptSegment> segments, std::uint64_t generation);
    bool abandoned(std::uint64_t generation) const;
    QCoro::Task<void> finishWithCleanup(QString text, std::uint64_t generation);
    bool applyCleanupEvent(const DictationCleanupStreamEvent& event, const QUuid& id, const QString& text,
        std::optional<QString>& result, std::exception_ptr& failure);
    QCoro::Task<void> finishWithTranslation(QString text, std::uint64_t generation);
    QCoro::Task<void> finishWithAskAnything(QString text, std::uint64_t generation);
    QCoro::Task<void> insertFinalText(
        QString text, QString rawText, std::optional<QString> cleanedText, std::uint64_t generation);
    QCoro::Task<void> resetToIdle();

    // The text of a dictation that ends without reaching the paste: a
    // history entry and a recovery file; the error then says a copy was kept.
    void keepDictatedText(const QString& text, std::optional<QString> failure = std::nullopt);
    // The words a dictation holds now: the final text once there is one,
    // else the live transcript.
    QString wordsInFlight() const;
    // The committed text so far goes to the on-disk record of the words in flight.
    void recordCommittedText();
    // Removes the on-disk record of the words in flight, if any.
    void settlePendingRecord();
    void setState(State state);
    // Stops the session's event loop and the duration timer.
    void endSessionEventsAndTimer();
    // Hands the microphone's lease back, when one is held.
    QCoro::Task<void> releaseAudioLease();
    QStringList vocabulary() const;
    std::optional<DictationCleanupContext> requestContext() const;
    void cancelCleanupStream();

    DictationPlatform& m_platform;
    GlobalHotkeyManager& m_hotkeys;
    Clock& m_clock;
    const DictationManager::Stores& m_stores;
    const DictationPreferences& m_preferences;
    DictationInsertion& m_insertion;
    AskAnythingExchange& m_askAnything;
    TranslationLanguageStore& m_translationStore;
    DictationRunHost& m_host;

    State m_state = State::idle;
    Mode m_activeMode = Mode::dictation;
    QString m_interimTranscript;
    double m_dictationDuration = 0;
    bool m_isHandsFree = false;
    std::optional<QString> m_lastFinalTranscript;
    QString m_cleanupPreview;

    std::shared_ptr<DictationInstrumentation::Session> m_instrumentation;
    std::optional<TargetApplication> m_targetApp;
    std::optional<DictationCleanupContext> m_dictationContext;
    std::shared_ptr<ProviderSession> m_providerSession;
    std::optional<AudioEngineHost::Lease> m_activeAudioLease;
    std::optional<CancellationSource> m_providerAudioTask;
    std::optional<AsyncStream<bool>> m_providerAudioEnded;
    std::shared_ptr<DictationStartupAudioBuffer> m_startupBuffer;
    std::optional<CancellationSource> m_sessionEventTask;
    std::optional<CancellationSource> m_cleanupStreamTask;
    std::optional<CancellationSource> m_stopAndInsertTask;
    std::optional<QUuid> m_visibleCleanupStreamID;
    QHash<QUuid, QString> m_cleanupStreamSnapshots;
    bool m_dictationCancellationRequested = false;
    std::optional<CancellationSource> m_timerTask;
    std::vector<QString> m_committedTexts;
    QString m_currentInterim;
    bool m_deferredStop = false;
    DictationAudioSendCounter m_audioSendCounter;
    bool m_firstTokenReported = false;
    // The provider's connection dropped while the key was held: the rest of
    // the dictation had no transcript.
    bool m_providerConnectionLost = false;
    // A lost connection is replaced once per dictation: the new session is
    // sent the audio the lost one had not confirmed. Until it is attached
    // the audio is held, and the stop waits for it.
    int m_providerReconnects = 0;
    bool m_providerReconnecting = false;
    std::optional<AsyncStream<bool>> m_providerReconnected;
    // What the lost sessions committed, ahead of what the last one returns.
    std::vector<QString> m_earlierCommittedTexts;
    // Which dictation is current: every start takes a new one, every return
    // to idle moves it on, so a flow that resumes after either stops.
    std::uint64_t m_generation = 0;
    // The dictation's text reached the paste (or was asked); nothing to keep.
    bool m_textHandedOver = false;
    // The on-disk record of the words from the first committed text to the
    // paste, and the final text it holds once the transcript is final.
    QString m_pendingRecord;
    QString m_pendingText;
    bool m_overlayVisible = false;
    LifetimeGuard m_lifetime;
};

} // namespace vell
