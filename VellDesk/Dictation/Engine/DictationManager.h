#pragma once

#include "Core/DictationEngine.h"
#include "Dictation/Engine/AskAnythingExchange.h"
#include "Dictation/Engine/DictationHotkey.h"
#include "Dictation/Engine/DictationManagerEnvironment.h"
#include "Dictation/Engine/DictationPreferences.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/DictationInstrumentation.h"
#include "Realtime/RealtimeTranscriptionSessionConfigVault.h"
#include "Realtime/TranscriptionEvent.h"

#include <QHash>
#include <QUuid>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vell {

class AppSettings;
class DictationCleanupStreamEvent;
class DictationDictionaryStore;
class DictationHistoryStore;
class DictationInsertion;
class DictationLanguageStore;
class DictationStartupAudioBuffer;
class GlobalHotkeyManager;
class LanguageManager;
class TranslationLanguageStore;
struct LiveTranscriptSegment;

// Chunks and bytes of one dictation's audio that reached the provider.
class DictationAudioSendCounter final {
public:
    struct Counts {
        std::int64_t chunks = 0;
        std::int64_t bytes = 0;
    };
    void reset();
    // Adds and answers the counts before the addition.
    Counts add(std::int64_t chunks, std::int64_t bytes);
    Counts read() const;

private:
    mutable std::mutex m_lock;
    Counts m_counts;
};

// System-wide dictation: from the hotkey gesture to the text in the front
// application, cleaned up or translated by the service, or asked of the
// assistant. Main thread; its flows are coroutines that re-check after every
// await that their own dictation is still the current one.
class DictationManager final : public DictationEngine {
    Q_OBJECT
public:
    enum class Mode { dictation, translation, askAnything };

    static constexpr Clock::Duration kSettingsCacheTTL = std::chrono::seconds(60);
    static constexpr Clock::Duration kPrefetchRefreshInterval = std::chrono::seconds(20);
    static constexpr int kPrefetchMaxIdleRefreshes = 15;
    static constexpr Clock::Duration kFinishTimeout = std::chrono::seconds(4);
    static constexpr std::int64_t kTailFrames = 2048;
    // How long the service may take for the first answer of a clean-up, and
    // between two pieces of it; a translation comes whole. Past them the
    // words are kept as on a failure.
    static constexpr Clock::Duration kServiceFirstAnswerTimeout = std::chrono::seconds(15);
    static constexpr Clock::Duration kServiceAnswerGapTimeout = std::chrono::seconds(10);
    // The whole clean-up, from its request to its last piece: a stream that
    // keeps sending never holds the dictation longer.
    static constexpr Clock::Duration kCleanupTotalTimeout = std::chrono::seconds(45);
    static constexpr Clock::Duration kTranslationTimeout = std::chrono::seconds(30);
    // How long an accepted Ask Anything answer may go without an event, at
    // its start and between two events.
    static constexpr Clock::Duration kAskAnythingFirstAnswerTimeout = AskAnythingExchange::kFirstAnswerTimeout;
    static constexpr Clock::Duration kAskAnythingAnswerGapTimeout = AskAnythingExchange::kAnswerGapTimeout;

    struct Stores {
        DictationHistoryStore* history = nullptr;
        DictationDictionaryStore* dictionary = nullptr;
        DictationLanguageStore* language = nullptr;
    };

    DictationManager(DictationPlatform& platform, GlobalHotkeyManager& hotkeys, AppSettings& appSettings,
        LanguageManager& language, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~DictationManager() override;

    // Also keeps the words of a dictation that the last session left between
    // its transcript and its paste (history entry, recovery file, one notice).
    void attachStores(Stores stores);
    TranslationLanguageStore& translationLanguageStore() { return *m_translationStore; }

    // DictationEngine
    State state() const override { return m_state; }
    QCoro::Task<void> cancelDictation() override;
    void configure(APIClient& client, StartGate canStart, StartGateReason reason) override;
    void disable() override;
    bool isFeatureEnabled() const override { return m_isFeatureEnabled; }
    void setFeatureEnabled(bool enabled) override;
    bool isEnabled() const override { return m_isEnabled; }
    QString hotkeyChoice() const override { return m_preferences.hotkeyChoice(); }
    void refreshHotkeyMonitoring() override;
    bool isHotkeyMonitoringRunning() const override;
    void installGlobalMonitors() override;

    // Signing in with any backend (tests hand in a fake).
    void configureWith(std::shared_ptr<DictationBackend> backend, StartGate canStart, StartGateReason reason);

    // The user's own cancel (Escape, the pill's button): the dictated text is
    // dropped. Every other end keeps it (history entry and recovery file).
    QCoro::Task<void> cancelByUser();
    // Quitting: keeps what a running dictation holds, synchronously.
    void preserveForQuit();

    // Settings: the choices in use (each change of one is `changed`); the
    // two keys are set here, as they move the watcher.
    DictationPreferences& preferences() { return m_preferences; }
    const DictationPreferences& preferences() const { return m_preferences; }
    void setHotkey(DictationHotkey hotkey);
    void setHandsFreeHotkey(std::optional<DictationHotkey> hotkey);
    void ingestSettings(const UserSettings& settings);
    void scheduleSessionConfigPrefetch(const QString& reason);

    // Published state.
    const QString& interimTranscript() const { return m_interimTranscript; }
    double dictationDuration() const { return m_dictationDuration; }
    bool isHandsFree() const { return m_isHandsFree; }
    const std::optional<QString>& lastFinalTranscript() const { return m_lastFinalTranscript; }
    const QString& askAnythingQuestion() const { return m_askAnything.question(); }
    const QString& askAnythingAnswer() const { return m_askAnything.answer(); }
    bool isAskAnythingStreaming() const { return m_askAnything.isStreaming(); }
    const QString& cleanupPreview() const { return m_cleanupPreview; }
    const std::optional<QString>& error() const { return m_error; }
    // The window's alert of the failed dictation was closed.
    void clearError() { setError(std::nullopt); }
    DictationAudioSendCounter::Counts audioSent() const { return m_audioSendCounter.read(); }
    bool hasPrefetchRefresh() const { return m_prefetchRefresh.has_value(); }

    // Gestures (the watcher's callbacks).
    void hotkeyStart(Mode mode, bool handsFree);
    void hotkeyStop();
    void handsFreeToggle();
    void hotkeyCancelled();

Q_SIGNALS:
    void overlayShown();
    void overlayHidden();
    void askAnythingPresented();
    // A press started nothing: `reason` says why, in one sentence.
    void startRefused(const QString& reason);

private:
    struct StartRun;

    void hotkeyInterrupted();
    bool checkExternalGate();
    void stopAndInsert();
    QString liveTranscript() const;
    QString currentDictationLanguage() const;

    QCoro::Task<void> startDictation(Mode mode, std::uint64_t generation);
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
    void fetchSettingsIfStale(const QString& reason);
    QCoro::Task<void> prefetchSettings(std::shared_ptr<DictationBackend> backend, QString reason);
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
    // `failure`: what went wrong, published once with where the words are.
    QCoro::Task<void> cancel(bool keepText, std::optional<QString> failure = std::nullopt);
    QCoro::Task<void> resetToIdle();

    // The text of a dictation that ends without reaching the paste: a
    // history entry and a recovery file; `error` then says a copy was kept.
    void keepDictatedText(const QString& text, std::optional<QString> failure = std::nullopt);
    // The words a dictation holds now: the final text once there is one,
    // else the live transcript.
    QString wordsInFlight() const;
    // The committed text so far goes to the on-disk record of the words in flight.
    void recordCommittedText();
    // Removes the on-disk record of the words in flight, if any.
    void settlePendingRecord();
    void setError(std::optional<QString> text);
    void setState(State state);
    // Stops the session's event loop and the duration timer.
    void endSessionEventsAndTimer();
    // Hands the microphone's lease back, when one is held.
    QCoro::Task<void> releaseAudioLease();
    QStringList vocabulary() const;
    std::optional<DictationCleanupContext> requestContext() const;
    void cancelCleanupStream();
    void scheduleSessionConfigRefresh(RealtimeTranscriptionSessionConfigVault::Key key);
    void stopPrefetchRefresh();
    QCoro::Task<void> refreshLoop(RealtimeTranscriptionSessionConfigVault::Key key, CancellationToken token);
    QCoro::Task<void> durationLoop(CancellationToken token);
    void wireHotkeyCallbacks();

    DictationPlatform& m_platform;
    GlobalHotkeyManager& m_hotkeys;
    AppSettings& m_appSettings;
    Clock& m_clock;
    Stores m_stores;
    std::unique_ptr<TranslationLanguageStore> m_translationStore;
    DictationPreferences m_preferences;
    std::unique_ptr<DictationInsertion> m_insertion;
    AskAnythingExchange m_askAnything;

    State m_state = State::idle;
    Mode m_activeMode = Mode::dictation;
    QString m_interimTranscript;
    double m_dictationDuration = 0;
    bool m_isHandsFree = false;
    std::optional<QString> m_lastFinalTranscript;
    QString m_cleanupPreview;
    bool m_isEnabled = false;
    std::optional<QString> m_error;
    bool m_isFeatureEnabled = true;

    std::shared_ptr<DictationBackend> m_backend;
    std::unique_ptr<RealtimeTranscriptionSessionConfigVault> m_vault;
    StartGate m_canStart;
    StartGateReason m_canStartReason;
    std::optional<UserSettings> m_cachedSettings;
    std::optional<Clock::Duration> m_cachedSettingsLoadedAt;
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
    std::optional<CancellationSource> m_prefetchRefresh;
    std::vector<QString> m_committedTexts;
    QString m_currentInterim;
    bool m_isConfigured = false;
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

// The case names, as log lines and reports write them.
QString stateName(DictationEngine::State state);
QString modeName(DictationManager::Mode mode);
// How long a stop waits for the tail of `frames` frames at `sampleRate`, in
// whole milliseconds, 150 to 450.
std::int64_t dictationTailWait(std::int64_t frames, double sampleRate);
// Case-insensitive replacement of each word by its replacement, in order.
QString applyReplacements(QString text, const std::vector<std::pair<QString, QString>>& entries);

} // namespace vell
