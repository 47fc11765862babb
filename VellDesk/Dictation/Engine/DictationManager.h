#pragma once

#include "Core/DictationEngine.h"
#include "Dictation/Engine/AskAnythingExchange.h"
#include "Dictation/Engine/DictationHotkey.h"
#include "Dictation/Engine/DictationManagerEnvironment.h"
#include "Dictation/Engine/DictationPreferences.h"
#include "Dictation/Engine/DictationRunHost.h"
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
class DictationRun;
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
// assistant. The manager holds what outlives one dictation: the switches, the
// hotkeys, the warm engine, the prepared session configurations, the stores
// and the paste and Ask Anything it hands the text to; the dictation itself,
// from the press to the final text, is its `DictationRun`. Main thread.
class DictationManager final : public DictationEngine, private DictationRunHost {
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
    State state() const override;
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
    void scheduleSessionConfigPrefetch(const QString& reason) override;

    // Published state.
    const QString& interimTranscript() const;
    double dictationDuration() const;
    bool isHandsFree() const;
    const std::optional<QString>& lastFinalTranscript() const;
    const QString& askAnythingQuestion() const { return m_askAnything.question(); }
    const QString& askAnythingAnswer() const { return m_askAnything.answer(); }
    bool isAskAnythingStreaming() const { return m_askAnything.isStreaming(); }
    const QString& cleanupPreview() const;
    const std::optional<QString>& error() const override { return m_error; }
    // The window's alert of the failed dictation was closed.
    void clearError() { setError(std::nullopt); }
    DictationAudioSendCounter::Counts audioSent() const;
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
    void hotkeyInterrupted();

    // DictationRunHost
    std::shared_ptr<DictationBackend> backend() const override { return m_backend; }
    RealtimeTranscriptionSessionConfigVault* sessionConfigVault() const override { return m_vault.get(); }
    bool checkExternalGate() override;
    void fetchSettingsIfStale(const QString& reason) override;
    QString currentDictationLanguage() const override;
    void stopPrefetchRefresh() override;
    void setError(std::optional<QString> text) override;
    void forgetError() override;

    QCoro::Task<void> prefetchSettings(std::shared_ptr<DictationBackend> backend, QString reason);
    void scheduleSessionConfigRefresh(RealtimeTranscriptionSessionConfigVault::Key key);
    QCoro::Task<void> refreshLoop(RealtimeTranscriptionSessionConfigVault::Key key, CancellationToken token);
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

    bool m_isEnabled = false;
    std::optional<QString> m_error;
    bool m_isFeatureEnabled = true;

    std::shared_ptr<DictationBackend> m_backend;
    std::unique_ptr<RealtimeTranscriptionSessionConfigVault> m_vault;
    StartGate m_canStart;
    StartGateReason m_canStartReason;
    std::optional<UserSettings> m_cachedSettings;
    std::optional<Clock::Duration> m_cachedSettingsLoadedAt;
    std::optional<CancellationSource> m_prefetchRefresh;
    bool m_isConfigured = false;
    // Gone before the members above, which it holds on to.
    std::unique_ptr<DictationRun> m_run;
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
