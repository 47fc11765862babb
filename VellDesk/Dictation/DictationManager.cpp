/*
 * Carries one dictation from a key press to text in the front application. A start leases the
 * microphone and buffers its audio while a provider session is obtained and connected; the stop
 * drains the audio, picks the final transcript and sends it through clean-up, translation or the
 * assistant. The coroutines share the members, so after an await they check that the manager is
 * alive and, where it matters, that m_generation is still theirs. cancel() and resetToIdle() raise
 * that number, which turns away work still in flight. Dictated words are guarded by a pending
 * record, the history and a recovery file.
 */
#include "Dictation/DictationManager.h"

#include "Audio/RealtimePCMEncoder.h"
#include "Dictation/CancellableStream.h"
#include "Dictation/DictationContextCapture.h"
#include "Dictation/DictationDictionaryStore.h"
#include "Dictation/DictationHistoryStore.h"
#include "Dictation/DictationLanguageStore.h"
#include "Dictation/DictationManagerLog.h"
#include "Dictation/DictationPendingRecord.h"
#include "Dictation/DictationRecoveryFile.h"
#include "Dictation/DictationStartupAudioBuffer.h"
#include "Dictation/DictationTexts.h"
#include "Dictation/GlobalHotkeyManager.h"
#include "Dictation/TextInsertionError.h"
#include "Dictation/TranslationLanguageStore.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Defaults.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Realtime/ProviderError.h"
#include "Realtime/ProviderSession.h"
#include "Realtime/RealtimeTranscriptCandidateSelector.h"

#include <cmath>

namespace vell {

namespace {

constexpr auto kHotkeyKey = "dictationHotkey";
constexpr auto kHandsFreeKey = "dictationHandsFreeHotkey";
constexpr auto kCleanupLevelKey = "dictationCleanupLevel";
// The older on/off setting, read by the constructor only when no clean-up level is stored.
constexpr auto kLegacyCleanupKey = "dictationAICleanup";
constexpr auto kContextKey = "dictationContextAwareFormatting";
constexpr auto kEnabledKey = "dictationEnabled";
// startDictation() refuses a session configuration that names another provider or model, so these
// two must match what the backend hands out.
constexpr auto kProvider = "deepgram";
constexpr auto kModel = "nova-3";

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

void breadcrumb(const QString& message, CrashLevel level, const QVariantMap& data = {})
{
    CrashReporting::addBreadcrumb(QStringLiteral("dictation.session"), message, level, data);
}

// An error of one of the dictation's own domains.
class DictationDomainError final : public Error {
public:
    DictationDomainError(QString domain, int code, QString description)
        : m_domain(std::move(domain))
        , m_code(code)
        , m_description(std::move(description))
    {
    }
    QString localizedDescription() const override { return m_description; }
    QString typeName() const override { return m_domain; }
    int code() const override { return m_code; }

private:
    QString m_domain;
    int m_code;
    QString m_description;
};

DictationDomainError cleanupError(int code, QString description)
{
    return { QStringLiteral("is.dumari.velldesk.dictation.cleanup"), code, std::move(description) };
}

QString closeReasonName(const ProviderCloseReason& reason)
{
    switch (reason.kind) {
    case ProviderCloseReason::Kind::serverError:
        return QStringLiteral("serverError(code: %1)").arg(reason.code);
    case ProviderCloseReason::Kind::clientRequested:
        return QStringLiteral("clientRequested");
    case ProviderCloseReason::Kind::serverEndOfStream:
        return QStringLiteral("serverEndOfStream");
    case ProviderCloseReason::Kind::networkLost:
        return QStringLiteral("networkLost");
    case ProviderCloseReason::Kind::sessionTimeLimitExceeded:
        return QStringLiteral("sessionTimeLimitExceeded");
    }
    return {};
}

// The warnings a hands-free session outlives: handleSessionEvent() shows them and goes on
// listening. A kind not listed here cancels the dictation, as does each warning outside hands-free
// mode while listening.
bool survivableHandsFree(ProviderError::Kind kind)
{
    using K = ProviderError::Kind;
    return kind == K::rateLimited || kind == K::transcriberInternal || kind == K::malformedFrame
        || kind == K::insufficientAudioActivity || kind == K::chunkSizeExceeded || kind == K::commitThrottled;
}

// The type behind an exception_ptr can only be found by rethrowing it. The pointer must not be
// null, which std::rethrow_exception requires, so callers test for a failure first.
bool isDeadline(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DeadlineExceededError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The backend is taken by value so that the coroutine frame keeps it alive until the answer
// arrives, even if disable() has let go of the manager's own pointer.
QCoro::Task<RealtimeTranscriptionSessionConfig> mintConfig(
    std::shared_ptr<DictationBackend> backend, QString language, CancellationToken token)
{
    co_return co_await backend->createTranscriptionSession(std::move(language), std::move(token));
}

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Ends the pump's "ended" stream however the pump returns.
struct EndSignal {
    AsyncStreamContinuation<bool> continuation;
    // stopAudio() waits on this stream before it lets the provider session finish. The destructor
    // runs on each way out of the pump, so that wait can't be left hanging by an early return.
    ~EndSignal() { continuation.finish(); }
};

} // namespace

void DictationAudioSendCounter::reset()
{
    std::lock_guard lock(m_lock);
    m_counts = {};
}

// Returns the counts as they were before this addition. Both the start-up flush and the pump add
// here, and whichever sees chunks == 0 reports the first chunk, so under the lock it is reported
// only once.
DictationAudioSendCounter::Counts DictationAudioSendCounter::add(std::int64_t chunks, std::int64_t bytes)
{
    std::lock_guard lock(m_lock);
    const Counts before = m_counts;
    m_counts.chunks += chunks;
    m_counts.bytes += bytes;
    return before;
}

DictationAudioSendCounter::Counts DictationAudioSendCounter::read() const
{
    std::lock_guard lock(m_lock);
    return m_counts;
}

DictationManager::DictationManager(DictationPlatform& platform, GlobalHotkeyManager& hotkeys, Defaults& defaults,
    LanguageManager& language, Clock& clock, QObject* parent)
    : DictationEngine(parent)
    , m_platform(platform)
    , m_hotkeys(hotkeys)
    , m_defaults(defaults)
    , m_language(language)
    , m_clock(clock)
    , m_translationStore(std::make_unique<TranslationLanguageStore>(defaults, language.current()))
{
    // These members are filled directly and not through the setters, so defaults such as
    // "right_command" are not written back to the settings.
    m_hotkeyChoice = defaults.stringValue(key(kHotkeyKey)).value_or(QStringLiteral("right_command"));
    m_handsFreeHotkeyChoice = defaults.stringValue(key(kHandsFreeKey)).value_or(QString());
    // A stored level wins, then the older switch, then "light". A stored false under the legacy
    // key gives "none", and with neither key present the level is "light".
    if (const auto level = defaults.stringValue(key(kCleanupLevelKey)))
        m_cleanupLevel = *level;
    else if (defaults.hasStoredObject(key(kLegacyCleanupKey)))
        m_cleanupLevel = defaults.boolValue(key(kLegacyCleanupKey)) ? QStringLiteral("light") : QStringLiteral("none");
    else
        m_cleanupLevel = QStringLiteral("light");
    // hasStoredObject() separates a stored false from a missing value; reading the bool alone
    // could not tell a user's "off" from a first run.
    m_contextAwareFormatting = defaults.hasStoredObject(key(kContextKey)) ? defaults.boolValue(key(kContextKey)) : true;
    m_isFeatureEnabled = defaults.hasStoredObject(key(kEnabledKey)) ? defaults.boolValue(key(kEnabledKey)) : true;
    wireHotkeyCallbacks();
}

// Stops the two background loops and takes the handlers back from the hotkey manager, which is
// only referenced here and is not destroyed with this object.
DictationManager::~DictationManager()
{
    stopPrefetchRefresh();
    // Cancelling wakes the sleeping loop, which then returns without touching the members.
    // Destroying the source alone would let it sleep on.
    if (m_timerTask)
        m_timerTask->cancel();
    m_hotkeys.onPushToTalkStart = nullptr;
    m_hotkeys.onPushToTalkStop = nullptr;
    m_hotkeys.onTranslationStart = nullptr;
    m_hotkeys.onTranslationStop = nullptr;
    m_hotkeys.onAskAnythingStart = nullptr;
    m_hotkeys.onAskAnythingStop = nullptr;
    m_hotkeys.onHandsFreeToggle = nullptr;
    m_hotkeys.onSingleTap = nullptr;
    m_hotkeys.onCancelled = nullptr;
    m_hotkeys.onInterrupted = nullptr;
}

QString DictationManager::stateName(State state)
{
    switch (state) {
    case State::idle:
        return QStringLiteral("idle");
    case State::connecting:
        return QStringLiteral("connecting");
    case State::listening:
        return QStringLiteral("listening");
    case State::processing:
        return QStringLiteral("processing");
    case State::inserting:
        return QStringLiteral("inserting");
    }
    return {};
}

QString DictationManager::modeName(Mode mode)
{
    switch (mode) {
    case Mode::dictation:
        return QStringLiteral("dictation");
    case Mode::translation:
        return QStringLiteral("translation");
    case Mode::askAnything:
        return QStringLiteral("askAnything");
    }
    return {};
}

void DictationManager::wireHotkeyCallbacks()
{
    QPointer<DictationManager> self(this);
    // Each callback holds the manager weakly and does nothing once it is gone.
    const auto bind = [self](auto reaction) -> GlobalHotkeyManager::Callback {
        return [self, reaction] {
            if (self)
                reaction(*self);
        };
    };
    // Push-to-talk, translation and Ask Anything differ only in the mode they pass. Hands-free has
    // its own handler because one key both starts and stops it.
    const auto start
        = [&bind](Mode mode) { return bind([mode](DictationManager& manager) { manager.hotkeyStart(mode, false); }); };
    // One stop serves all three modes, since hotkeyStop() decides by the state and not by the key
    // that was released.
    const auto stop = bind([](DictationManager& manager) { manager.hotkeyStop(); });
    m_hotkeys.onPushToTalkStart = start(Mode::dictation);
    m_hotkeys.onPushToTalkStop = stop;
    m_hotkeys.onTranslationStart = start(Mode::translation);
    m_hotkeys.onTranslationStop = stop;
    m_hotkeys.onAskAnythingStart = start(Mode::askAnything);
    m_hotkeys.onAskAnythingStop = stop;
    m_hotkeys.onHandsFreeToggle = bind([](DictationManager& manager) { manager.handsFreeToggle(); });
    // A single tap has no effect on the dictation.
    m_hotkeys.onSingleTap = [] {};
    m_hotkeys.onCancelled = bind([](DictationManager& manager) { manager.hotkeyCancelled(); });
    m_hotkeys.onInterrupted = bind([](DictationManager& manager) { manager.hotkeyInterrupted(); });
}

// ---- Settings ----

void DictationManager::storeString(const char* name, const QString& oldValue, const QString& newValue)
{
    // Only a change is written. Choosing the default on a fresh installation therefore leaves the
    // key absent, and the constructor goes on supplying that default.
    if (oldValue != newValue)
        m_defaults.setValue(key(name), newValue);
}

void DictationManager::setHotkeyChoice(const QString& choice)
{
    storeString(kHotkeyKey, m_hotkeyChoice, choice);
    m_hotkeyChoice = choice;
    Q_EMIT changed();
}

void DictationManager::setHandsFreeHotkeyChoice(const QString& choice)
{
    storeString(kHandsFreeKey, m_handsFreeHotkeyChoice, choice);
    m_handsFreeHotkeyChoice = choice;
    Q_EMIT changed();
}

// Called for the user's own choice and also by ingestSettings(), so the level in the account's
// settings replaces the local one each time settings arrive.
void DictationManager::setCleanupLevel(const QString& level)
{
    storeString(kCleanupLevelKey, m_cleanupLevel, level);
    m_cleanupLevel = level;
    Q_EMIT changed();
}

void DictationManager::setContextAwareFormattingEnabled(bool enabled)
{
    if (enabled != m_contextAwareFormatting)
        m_defaults.setValue(key(kContextKey), enabled);
    m_contextAwareFormatting = enabled;
    Q_EMIT changed();
}

// The flag is set before anything else, because the calls below read it: monitoring, the prefetch,
// and the prefetch that resetToIdle() asks for when the cancel is done.
void DictationManager::setFeatureEnabled(bool enabled)
{
    if (enabled == m_isFeatureEnabled)
        return;
    m_isFeatureEnabled = enabled;
    m_defaults.setValue(key(kEnabledKey), enabled);
    refreshHotkeyMonitoring();
    if (enabled) {
        scheduleSessionConfigPrefetch(QStringLiteral("feature_enabled"));
    } else {
        stopPrefetchRefresh();
        if (m_vault)
            m_vault->invalidate();
        // A dictation under way is ended with its words kept. With the flag already off, the reset
        // that follows does not start prefetching again.
        cancel(true);
    }
    Q_EMIT changed();
}

// The choice is stored first because refreshHotkeyMonitoring() resolves the key again from
// m_hotkeyChoice; with the old string still there it would put the old key back.
void DictationManager::setHotkey(DictationHotkey hotkey)
{
    setHotkeyChoice(hotkey.rawValue());
    m_hotkeys.setHotkey(hotkey);
    // Monitors are reinstalled here only if they were running. If they were not, the refresh below
    // decides whether to start them.
    if (m_hotkeys.isRunning())
        m_hotkeys.installGlobalMonitors();
    refreshHotkeyMonitoring();
    qCInfo(dictationlog::manager()).noquote() << "Push-to-talk hotkey updated to" << hotkey.label();
}

void DictationManager::setHandsFreeHotkey(std::optional<DictationHotkey> hotkey)
{
    // No hands-free key is stored as an empty string, which resolvedHandsFreeHotkey() turns back
    // into an absent one.
    setHandsFreeHotkeyChoice(hotkey ? hotkey->rawValue() : QString());
    m_hotkeys.setHandsFreeHotkey(hotkey);
    if (m_hotkeys.isRunning())
        m_hotkeys.installGlobalMonitors();
    refreshHotkeyMonitoring();
}

std::optional<DictationHotkey> DictationManager::resolvedHandsFreeHotkey() const
{
    if (m_handsFreeHotkeyChoice.isEmpty())
        return std::nullopt;
    return DictationHotkey::fromRawValue(m_handsFreeHotkeyChoice);
}

// Brings the hotkey manager in line with the stored choices and the two switches, m_isConfigured
// and m_isFeatureEnabled. It is called after any of them changes and derives everything anew, so
// the caller need not say what changed.
void DictationManager::refreshHotkeyMonitoring()
{
    // A stored value that names no known hotkey falls back to the right command key, so
    // push-to-talk is never left without a key. The hands-free key has no such fallback and may be
    // absent.
    m_hotkeys.setHotkey(DictationHotkey::fromRawValue(m_hotkeyChoice).value_or(DictationHotkey::rightCommand));
    m_hotkeys.setHandsFreeHotkey(resolvedHandsFreeHotkey());
    const bool enabled = m_isConfigured && m_isFeatureEnabled;
    if (enabled != m_isEnabled) {
        m_isEnabled = enabled;
        Q_EMIT changed();
    }
    const auto alive = m_lifetime.alive();
    if (enabled) {
        m_hotkeys.start();
        // The lambda captures nothing and takes the platform as a parameter. The lambda object is
        // gone at the end of this statement while the coroutine may still be suspended, so a
        // capture would dangle; parameters live in the coroutine frame.
        [](DictationPlatform& platform) -> QCoro::Task<void> {
            auto outcome = co_await captured(platform.preWarm());
            // A failed warm-up is only logged here, since nobody is dictating yet.
            // startDictation() warms the engine again and shows the user a failure then.
            if (outcome.failed())
                qCCritical(dictationlog::manager()).noquote()
                    << "AudioEngineHost prewarm failed:"
                    << UserFacingErrorFormatter::message(outcome.error(), UserFacingErrorContext::generic);
            else
                qCInfo(dictationlog::manager()) << "AudioEngineHost prewarmed for dictation";
        }(m_platform);
    } else {
        m_hotkeys.stop();
        // The outcome is dropped on purpose of captured(): a failed shutdown must not leave this
        // detached coroutine as an exception.
        [](DictationPlatform& platform) -> QCoro::Task<void> { co_await captured(platform.shutdownAudio()); }(
                                            m_platform);
    }
}

bool DictationManager::isHotkeyMonitoringRunning() const
{
    return m_hotkeys.isRunning();
}

void DictationManager::installGlobalMonitors()
{
    if (m_hotkeys.isRunning())
        m_hotkeys.installGlobalMonitors();
}

// ---- Signing in and out ----

void DictationManager::configure(APIClient& client, StartGate canStart, StartGateReason reason)
{
    configureWith(makeClientDictationBackend(client), std::move(canStart), std::move(reason));
}

// Makes the manager usable after signing in. The backend, the vault and the gate are all in place
// before m_isConfigured is set, because the refresh and the prefetch that follow use them at once.
void DictationManager::configureWith(
    std::shared_ptr<DictationBackend> backend, StartGate canStart, StartGateReason reason)
{
    m_backend = backend;
    // The mint function holds its own shared pointer to the backend, so a mint in progress does
    // not depend on m_backend. Only the language is taken from the key for the request.
    m_vault = std::make_unique<RealtimeTranscriptionSessionConfigVault>(
        [backend](RealtimeTranscriptionSessionConfigVault::Key key, CancellationToken token) {
            return mintConfig(backend, key.language, std::move(token));
        },
        m_clock);
    m_canStart = std::move(canStart);
    m_canStartReason = std::move(reason);
    m_isConfigured = true;
    refreshHotkeyMonitoring();
    scheduleSessionConfigPrefetch(QStringLiteral("configure"));
    prefetchSettings(backend, QStringLiteral("configure"));
    qCInfo(dictationlog::manager()) << "Dictation manager configured";
    Q_EMIT changed();
}

// Undoes configureWith(). The flag and the gate go first, so that neither a key press nor the
// reset at the end of the cancel can start new work with a backend that is being let go.
void DictationManager::disable()
{
    m_isConfigured = false;
    m_canStart = nullptr;
    m_canStartReason = nullptr;
    refreshHotkeyMonitoring();
    // The words said so far are kept. The call is not awaited, so closing the session and
    // returning the microphone may finish after this method has returned.
    cancel(true);
    m_backend.reset();
    // The vault leaves the member before it is invalidated, so code that tests m_vault already
    // finds none. deleteLater() destroys it from the event loop, once the calls now on the stack
    // have returned.
    auto vault = std::move(m_vault);
    stopPrefetchRefresh();
    if (vault) {
        vault->invalidate();
        vault.release()->deleteLater();
    }
    // The cached settings belong to the account that was signed in; kept, they would count as
    // fresh for the next one until their time ran out.
    m_cachedSettings.reset();
    m_cachedSettingsLoadedAt.reset();
    qCInfo(dictationlog::manager()) << "Dictation manager disabled";
    Q_EMIT changed();
}

// Takes over newly loaded settings: refreshes the cache time, applies the clean-up level and asks
// for a session configuration that fits them.
void DictationManager::ingestSettings(const UserSettings& settings)
{
    // The provider and model are copied before the cache is overwritten, since they are compared
    // with the new ones below.
    std::optional<std::pair<std::string, std::string>> previous;
    if (m_cachedSettings)
        previous = std::pair { m_cachedSettings->dictationLiveSTTProvider, m_cachedSettings->dictationLiveSTTModel };
    m_cachedSettings = settings;
    m_cachedSettingsLoadedAt = m_clock.now();
    setCleanupLevel(fromStd(settings.dictationCleanupLevel));
    // A configuration minted for another provider or model is of no use, so the vault is emptied
    // before the prefetch asks for a new one. On the first settings there is nothing to compare,
    // and the vault is left alone.
    if (previous
        && (previous->first != settings.dictationLiveSTTProvider || previous->second != settings.dictationLiveSTTModel)
        && m_vault)
        m_vault->invalidate();
    scheduleSessionConfigPrefetch(QStringLiteral("settings_ingested"));
}

// Callers start this and do not wait for it. A failure is reported, and the settings already
// cached stay in use.
QCoro::Task<void> DictationManager::prefetchSettings(std::shared_ptr<DictationBackend> backend, QString reason)
{
    const auto alive = m_lifetime.alive();
    auto outcome = co_await captured(backend->getSettings());
    // Checked before ingestSettings(), which works on the members; the manager may have been
    // destroyed while the request ran.
    if (!alive)
        co_return;
    if (outcome.failed()) {
        CrashReporting::captureError(outcome.error(),
            QVariantMap { { QStringLiteral("action"), QStringLiteral("dictationSettingsPrefetch") },
                { QStringLiteral("reason"), reason } });
        co_return;
    }
    ingestSettings(outcome.value());
}

void DictationManager::fetchSettingsIfStale(const QString& reason)
{
    // Settings exactly as old as kSettingsCacheTTL already count as stale. The reload runs beside
    // the start, so the dictation that triggers it may still use the old clean-up level.
    if (m_cachedSettings && m_cachedSettingsLoadedAt && m_clock.now() - *m_cachedSettingsLoadedAt < kSettingsCacheTTL) {
        breadcrumb(QStringLiteral("settings cache hit"), CrashLevel::info,
            { { QStringLiteral("provider"), fromStd(m_cachedSettings->dictationLiveSTTProvider) },
                { QStringLiteral("model"), fromStd(m_cachedSettings->dictationLiveSTTModel) } });
        return;
    }
    if (m_backend)
        prefetchSettings(m_backend, reason);
}

// The attached store is asked first; before attachStores() the legacy key, which
// DictationLanguageStore keeps up to date, stands in for it. No usable code in either gives
// "multi".
QString DictationManager::currentDictationLanguage() const
{
    std::optional<QString> code;
    if (m_stores.language)
        code = DictationLanguageStore::normalizedCode(m_stores.language->singleSelectedLanguage());
    else
        code = DictationLanguageStore::normalizedCode(
            m_defaults.stringValue(QString::fromLatin1(DictationLanguageStore::kLegacyKey)));
    return code.value_or(QStringLiteral("multi"));
}

// Has a session configuration ready before the next key press, so that a start need not wait for
// the mint. It does nothing unless the manager is configured, enabled and idle, which lets callers
// ask without checking first.
void DictationManager::scheduleSessionConfigPrefetch(const QString& reason)
{
    if (!m_isConfigured || !m_isFeatureEnabled || m_state != State::idle || !m_vault)
        return;
    const QString language = currentDictationLanguage();
    // refreshLoop() and fetchSessionConfig() build the key from the same three parts. If one of
    // them changes alone, a start no longer asks for the configuration that was prefetched.
    const RealtimeTranscriptionSessionConfigVault::Key vaultKey { language, 1,
        RealtimeTranscriptionPurpose::dictation };
    m_vault->prefetch(vaultKey);
    scheduleSessionConfigRefresh(vaultKey);
    breadcrumb(QStringLiteral("realtime config prefetch scheduled"), CrashLevel::info,
        { { QStringLiteral("reason"), reason }, { QStringLiteral("language"), language } });
}

// At most one loop is current: the one before is cancelled, and the new loop gets a token of its
// own.
void DictationManager::scheduleSessionConfigRefresh(RealtimeTranscriptionSessionConfigVault::Key vaultKey)
{
    stopPrefetchRefresh();
    m_prefetchRefresh.emplace();
    refreshLoop(std::move(vaultKey), m_prefetchRefresh->token());
}

// Cancelled, not only dropped: a loop whose source is merely destroyed sleeps
// on, and wakes later beside the next one.
void DictationManager::stopPrefetchRefresh()
{
    if (m_prefetchRefresh)
        m_prefetchRefresh->cancel();
    m_prefetchRefresh.reset();
}

// Renews the prefetched configuration while the manager stays idle. It ends on cancellation, when
// the manager is gone or no longer idle, when the language changes, or after a limited number of
// rounds.
QCoro::Task<void> DictationManager::refreshLoop(
    RealtimeTranscriptionSessionConfigVault::Key vaultKey, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = m_clock;
    for (int refreshes = 0; !token.isCancelled(); ++refreshes) {
        auto slept = co_await captured(sleepFor(kPrefetchRefreshInterval, token, clock));
        if (slept.failed() || !alive || token.isCancelled())
            co_return;
        // The limit is tested after the sleep: with a limit of 3 the loop refreshes on its first
        // three wakes, and on the fourth, where refreshes + 1 is 4, it ends. An unattended program
        // thus stops asking for sessions.
        if (refreshes + 1 > kPrefetchMaxIdleRefreshes)
            co_return;
        if (!m_isConfigured || !m_isFeatureEnabled || m_state != State::idle || !m_vault)
            co_return;
        const QString language = currentDictationLanguage();
        // The new schedule starts a loop for the new language and cancels this one's token, so
        // this loop must return and not refresh the old key.
        if (!(RealtimeTranscriptionSessionConfigVault::Key { language, 1, RealtimeTranscriptionPurpose::dictation }
                == vaultKey)) {
            scheduleSessionConfigPrefetch(QStringLiteral("language_changed"));
            co_return;
        }
        m_vault->prefetch(vaultKey);
        breadcrumb(QStringLiteral("realtime config prefetch refreshed"), CrashLevel::info,
            { { QStringLiteral("language"), language } });
    }
}

// ---- Gestures ----

void DictationManager::hotkeyStart(Mode mode, bool handsFree)
{
    // Decides whether a press may start a dictation and records why not. The real work is queued,
    // so when this returns the state is still idle.
    if (!m_isEnabled) {
        qCCritical(dictationlog::manager()) << "Dictation hotkey pressed but not enabled (not authenticated?)";
        breadcrumb(QStringLiteral("hotkey start ignored"), CrashLevel::warning,
            { { QStringLiteral("reason"), QStringLiteral("disabled") }, { QStringLiteral("mode"), modeName(mode) } });
        return;
    }
    if (!checkExternalGate())
        return;
    // A press during a running dictation is ignored, not queued. Reports are rate limited per
    // state, since a key can be pressed many times in a row.
    if (m_state != State::idle) {
        breadcrumb(QStringLiteral("hotkey start ignored"), CrashLevel::warning,
            { { QStringLiteral("reason"), QStringLiteral("busy") }, { QStringLiteral("state"), stateName(m_state) },
                { QStringLiteral("mode"), modeName(mode) } });
        CrashReporting::captureErrorRateLimited(
            DictationInstrumentationError::unknown(QStringLiteral("hotkey start ignored while busy")),
            QStringLiteral("dictation.hotkey_start_ignored.") + stateName(m_state),
            QVariantMap { { QStringLiteral("stage"), QStringLiteral("hotkey.start") },
                { QStringLiteral("state"), stateName(m_state) }, { QStringLiteral("mode"), modeName(mode) } });
        return;
    }
    // Cleared before the start is queued, so that a stop left from an earlier press can't end this
    // dictation, while a release that arrives from now on is remembered.
    m_deferredStop = false;
    m_isHandsFree = handsFree;
    // The hotkey manager gets the mode as well, as it reads the next press of the key differently
    // while hands-free is active.
    m_hotkeys.isHandsFreeModeActive = handsFree;
    // Started on the next turn of the loop, as a task: a release that comes
    // first is kept as the deferred stop.
    QPointer<DictationManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, mode] {
            if (self)
                self->startDictation(mode, 0);
        },
        Qt::QueuedConnection);
}

// Handles the release of a held key. What it does depends on how far the dictation has come,
// because the key can be let go before the provider is ready.
void DictationManager::hotkeyStop()
{
    // Hands-free dictation goes on after the key is released; only the toggle, an interruption or
    // a cancel ends it.
    if (m_isHandsFree)
        return;
    switch (m_state) {
    // Idle counts as starting here, since the start may still be queued. The flag is taken up by
    // applyDeferredStop() once listening begins, so a short press still has its buffered audio
    // transcribed.
    case State::idle:
    case State::connecting:
        m_deferredStop = true;
        breadcrumb(QStringLiteral("stop deferred until provider ready"), CrashLevel::info,
            { { QStringLiteral("state"), stateName(m_state) } });
        break;
    case State::listening:
        stopAndInsert();
        break;
    // The stop is already under way, so a further release changes nothing.
    case State::processing:
    case State::inserting:
        break;
    }
}

// The first press starts and the next one while listening stops. During connecting, processing and
// inserting a press is ignored, and so is one during a push-to-talk dictation.
void DictationManager::handsFreeToggle()
{
    if (!m_isEnabled)
        return;
    if (m_state == State::listening && m_isHandsFree) {
        stopAndInsert();
        return;
    }
    if (m_state == State::idle && checkExternalGate())
        hotkeyStart(Mode::dictation, true);
}

// The user's own cancel: the words are dropped and neither the history nor a recovery file gets
// them.
void DictationManager::hotkeyCancelled()
{
    if (m_state != State::idle)
        cancelByUser();
}

void DictationManager::hotkeyInterrupted()
{
    // Not the user's cancel: what was said so far is kept.
    if (m_state != State::idle)
        cancelDictation();
}

// Asks the outside gate whether dictation may start. Without a gate the answer is no, which is the
// case before configureWith() and after disable().
bool DictationManager::checkExternalGate()
{
    if (!m_canStart) {
        breadcrumb(QStringLiteral("external dictation denied"), CrashLevel::warning,
            { { QStringLiteral("reason"), QStringLiteral("not_configured") } });
        return false;
    }
    if (m_canStart())
        return true;
    // The reason becomes part of the rate-limit key, so one frequent reason does not hide another.
    // Without a reason function the name "external_gate" is used.
    const QString reason = m_canStartReason ? m_canStartReason() : QStringLiteral("external_gate");
    breadcrumb(
        QStringLiteral("external dictation denied"), CrashLevel::warning, { { QStringLiteral("reason"), reason } });
    CrashReporting::captureErrorRateLimited(
        DictationInstrumentationError::unknown(QStringLiteral("external dictation gate denied")),
        QStringLiteral("dictation.external_gate_denied.") + reason,
        QVariantMap { { QStringLiteral("stage"), QStringLiteral("hotkey.external_gate") },
            { QStringLiteral("reason"), reason }, { QStringLiteral("state"), stateName(m_state) } });
    return false;
}

// ---- Start ----

void DictationManager::setState(State state)
{
    // Observers are told only of real transitions, so setting the same state twice is harmless but
    // publishes nothing.
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT changed();
}

// An absent text clears the message. changed is emitted in each case, also when the same sentence
// is set again.
void DictationManager::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    Q_EMIT changed();
}

// Takes a dictation from idle to listening. Audio capture and the provider connection run side by
// side: the pump fills a buffer from the moment the lease is held, and the buffer is emptied into
// the session once that is connected. A failure on the way goes through failStart(), and a cancel
// is noticed after the next await.
QCoro::Task<void> DictationManager::startDictation(Mode mode, std::uint64_t)
{
    const auto alive = m_lifetime.alive();
    // hotkeyStart() found the manager idle, but this runs a turn of the event loop later, and
    // another queued start may have come first.
    if (m_state != State::idle) {
        qCCritical(dictationlog::manager()).noquote() << "Cannot start dictation — state is" << stateName(m_state);
        breadcrumb(
            QStringLiteral("start ignored"), CrashLevel::warning, { { QStringLiteral("state"), stateName(m_state) } });
        CrashReporting::captureErrorRateLimited(
            DictationInstrumentationError::unknown(QStringLiteral("start called while busy")),
            QStringLiteral("dictation.start_ignored.") + stateName(m_state),
            QVariantMap { { QStringLiteral("stage"), QStringLiteral("start.guard") },
                { QStringLiteral("state"), stateName(m_state) } });
        co_return;
    }
    // A start refused before it began leaves no hands-free mode behind: the
    // watcher would take the next press of the key for the toggle's stop.
    const auto refused = [this] {
        m_isHandsFree = false;
        m_hotkeys.isHandsFreeModeActive = false;
        Q_EMIT changed();
    };
    if (!m_backend) {
        setError(QStringLiteral("Not authenticated. Please log in first."));
        refused();
        co_return;
    }
    if (!checkExternalGate()) {
        refused();
        co_return;
    }
    m_activeMode = mode;
    // Only a new question clears the last answer; an ordinary dictation leaves it readable.
    if (mode == Mode::askAnything) {
        m_askAnythingQuestion.clear();
        m_askAnythingAnswer.clear();
        m_isAskAnythingStreaming = false;
    }
    breadcrumb(QStringLiteral("starting dictation"), CrashLevel::info,
        { { QStringLiteral("isHandsFree"), m_isHandsFree }, { QStringLiteral("mode"), modeName(mode) } });
    m_instrumentation = DictationInstrumentation::shared().startSession();
    // A cancel during one of the awaits below resets the member; the local pointer keeps the
    // session valid for the calls still to come here.
    auto instrumentation = m_instrumentation;
    if (!m_platform.isMicrophoneAuthorised()) {
        setError(localizedText(QStringLiteral("Microphone permission denied. Open system settings -> Privacy & "
                                              "Security -> Microphone and enable VellDesk."),
            QStringLiteral("Нет доступа к микрофону. Открой системные настройки -> Конфиденциальность и "
                           "безопасность -> Микрофон и включи VellDesk."),
            m_language.current()));
        instrumentation->fail(DictationInstrumentationError::microphoneDenied(),
            { { QStringLiteral("stage"), QStringLiteral("permission") } });
        m_instrumentation.reset();
        refused();
        co_return;
    }

    // Reset without setError(), because setState() below emits changed and publishes the cleared
    // message together with the new state.
    m_error.reset();
    m_committedTexts.clear();
    m_currentInterim.clear();
    m_interimTranscript.clear();
    m_cleanupPreview.clear();
    m_visibleCleanupStreamID.reset();
    m_cleanupStreamSnapshots.clear();
    m_dictationCancellationRequested = false;
    m_dictationDuration = 0;
    // The counter must start at zero for each dictation, since a count of zero is what marks the
    // first chunk.
    m_audioSendCounter.reset();
    m_textHandedOver = false;
    m_targetApp.reset();
    m_dictationContext.reset();
    // The number that belongs to this dictation. Each coroutine started below is given it and
    // stops when m_generation has moved on.
    const std::uint64_t generation = ++m_generation;
    // Set before the first await, so that a second start arriving meanwhile finds the manager
    // busy.
    setState(State::connecting);
    stopPrefetchRefresh();
    instrumentation->record(
        DictationInstrumentation::Event::providerConnecting, { { QStringLiteral("isHandsFree"), m_isHandsFree } });
    m_overlayVisible = true;
    Q_EMIT overlayShown();
    m_platform.playSound(QStringLiteral("Morse"));

    // After every await below: whether this dictation is still the current one.
    const auto current = [this, &alive, generation] { return alive && generation == m_generation; };

    // Warmed again although refreshHotkeyMonitoring() did so, because that attempt may have failed
    // or still be running.
    auto warmed = co_await captured(m_platform.preWarm());
    if (!current())
        co_return;
    if (warmed.failed()) {
        co_await failStart(warmed.error());
        co_return;
    }
    auto leased = co_await captured(m_platform.acquireLease());
    // Only the manager's life is checked first. If this dictation has been replaced, a lease that
    // did arrive must still be returned below, and a failed one must not show an error in the next
    // dictation.
    if (!alive)
        co_return;
    if (leased.failed()) {
        if (current())
            co_await failStart(leased.error());
        co_return;
    }
    if (!current()) {
        // Cancelled while the lease was on its way: it never reached the
        // manager, so nobody else returns it.
        co_await m_platform.releaseLease(leased.value().id);
        co_return;
    }
    AudioEngineHost::Lease lease = std::move(leased).value();
    const auto preRollCount = static_cast<qint64>(lease.preRoll.size());
    auto buffer = std::make_shared<DictationStartupAudioBuffer>();
    // The buffer is shared by the pump, this coroutine and the member, so it outlives whichever of
    // them ends first.
    m_startupBuffer = buffer;
    // The pre-roll and the live stream go to the pump, which alone reads them. The manager keeps a
    // second lease value with the id and formats only, enough to work out the tail wait and give
    // the lease back.
    AudioEngineHost::Lease pumped { lease.id, std::move(lease.preRoll), std::move(lease.buffers),
        lease.nativeInputFormat, lease.outputFormat };
    m_activeAudioLease = AudioEngineHost::Lease { lease.id, {}, {}, lease.nativeInputFormat, lease.outputFormat };
    m_providerAudioTask.emplace();
    // The pump finishes this stream when it returns, and stopAudio() waits for that to know that
    // the last audio has been passed on.
    auto [endedStream, endedContinuation] = makeStream<bool>();
    m_providerAudioEnded = std::move(endedStream);
    // Started before a session exists, so what is said while connecting is already being captured.
    // It is not awaited here.
    pumpProviderAudio(
        buffer, std::move(pumped), instrumentation, endedContinuation, m_providerAudioTask->token(), generation);
    instrumentation->record(DictationInstrumentation::Event::audioLeaseAcquired,
        { { QStringLiteral("sampleRate"), 16000 }, { QStringLiteral("startupBuffered"), true },
            { QStringLiteral("preRollBuffers"), preRollCount }, { QStringLiteral("engineHost"), true } });

    // The front application and its text context are read beside the mint and
    // the connection, never before them: an accessibility read of a busy
    // application can take a second. The clean-up takes the context that has
    // arrived by then; a later one is left out.
    readTargetAndContext(mode, generation);

    fetchSettingsIfStale(QStringLiteral("start"));
    const QString dictationLanguage = currentDictationLanguage();
    // Usually answered from the vault's prefetched configuration; otherwise the start waits here
    // for a new one while the pump goes on buffering.
    auto configOutcome = co_await captured(fetchSessionConfig(dictationLanguage));
    if (!current()) {
        // The dictation is over, so its buffered audio is thrown away. The pump may still hold the
        // buffer and would otherwise keep it filled.
        buffer->reset();
        co_return;
    }
    if (configOutcome.failed()) {
        co_await failStart(configOutcome.error());
        co_return;
    }
    const RealtimeTranscriptionSessionConfig config = std::move(configOutcome).value();
    // The configuration is checked before a session is built from it. The pump encodes 16000 Hz
    // mono, so a session expecting 48000 would misread the audio; a mismatch ends the start with
    // an error.
    std::exception_ptr invalid;
    if (config.provider != kProvider)
        invalid = std::make_exception_ptr(ProviderError::unsupportedModel(fromStd(config.provider)));
    else if (config.model != kModel)
        invalid = std::make_exception_ptr(ProviderError::unsupportedModel(fromStd(config.model)));
    else if (config.sampleRate != 16000)
        invalid = std::make_exception_ptr(ProviderError::transcriberInternal(
            QStringLiteral("Deepgram realtime session returned unsupported sample_rate=%1").arg(config.sampleRate)));
    if (invalid) {
        co_await failStart(invalid);
        co_return;
    }
    const QStringList keyTerms = m_stores.dictionary ? m_stores.dictionary->keyTerms() : QStringList();
    auto session = m_platform.makeProviderSession(config, keyTerms);
    m_providerSession = session;
    instrumentation->record(DictationInstrumentation::Event::providerConnecting,
        { { QStringLiteral("provider"), fromStd(config.provider) }, { QStringLiteral("model"), fromStd(config.model) },
            { QStringLiteral("language"), fromStd(config.language) },
            { QStringLiteral("key_terms_count"), qint64(keyTerms.size()) } });
    m_sessionEventTask.emplace();
    // Listening for events begins before connect(), so that a warning or a close during the
    // connection is handled as well.
    runSessionEventLoop(session->events(), m_sessionEventTask->token(), generation);

    auto connected = co_await captured(session->connect());
    // cancel() may have closed the session before the connection came up, so it is closed once
    // more here. Without a living manager nothing further is touched.
    if (!current()) {
        buffer->reset();
        if (alive)
            co_await session->close();
        co_return;
    }
    if (connected.failed()) {
        co_await failStart(connected.error());
        co_return;
    }
    // Sends what was buffered so far and makes the buffer pass later chunks straight to the
    // session. The totals cover only that first batch.
    auto flushed = co_await captured(buffer->attachProvider(session));
    if (!current()) {
        buffer->reset();
        if (alive)
            co_await session->close();
        co_return;
    }
    if (flushed.failed()) {
        co_await failStart(flushed.error());
        co_return;
    }
    const auto totals = flushed.value();
    // Chunks that were buffered are counted here and not in the pump, which counts only those
    // forwarded at once; together they give the audio of the whole dictation.
    if (totals.bytes > 0) {
        const auto before = m_audioSendCounter.add(totals.chunks, totals.bytes);
        if (before.chunks == 0)
            instrumentation->record(DictationInstrumentation::Event::audioFirstChunkSent,
                { { QStringLiteral("provider"), fromStd(config.provider) },
                    { QStringLiteral("bytes"), qint64(totals.bytes) }, { QStringLiteral("startupBuffered"), true },
                    { QStringLiteral("startupBufferedChunks"), qint64(totals.chunks) } });
    }
    instrumentation->record(DictationInstrumentation::Event::providerOpened,
        { { QStringLiteral("startupBufferedBytes"), qint64(totals.bytes) },
            { QStringLiteral("startupBufferedChunks"), qint64(totals.chunks) } });
    // The duration starts with listening, so the time spent connecting is not part of it.
    startDurationTimer();
    // The state must be listening before the deferred stop is applied, because
    // performStopAndInsert() refuses any other. A key released early thus stops the dictation as
    // soon as the buffered audio is sent.
    setState(State::listening);
    if (applyDeferredStop())
        stopAndInsert();
}

QCoro::Task<void> DictationManager::readTargetAndContext(Mode mode, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    auto target = co_await m_platform.frontApplication();
    if (!alive || generation != m_generation)
        co_return;
    // Stored before the context is read, so the paste knows its application even if the context is
    // slow or never arrives in time.
    m_targetApp = target;
    // The text around the cursor is requested only if something will use it. With level "none" an
    // ordinary dictation does without it, while a translation still asks for it.
    const bool textboxWanted
        = m_contextAwareFormatting && (m_cleanupLevel != QStringLiteral("none") || mode == Mode::translation);
    auto context = co_await m_platform.captureContext(target, textboxWanted);
    // Checked again after the second await: a slow answer must not become the context of the next
    // dictation.
    if (!alive || generation != m_generation)
        co_return;
    m_dictationContext = std::move(context);
}

// Marks the current instrumentation session as failed and, if a report context is given, sends a
// crash report too. In that report the stage is replaced by the context.
void DictationManager::recordFailure(
    const std::exception_ptr& error, const QVariantMap& metadata, const QString& reportContext)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        if (m_instrumentation)
            m_instrumentation->fail(failure, metadata);
        if (!reportContext.isEmpty()) {
            QVariantMap report = metadata;
            report.remove(QStringLiteral("stage"));
            report.insert(QStringLiteral("context"), reportContext);
            CrashReporting::captureError(failure, report);
        }
    } catch (...) {
    }
    // Dropped whatever happened above, so that a later cancel or reset does not also mark the
    // failed session as cancelled or complete.
    m_instrumentation.reset();
}

// The single way out for a start that failed after it had taken resources. The message is set
// before the reset, which leaves m_error alone, so the sentence stays visible once the manager is
// idle.
QCoro::Task<void> DictationManager::failStart(std::exception_ptr error)
{
    qCCritical(dictationlog::manager()) << "Failed to start dictation";
    setError(UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
    recordFailure(error, { { QStringLiteral("stage"), QStringLiteral("start") } });
    co_await resetToIdle();
}

// Gets the configuration from the vault, or straight from the backend if there is no vault. Errors
// are thrown to startDictation(), which turns them into a failed start.
QCoro::Task<RealtimeTranscriptionSessionConfig> DictationManager::fetchSessionConfig(QString language)
{
    // Copied before the awaits, because a cancel resets the member while the mint is running. The
    // record lambda refers to this local.
    auto instrumentation = m_instrumentation;
    const auto record
        = [&instrumentation](const RealtimeTranscriptionSessionConfig& config, bool prefetched, std::int64_t ageMs) {
              if (!instrumentation)
                  return;
              const QString provider = fromStd(config.provider);
              const QString model = fromStd(config.model);
              instrumentation->record(prefetched ? DictationInstrumentation::Event::tokenPrefetchHit
                                                 : DictationInstrumentation::Event::tokenPrefetchMiss,
                  { { QStringLiteral("provider"), provider }, { QStringLiteral("model"), model },
                      { QStringLiteral("tokenAgeMs"), qint64(ageMs) } });
              instrumentation->record(DictationInstrumentation::Event::tokenMinted,
                  { { QStringLiteral("provider"), provider }, { QStringLiteral("model"), model },
                      { QStringLiteral("prefetchHit"), prefetched }, { QStringLiteral("tokenAgeMs"), qint64(ageMs) } });
          };
    if (m_vault) {
        const RealtimeTranscriptionSessionConfigVault::Key vaultKey { language, 1,
            RealtimeTranscriptionPurpose::dictation };
        const QString provider = QString::fromLatin1(kProvider);
        const QString model = QString::fromLatin1(kModel);
        // The vault says whether the configuration was prefetched and how old it is; both go into
        // the records, as a hit or a miss and again with the minted token.
        auto taken = co_await m_vault->take(vaultKey, provider, model);
        record(taken.config, taken.prefetched, taken.tokenAgeMilliseconds);
        co_return std::move(taken.config);
    }
    auto backend = m_backend;
    // A token that nobody cancels. If the dictation is cancelled meanwhile, the answer is dropped
    // by the generation check in startDictation().
    CancellationToken never;
    auto config = co_await backend->createTranscriptionSession(language, std::move(never));
    record(config, false, 0);
    co_return config;
}

// ---- Live transcript ----

QString DictationManager::liveTranscript() const
{
    // Final pieces first, then the piece still being recognised. With "Hello there" and "how are"
    // committed and "you" as interim, the result is "Hello there how are you".
    QStringList committed;
    for (const auto& text : m_committedTexts)
        committed << text;
    const QString joined = committed.join(QLatin1Char(' '));
    if (m_currentInterim.isEmpty())
        return joined;
    return joined.isEmpty() ? m_currentInterim : joined + QLatin1Char(' ') + m_currentInterim;
}

// Encodes the microphone audio and hands it to the buffer: first the pre-roll, then live buffers
// until the lease's stream ends, then the encoder's remainder. It holds its own lease value,
// buffer and encoder, and touches the manager only after checking that it is alive.
QCoro::Task<void> DictationManager::pumpProviderAudio(std::shared_ptr<DictationStartupAudioBuffer> buffer,
    AudioEngineHost::Lease lease, std::shared_ptr<DictationInstrumentation::Session> session,
    AsyncStreamContinuation<bool> ended, CancellationToken token, std::uint64_t generation)
{
    // Declared first, so it is destroyed last and the end is announced only when the encoder and
    // the other locals are gone.
    EndSignal endSignal { ended };
    const auto alive = m_lifetime.alive();
    RealtimePCMEncoder encoder(16000, 1);
    int sent = 0;
    const auto preRollCount = static_cast<int>(lease.preRoll.size());
    std::size_t preRollIndex = 0;
    while (true) {
        if (token.isCancelled())
            co_return;
        std::optional<QByteArray> bytes;
        bool last = false;
        // The pre-roll was recorded before the live stream, so it is sent completely before the
        // first live buffer is pulled; otherwise the words would reach the provider out of order.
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
            // An absent buffer means the stream has ended, which is the normal course after
            // stopAudio() has released the lease.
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
                last = true;
            }
        }
        // The encoder may give nothing for a buffer, and an empty chunk is not worth sending. On
        // the last round there is nothing more to wait for, so the pump ends.
        if (!bytes || bytes->isEmpty()) {
            if (last)
                co_return;
            continue;
        }
        // Until the provider is attached this only stores the bytes; afterwards it sends them.
        // Awaiting it keeps the chunks in order.
        auto appended = co_await captured(buffer->append(std::move(*bytes)));
        if (!alive)
            co_return;
        if (appended.failed()) {
            qCWarning(dictationlog::providerConsole()).noquote()
                << QStringLiteral("[Dictation/Provider] startup audio send failed provider=%1: %2")
                       .arg(QString::fromLatin1(kProvider),
                           UserFacingErrorFormatter::message(appended.error(), UserFacingErrorContext::generic));
            handleStartupAudioFailure(appended.error(), generation);
            co_return;
        }
        // Only chunks that really went out are counted. Stored ones give another result and are
        // counted by startDictation() when the buffer is flushed.
        if (const auto* forwarded = std::get_if<DictationStartupAudioBuffer::Sent>(&appended.value())) {
            const auto before = m_audioSendCounter.add(1, forwarded->bytes);
            if (before.chunks == 0 && session)
                session->record(DictationInstrumentation::Event::audioFirstChunkSent,
                    { { QStringLiteral("provider"), QString::fromLatin1(kProvider) },
                        { QStringLiteral("bytes"), qint64(forwarded->bytes) },
                        { QStringLiteral("startupBuffered"), false } });
            ++sent;
            // Logs chunks 1, 2, 3, 20, 40 and so on, enough to see that audio flows without a line
            // for each chunk.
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

// Ends the dictation when the microphone or the sending of audio fails, at any time and not only
// during the start. A pump left over from an earlier dictation is ignored by its generation.
void DictationManager::handleStartupAudioFailure(const std::exception_ptr& error, std::uint64_t generation)
{
    if (generation != m_generation || m_state == State::idle)
        return;
    const QString sentence = UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation);
    // Recorded now, while the session is still there; this also clears it, so the cancel below
    // does not count the failure as a cancellation.
    recordFailure(error, { { QStringLiteral("stage"), QStringLiteral("startup_audio") } });
    QPointer<DictationManager> self(this);
    // Queued so that the cancel runs after the pump has returned, rather than inside the coroutine
    // that it is about to cancel. The weak pointer covers a manager destroyed in between.
    QMetaObject::invokeMethod(
        this,
        [self, sentence] {
            if (self)
                self->cancel(true, sentence);
        },
        Qt::QueuedConnection);
}

// Handles the provider's events one after another: the next is pulled only when the last has been
// dealt with, so the transcript grows in the order the pieces came.
QCoro::Task<void> DictationManager::runSessionEventLoop(
    AsyncStream<TranscriptionEvent> events, CancellationToken token, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    while (true) {
        auto event = co_await events.next();
        if (!event || !alive || token.isCancelled() || generation != m_generation)
            co_return;
        co_await handleSessionEvent(std::move(*event));
        // The handler may have awaited a whole cancel, during which the manager can go. The token
        // and generation are tested with the next event.
        if (!alive)
            co_return;
    }
}

QCoro::Task<void> DictationManager::handleSessionEvent(TranscriptionEvent event)
{
    auto instrumentation = m_instrumentation;
    // Reports the first recognised text once per dictation, whether it comes as interim or final.
    // resetToIdle() clears the flag.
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
        // An interim text replaces the one before it, since it is a new reading of the same speech
        // and not a continuation.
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
        // The committed text takes the place of the interim one; left in, the same words would
        // show twice in the live transcript.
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
        // After the stop a warning is only recorded: the transcript is already being finished and
        // the words in hand are still used.
        if (m_state != State::listening)
            break;
        const QString message = providerErrorMessage(warning, m_language.current());
        // A long hands-free session should not end over a passing trouble, so the message is shown
        // and listening goes on. The report is marked as recovered to tell it from a fatal one.
        if (m_isHandsFree && survivableHandsFree(warning.kind())) {
            setError(message);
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
        // Keeps the words said so far and shows the warning's message. The cancel raises the
        // generation, so the event loop ends after this event.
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
        // The manager closed the session itself, so there is nothing to report to the user.
        if (event.closeReason.kind == ProviderCloseReason::Kind::clientRequested)
            break;
        // Only a close during connecting or listening cuts the dictation short. Once the stop has
        // begun, the provider is expected to end the session.
        if (m_state != State::listening && m_state != State::connecting)
            break;
        const QString lost = QStringLiteral("Connection to the transcription service was lost. Try again.");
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

// Replaces a timer that may still run; two loops at once would count each second twice.
void DictationManager::startDurationTimer()
{
    if (m_timerTask)
        m_timerTask->cancel();
    m_timerTask.emplace();
    durationLoop(m_timerTask->token());
}

// Counts whole seconds, one for each completed sleep: stopping after 3.7 seconds leaves a duration
// of 3. It also emits changed so that the display of the time moves.
QCoro::Task<void> DictationManager::durationLoop(CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = m_clock;
    while (!token.isCancelled()) {
        auto slept = co_await captured(sleepFor(std::chrono::seconds(1), token, clock));
        if (slept.failed() || token.isCancelled() || !alive)
            co_return;
        m_dictationDuration += 1;
        Q_EMIT changed();
    }
}

// Takes the remembered release once and clears it. In hands-free mode a release does not stop the
// dictation, so the flag is left without effect.
bool DictationManager::applyDeferredStop()
{
    if (!m_deferredStop || m_isHandsFree)
        return false;
    m_deferredStop = false;
    breadcrumb(
        QStringLiteral("deferred stop applied"), CrashLevel::info, { { QStringLiteral("state"), stateName(m_state) } });
    return true;
}

// ---- Stop ----

std::int64_t DictationManager::dictationTailWait(std::int64_t frames, double sampleRate)
{
    // Without a buffer size or a usable rate the shortest wait is used. The test is written as
    // !(sampleRate > 0) so that NaN is caught as well.
    if (frames <= 0 || !(sampleRate > 0))
        return 150;
    // Waits for two buffers of audio plus 80 ms, kept between 150 and 450 ms. 4096 frames at 48000
    // Hz last 85.3 ms and give 251; at 16000 Hz they give 592, cut to 450; 480 frames at 48000 Hz
    // give 100, raised to 150.
    const double ms = std::ceil(static_cast<double>(frames) / sampleRate * 1000.0 * 2.0 + 80.0);
    // Compared before the conversion, because turning an infinite or too large double into an
    // integer is undefined.
    if (!std::isfinite(ms) || ms >= 450.0)
        return 450;
    return std::max<std::int64_t>(150, static_cast<std::int64_t>(ms));
}

// Applies the entries in order, each to the result of the one before. The search ignores case and
// is a plain substring search, so with "bob" for "Rob" the text "ask bob and BOB" becomes "ask Rob
// and Rob".
QString DictationManager::applyReplacements(QString text, const std::vector<std::pair<QString, QString>>& entries)
{
    for (const auto& [word, replacement] : entries) {
        // An empty word would be found at each position without moving the search forward, so the
        // loop would not end.
        if (word.isEmpty() || replacement == word)
            continue;
        QString result;
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(word, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            result += QStringView(text).mid(from, at - from);
            result += replacement;
            // The search goes on behind the match in the old text and never looks at what was
            // inserted. Replacing "a" by "aa" therefore ends, and does not grow without limit.
            from = at + word.size();
        }
        result += QStringView(text).mid(from);
        text = std::move(result);
    }
    return text;
}

// The task's presence marks a stop in progress, so a second one, from the key or the toggle, does
// nothing. It is cleared by a refused stop, by cancel() and by resetToIdle().
void DictationManager::stopAndInsert()
{
    if (m_stopAndInsertTask)
        return;
    m_stopAndInsertTask.emplace();
    performStopAndInsert(m_generation);
}

// Whether the stop that began with this generation has lost its purpose. It is asked after awaits
// on the way to the transcript; a cancelled dictation is cleaned up by cancel(), so the caller
// just returns.
bool DictationManager::abandoned(std::uint64_t generation) const
{
    return generation != m_generation || (m_state != State::processing && m_state != State::inserting)
        || m_dictationCancellationRequested || !m_stopAndInsertTask || m_stopAndInsertTask->isCancelled();
}

// Runs the stop: ends the audio, asks the provider for its final segments and passes them on. The
// order matters, as audio that arrives after the session has finished would be missing from the
// transcript.
QCoro::Task<void> DictationManager::performStopAndInsert(std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    if (m_state != State::listening || generation != m_generation) {
        breadcrumb(
            QStringLiteral("stop ignored"), CrashLevel::warning, { { QStringLiteral("state"), stateName(m_state) } });
        CrashReporting::captureErrorRateLimited(
            DictationInstrumentationError::unknown(QStringLiteral("stop called while not listening")),
            QStringLiteral("dictation.stop_ignored.") + stateName(m_state),
            QVariantMap { { QStringLiteral("stage"), QStringLiteral("stop.guard") },
                { QStringLiteral("state"), stateName(m_state) } });
        // Cleared because no stop is running after all; left in place it would make
        // stopAndInsert() ignore the next real one.
        m_stopAndInsertTask.reset();
        co_return;
    }
    setState(State::processing);
    if (m_instrumentation)
        m_instrumentation->record(DictationInstrumentation::Event::finalizingStarted,
            { { QStringLiteral("durationMs"), qint64(m_dictationDuration * 1000) } });
    co_await stopAudio();
    if (!alive)
        co_return;
    if (abandoned(generation))
        co_return;
    std::vector<LiveTranscriptSegment> segments;
    if (auto session = m_providerSession) {
        // The wait for the provider is limited by kFinishTimeout and can be cancelled. abandoned()
        // has just confirmed that the task exists, and nothing is awaited in between.
        auto finished = co_await captured(session->finish(kFinishTimeout, m_stopAndInsertTask->token()));
        if (!alive)
            co_return;
        // A failed finish is not the end of the dictation: the segments stay empty and
        // finalizeTranscript() falls back on the live transcript.
        if (!finished.failed())
            segments = std::move(finished).value();
    }
    co_await finalizeTranscript(std::move(segments), generation);
}

// Lets the last words reach the microphone buffers, returns the lease, which ends the pump's
// stream, and then waits until the pump has passed on the rest.
QCoro::Task<void> DictationManager::stopAudio()
{
    const auto alive = m_lifetime.alive();
    const std::uint64_t generation = m_generation;
    if (m_activeAudioLease) {
        // The wait depends on the rate at which the device delivers buffers, not on the 16000 Hz
        // sent to the provider; that value only stands in when the device's format is unknown.
        const double rate
            = m_activeAudioLease->nativeInputFormat ? m_activeAudioLease->nativeInputFormat->sampleRate : 16000.0;
        const auto wait = std::chrono::milliseconds(dictationTailWait(kTailFrames, rate));
        const CancellationToken token = m_stopAndInsertTask ? m_stopAndInsertTask->token() : CancellationToken();
        if (!token.isCancelled())
            co_await captured(sleepFor(wait, token, m_clock));
        if (!alive || abandoned(generation))
            co_return;
        // Tested again after the sleep, as the lease may have been returned by another path
        // meanwhile.
        if (m_activeAudioLease) {
            const Uuid id = m_activeAudioLease->id;
            // Cleared before the await, so that a reset running during the release doesn't find
            // the lease and return it a second time.
            m_activeAudioLease.reset();
            co_await m_platform.releaseLease(id);
            if (!alive)
                co_return;
        }
    }
    if (m_providerAudioEnded) {
        // The stream is moved to a local because resetToIdle() clears the member and may run while
        // this waits.
        auto ended = std::move(*m_providerAudioEnded);
        m_providerAudioEnded.reset();
        co_await ended.next();
        if (!alive)
            co_return;
        // After a cancel the member may already belong to the next dictation, whose pump must keep
        // its task.
        if (generation == m_generation)
            m_providerAudioTask.reset();
    }
}

// Chooses the final text, puts it on disk and hands it to the step of the active mode. If nothing
// was cancelled meanwhile, it ends by resetting the manager, so those steps return without doing
// so themselves.
QCoro::Task<void> DictationManager::finalizeTranscript(
    std::vector<LiveTranscriptSegment> segments, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    if (abandoned(generation))
        co_return;
    // The event loop is stopped before the transcript is read, so that a late piece or a close
    // can't change the state during the clean-up.
    if (m_sessionEventTask) {
        m_sessionEventTask->cancel();
        m_sessionEventTask.reset();
    }
    // Stopping the timer fixes the duration, so the time taken by the clean-up or the translation
    // is not added to it.
    if (m_timerTask) {
        m_timerTask->cancel();
        m_timerTask.reset();
    }
    QStringList parts;
    for (const auto& segment : segments)
        parts << fromStd(segment.text);
    const QString providerText = parts.join(QLatin1Char(' ')).trimmed();
    const QString live = liveTranscript();
    // The provider's finished text is offered first and the live transcript second. The second
    // matters when the finish failed or timed out and there are no segments.
    std::vector<std::optional<QString>> candidates;
    candidates.emplace_back(providerText.isEmpty() ? std::nullopt : std::optional<QString>(providerText));
    candidates.emplace_back(live);
    const QString finalText = RealtimeTranscriptCandidateSelector::select(candidates);
    const auto counts = m_audioSendCounter.read();
    const auto durationMs = qint64(m_dictationDuration * 1000);
    if (m_instrumentation)
        m_instrumentation->record(DictationInstrumentation::Event::transcriptFinalized,
            { { QStringLiteral("durationMs"), durationMs },
                { QStringLiteral("audioChunksSent"), qint64(counts.chunks) },
                { QStringLiteral("audioBytesSent"), qint64(counts.bytes) },
                { QStringLiteral("providerSegmentCount"), qint64(segments.size()) },
                { QStringLiteral("providerChars"), qint64(characterCount(providerText)) },
                { QStringLiteral("liveChars"), qint64(characterCount(live)) },
                { QStringLiteral("selectedChars"), qint64(characterCount(finalText)) } });
    if (finalText.isEmpty()) {
        qCInfo(dictationlog::manager()) << "No text transcribed — nothing to insert";
        // An empty result counts as a failure only after at least one full second of listening; a
        // shorter one is taken for a brief touch of the key. Either way no error is shown.
        if (m_dictationDuration >= 1.0 && m_instrumentation) {
            m_instrumentation->fail(
                DictationInstrumentationError::unknown(QStringLiteral("no transcript after finalization")),
                { { QStringLiteral("stage"), QStringLiteral("finalize") }, { QStringLiteral("durationMs"), durationMs },
                    { QStringLiteral("audioChunksSent"), qint64(counts.chunks) },
                    { QStringLiteral("audioBytesSent"), qint64(counts.bytes) },
                    { QStringLiteral("providerSegmentCount"), qint64(segments.size()) } });
            m_instrumentation.reset();
        }
        co_await resetToIdle();
        co_return;
    }
    qCInfo(dictationlog::manager()).noquote()
        << QStringLiteral("Transcribed %1 characters").arg(characterCount(finalText));
    QString text = finalText;
    // Only words with a replacement take part. All words of the dictionary, as key terms, also go
    // to the provider and to the clean-up.
    if (m_stores.dictionary) {
        std::vector<std::pair<QString, QString>> entries;
        for (const auto& word : m_stores.dictionary->words())
            if (word.replacement)
                entries.emplace_back(fromStd(word.word), fromStd(*word.replacement));
        text = applyReplacements(text, entries);
    }
    // From here until the paste the words exist only in memory: a record on
    // disk lets the next start keep them if this process does not live that long.
    if (m_activeMode != Mode::askAnything) {
        // An older record is removed before its path is overwritten, or nothing in this session
        // would remember to delete it.
        settlePendingRecord();
        m_pendingRecord = dictationpending::write(text, m_dictationDuration, m_platform.dataFolder());
        // Holds the same text as the record. cancel() and resetToIdle() save this one, which has
        // the replacements applied, rather than the live transcript.
        m_pendingText = text;
    }
    switch (m_activeMode) {
    case Mode::dictation:
        co_await finishWithCleanup(text, generation);
        break;
    case Mode::translation:
        co_await finishWithTranslation(text, generation);
        break;
    case Mode::askAnything:
        co_await finishWithAskAnything(text, generation);
        break;
    }
    // After a cancel the generation has moved on and cancel() does the reset itself; a second one
    // here could hit a dictation that has just begun.
    if (!alive || generation != m_generation)
        co_return;
    co_await resetToIdle();
}

// ---- Clean-up and translation ----

QStringList DictationManager::vocabulary() const
{
    return m_stores.dictionary ? m_stores.dictionary->keyTerms() : QStringList();
}

// Empty when the setting is off, and also when the context has not arrived by the time the request
// is made.
std::optional<DictationCleanupContext> DictationManager::requestContext() const
{
    return m_contextAwareFormatting ? m_dictationContext : std::nullopt;
}

// Saves dictated words that will not be pasted, to the history and to a recovery file, and sets
// one message. It acts once per dictation: m_textHandedOver tells whether the words have already
// gone somewhere, and later calls only show their failure.
void DictationManager::keepDictatedText(const QString& text, std::optional<QString> failure)
{
    if (m_textHandedOver) {
        if (failure)
            setError(*failure);
        return;
    }
    m_textHandedOver = true;
    // There are no words worth keeping, so only the record is settled and the failure shown.
    if (text.trimmed().isEmpty()) {
        settlePendingRecord();
        if (failure)
            setError(*failure);
        return;
    }
    if (m_stores.history)
        m_stores.history->addEntry(text, std::nullopt, m_dictationDuration);
    std::optional<QString> file;
    // The file is a second copy, so failing to write it is only logged; the history entry has been
    // made already if there is a history.
    try {
        file = writeRecoveryFile(text, m_platform.dataFolder());
    } catch (const std::exception& notWritten) {
        qCWarning(dictationlog::manager()).noquote() << "Recovery copy not written:" << describeException(notWritten);
    }
    // The record goes last, after both copies were attempted. If the process ends before this, the
    // next start still finds the words.
    settlePendingRecord();
    // One message, published once: what went wrong and where the words are.
    if (file) {
        // The sentence is the given failure, else the message already shown, else a general one;
        // the place of the copy is added to it. Without a file an existing message is left as it
        // is.
        const QString sentence = failure.value_or(
            m_error.value_or(UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::dictation)));
        setError(insertionFailureMessage(sentence, m_language.current()));
    } else if (failure) {
        setError(*failure);
    }
}

// Sends the transcript to the clean-up service, shows the answer as it streams in and inserts the
// finished text. On a failure the dictated words are saved and not pasted.
QCoro::Task<void> DictationManager::finishWithCleanup(QString text, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    // With clean-up off the transcript is inserted as it is, and the history gets no cleaned
    // version.
    if (m_cleanupLevel == QStringLiteral("none")) {
        const std::optional<QString> noCleanedText;
        co_await insertFinalText(text, text, noCleanedText, generation);
        co_return;
    }
    // Used for each failure of the clean-up. It does not reset the manager; that follows in
    // finalizeTranscript() when this method returns.
    const auto fail = [this, &text](const std::exception_ptr& error) {
        qCCritical(dictationlog::manager()) << "AI cleanup failed";
        const auto rawChars = qint64(characterCount(text));
        recordFailure(error,
            { { QStringLiteral("stage"), QStringLiteral("cleanup") }, { QStringLiteral("rawChars"), rawChars } },
            QStringLiteral("dictation.cleanup"));
        // The dictated words are not lost with the clean-up.
        keepDictatedText(text, UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
    };
    auto backend = m_backend;
    if (!backend) {
        fail(std::make_exception_ptr(
            cleanupError(2, QStringLiteral("AI cleanup is enabled but the API client is unavailable."))));
        co_return;
    }
    const QStringList vocab = vocabulary();
    const auto context = requestContext();
    // Each stream has its own id. The preview shows a stream only while its id is the visible one,
    // so pieces of a stream that was put aside are not displayed.
    const QUuid id = QUuid::createUuid();
    m_cleanupStreamSnapshots.insert(id, QString());
    m_visibleCleanupStreamID = id;
    m_cleanupPreview.clear();
    if (m_instrumentation)
        m_instrumentation->record(DictationInstrumentation::Event::cleanupRequested,
            { { QStringLiteral("rawChars"), qint64(characterCount(text)) },
                { QStringLiteral("vocabularyCount"), qint64(vocab.size()) }, { QStringLiteral("streaming"), true } });
    m_cleanupStreamTask.emplace();
    const CancellationToken token = m_cleanupStreamTask->token();

    // alive is tested first, because the other conditions read members of the manager.
    const auto stillWanted = [this, &alive, &token, generation] {
        return alive && !token.isCancelled() && !m_dictationCancellationRequested && generation == m_generation;
    };
    const auto timedOut = [] {
        return std::make_exception_ptr(cleanupError(5, QStringLiteral("Dictation cleanup did not answer in time.")));
    };
    // Opening the request has its own deadline; the stream deadline further down then limits the
    // wait for the first event and the gaps between events. A service that opens but stays silent
    // is caught by the second.
    auto request = withDeadline(
        backend->streamDictationCleanup(text, vocab, context), m_clock, kServiceFirstAnswerTimeout, token);
    auto opened = co_await captured(std::move(request));
    if (!stillWanted())
        co_return;
    if (opened.failed()) {
        fail(isDeadline(opened.error()) ? timedOut() : opened.error());
        co_return;
    }
    const StreamDeadline deadline { &m_clock, kServiceFirstAnswerTimeout, kServiceAnswerGapTimeout };
    auto [events, registration] = cancellableStream(std::move(opened).value(), token, deadline);
    std::optional<QString> result;
    std::exception_ptr failure;
    while (true) {
        auto pulled = co_await captured(events.next());
        if (!stillWanted())
            co_return;
        if (pulled.failed()) {
            failure = pulled.error();
            break;
        }
        auto& event = pulled.value();
        // The stream ended without its closing event, so the text may be cut off. It is treated as
        // a failure and the pieces received are not inserted.
        if (!event) {
            failure = std::make_exception_ptr(
                cleanupError(4, QStringLiteral("Dictation cleanup stream ended before completion.")));
            break;
        }
        if (const auto* piece = event->as<DictationCleanupStreamEvent::Token>()) {
            QString& snapshot = m_cleanupStreamSnapshots[id];
            snapshot += fromStd(piece->text);
            if (m_visibleCleanupStreamID == id) {
                m_cleanupPreview = snapshot;
                Q_EMIT changed();
            }
        } else if (const auto* done = event->as<DictationCleanupStreamEvent::Done>()) {
            // The closing event brings the whole text, which replaces the pieces added up so far.
            const QString cleaned = fromStd(done->text);
            m_cleanupStreamSnapshots[id] = cleaned;
            if (m_visibleCleanupStreamID == id) {
                m_cleanupPreview = cleaned;
                Q_EMIT changed();
            }
            if (m_instrumentation)
                m_instrumentation->record(DictationInstrumentation::Event::cleanupCompleted,
                    { { QStringLiteral("rawChars"), qint64(characterCount(text)) },
                        { QStringLiteral("cleanedChars"), qint64(characterCount(cleaned)) },
                        { QStringLiteral("model"), done->model ? fromStd(*done->model) : QStringLiteral("unknown") },
                        { QStringLiteral("latencyMs"), qint64(done->latencyMs) },
                        { QStringLiteral("inputTokens"), qint64(done->inputTokens.value_or(-1)) },
                        { QStringLiteral("outputTokens"), qint64(done->outputTokens.value_or(-1)) },
                        { QStringLiteral("cachedTokens"), qint64(done->cachedTokens.value_or(-1)) },
                        { QStringLiteral("streaming"), true } });
            result = cleaned;
            break;
        } else if (const auto* streamError = event->as<DictationCleanupStreamEvent::Error>()) {
            failure = std::make_exception_ptr(
                cleanupError(3, fromStd(streamError->code) + QStringLiteral(": ") + fromStd(streamError->message)));
            break;
        }
    }
    if (failure) {
        // A cancelled stream is not an error to show: whoever cancelled it has already decided
        // what happens to the words.
        if (isCancellation(failure))
            co_return;
        fail(isDeadline(failure) ? timedOut() : failure);
        co_return;
    }
    if (m_state == State::idle || m_state == State::connecting || m_state == State::listening)
        co_return;
    m_cleanupStreamTask.reset();
    // The loop leaves by break with either a failure, handled above, or a result, so the result is
    // present here.
    m_cleanupPreview = *result;
    qCInfo(dictationlog::manager()).noquote() << QStringLiteral("AI cleanup: %1 → %2 chars (vocab=%3)")
                                                     .arg(characterCount(text))
                                                     .arg(characterCount(*result))
                                                     .arg(vocab.size());
    // A blank answer would paste nothing of what was said, so it is handled as a failure and the
    // dictated words are saved.
    if (result->trimmed().isEmpty()) {
        fail(std::make_exception_ptr(cleanupError(1, QStringLiteral("Dictation cleanup did not return text."))));
        co_return;
    }
    const QString cleaned = *result;
    // The history gets a cleaned version only if it differs from the raw text; an unchanged one
    // would store the same words twice.
    const std::optional<QString> cleanedText = cleaned != text ? result : std::nullopt;
    co_await insertFinalText(cleaned, text, cleanedText, generation);
}

// Translates the transcript in one request, without a preview, and inserts the result. As with the
// clean-up, a failure saves the dictated words in the original language.
QCoro::Task<void> DictationManager::finishWithTranslation(QString text, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    auto backend = m_backend;
    if (!backend) {
        const DictationDomainError error(QStringLiteral("is.dumari.velldesk.dictation.translation"), 1,
            QStringLiteral("AI translation is unavailable because the API client is not configured."));
        if (m_instrumentation)
            m_instrumentation->fail(error, { { QStringLiteral("stage"), QStringLiteral("translation") } });
        // Cleared so that the reset which follows does not mark the failed session as complete.
        m_instrumentation.reset();
        keepDictatedText(text, UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
        co_return;
    }
    // A stored code that is not in the catalogue falls back to English. The catalogue must contain
    // "en", because its entry is dereferenced here in each case, even when the first lookup
    // succeeds.
    const auto target = TranslationLanguageCatalog::entry(m_translationStore->selectedLanguageCode())
                            .value_or(*TranslationLanguageCatalog::entry(QStringLiteral("en")));
    const QStringList vocab = vocabulary();
    const auto context = requestContext();
    auto request = withDeadline(backend->translateDictation(text, target.code, target.englishName, vocab, context),
        m_clock, kTranslationTimeout);
    auto translated = co_await captured(std::move(request));
    // The request is not given a cancellation token, so after a cancel its answer may still
    // arrive; it is dropped here.
    if (!alive || generation != m_generation || m_dictationCancellationRequested)
        co_return;
    // An empty pointer means success. The tests below read translated.value() only in that case.
    std::exception_ptr failure = translated.failed() ? translated.error() : nullptr;
    // The plain deadline error is replaced by one of the translation's own, so the report names
    // the service that did not answer.
    if (failure && isDeadline(failure))
        failure
            = std::make_exception_ptr(DictationDomainError(QStringLiteral("is.dumari.velldesk.dictation.translation"),
                3, QStringLiteral("Dictation translation did not answer in time.")));
    // A blank translation would paste nothing of what was said.
    if (!failure && translated.value().trimmed().isEmpty())
        failure
            = std::make_exception_ptr(DictationDomainError(QStringLiteral("is.dumari.velldesk.dictation.translation"),
                2, QStringLiteral("Dictation translation did not return text.")));
    if (failure) {
        qCCritical(dictationlog::manager()) << "AI translation failed";
        const QString sentence = UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
        const auto rawChars = qint64(characterCount(text));
        recordFailure(failure,
            { { QStringLiteral("stage"), QStringLiteral("translation") }, { QStringLiteral("rawChars"), rawChars },
                { QStringLiteral("target"), target.code } },
            QStringLiteral("dictation.translation"));
        keepDictatedText(text, sentence);
        co_return;
    }
    const QString result = translated.value();
    qCInfo(dictationlog::manager()).noquote() << QStringLiteral("AI translation: %1 → %2 chars target=%3 vocab=%4")
                                                     .arg(characterCount(text))
                                                     .arg(characterCount(result))
                                                     .arg(target.code)
                                                     .arg(vocab.size());
    const std::optional<QString> translatedText = result != text ? std::optional<QString>(result) : std::nullopt;
    co_await insertFinalText(result, text, translatedText, generation);
}

// ---- Ask Anything ----

QCoro::Task<void> DictationManager::finishWithAskAnything(QString text, std::uint64_t generation)
{
    // Sends the question to the assistant and streams the answer into the panel. Nothing is
    // pasted, and neither the question nor the answer is added to the history on this path unless
    // the backend is absent.
    const auto alive = m_lifetime.alive();
    const auto askError = [](int code, QString description) {
        return DictationDomainError(QStringLiteral("is.dumari.velldesk.dictation.ask"), code, std::move(description));
    };
    auto backend = m_backend;
    if (!backend) {
        const auto error
            = askError(1, QStringLiteral("Ask Anything is unavailable because the API client is not configured."));
        if (m_instrumentation)
            m_instrumentation->fail(error, { { QStringLiteral("stage"), QStringLiteral("ask_anything") } });
        m_instrumentation.reset();
        keepDictatedText(text, UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
        co_return;
    }
    // The question is now held for the panel, so a later cancel does not save it as an unfinished
    // dictation.
    m_textHandedOver = true;
    m_askAnythingQuestion = text;
    m_askAnythingAnswer.clear();
    m_isAskAnythingStreaming = true;
    Q_EMIT askAnythingPresented();
    // The panel takes over from the overlay. The flag keeps resetToIdle() from announcing the
    // hidden overlay again.
    if (m_overlayVisible) {
        m_overlayVisible = false;
        Q_EMIT overlayHidden();
    }
    Q_EMIT changed();
    const auto failWith = [this](const std::exception_ptr& error) {
        m_isAskAnythingStreaming = false;
        const QString sentence = UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation);
        // A partial answer stays readable when the stream breaks off; only an empty one is
        // replaced by the error sentence.
        if (m_askAnythingAnswer.isEmpty())
            m_askAnythingAnswer = sentence;
        setError(sentence);
        recordFailure(error, { { QStringLiteral("stage"), QStringLiteral("ask_anything") } },
            QStringLiteral("dictation.ask_anything"));
        Q_EMIT changed();
    };
    const auto stillWanted = [this, &alive, generation] {
        return alive && generation == m_generation && !m_dictationCancellationRequested;
    };
    const auto timedOut = [&askError](const std::exception_ptr& error) {
        return isDeadline(error)
            ? std::make_exception_ptr(askError(3, QStringLiteral("The assistant did not answer in time.")))
            : error;
    };
    // Creating the chat and sending the message are separate requests, each with the full
    // first-answer time, since the second needs the id given by the first.
    auto chatRequest = withDeadline(backend->createCompanionChat(), m_clock, kServiceFirstAnswerTimeout);
    auto chat = co_await captured(std::move(chatRequest));
    if (!stillWanted())
        co_return;
    if (chat.failed()) {
        failWith(timedOut(chat.error()));
        co_return;
    }
    auto sendRequest
        = withDeadline(backend->sendCompanionMessage(chat.value(), text), m_clock, kServiceFirstAnswerTimeout);
    auto opened = co_await captured(std::move(sendRequest));
    if (!stillWanted())
        co_return;
    if (opened.failed()) {
        failWith(timedOut(opened.error()));
        co_return;
    }
    // The stream is tied to the token of the stop, so that cancel() ends it. Without that task the
    // dictation has been taken down.
    if (!m_stopAndInsertTask)
        co_return;
    // The assistant has time limits of its own, separate from those of the clean-up.
    const StreamDeadline deadline { &m_clock, kAskAnythingFirstAnswerTimeout, kAskAnythingAnswerGapTimeout };
    auto [events, registration] = cancellableStream(std::move(opened).value(), m_stopAndInsertTask->token(), deadline);
    while (true) {
        auto pulled = co_await captured(events.next());
        if (!stillWanted())
            co_return;
        if (pulled.failed()) {
            if (!isCancellation(pulled.error()))
                failWith(timedOut(pulled.error()));
            co_return;
        }
        // The end of the stream counts as the end of the answer even without a closing event. The
        // clean-up treats the same case as a failure, because its text would be pasted.
        if (!pulled.value()) {
            m_isAskAnythingStreaming = false;
            Q_EMIT changed();
            co_return;
        }
        const CompanionStreamEvent& event = *pulled.value();
        if (const auto* token = std::get_if<CompanionStreamEvent::Token>(&event.value())) {
            // Each token is a piece to be added; unlike the clean-up, the closing event brings no
            // full text that replaces them.
            m_askAnythingAnswer += fromStd(token->text);
            Q_EMIT changed();
        } else if (std::holds_alternative<CompanionStreamEvent::Done>(event.value())) {
            m_isAskAnythingStreaming = false;
            Q_EMIT changed();
            co_return;
        } else if (const auto* streamError = std::get_if<CompanionStreamEvent::Error>(&event.value())) {
            failWith(std::make_exception_ptr(
                askError(2, fromStd(streamError->code) + QStringLiteral(": ") + fromStd(streamError->message))));
            co_return;
        }
    }
}

// ---- Insertion ----

QCoro::Task<void> DictationManager::insertFinalText(
    QString text, QString rawText, std::optional<QString> cleanedText, std::uint64_t generation)
{
    // Pastes the text, then records the outcome. text is what goes into the application, rawText
    // what was said, and cleanedText the changed version for the history or nothing.
    const auto alive = m_lifetime.alive();
    // The last check before text appears in another application. Nothing is awaited between here
    // and the call that inserts, so a cancel that came earlier always prevents the paste.
    if (m_state == State::idle || m_state == State::connecting || m_state == State::listening
        || m_dictationCancellationRequested || generation != m_generation
        || (m_stopAndInsertTask && m_stopAndInsertTask->isCancelled()))
        co_return;
    // Set before the paste begins: a cancel from now on must not save the text as unfinished, as
    // this method saves it whichever way the paste ends.
    m_textHandedOver = true;
    m_lastFinalTranscript = text;
    setState(State::inserting);
    auto instrumentation = m_instrumentation;
    const auto chars = qint64(characterCount(text));
    if (instrumentation)
        instrumentation->record(DictationInstrumentation::Event::insertionStarted,
            { { QStringLiteral("chars"), chars }, { QStringLiteral("hasTargetApp"), m_targetApp.has_value() } });
    // Copied before the await, since a dictation started meanwhile sets the member back to zero.
    const double duration = m_dictationDuration;
    auto inserted = co_await captured(m_platform.insertText(text, m_targetApp));
    // Only the manager's life is checked. The paste has succeeded or failed by now, and its result
    // is recorded even if the dictation was cancelled while it ran.
    if (!alive)
        co_return;
    if (!inserted.failed()) {
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::insertionCompleted,
                { { QStringLiteral("chars"), chars }, { QStringLiteral("automaticPaste"), true } });
        m_platform.playSound(QStringLiteral("Pop"));
        if (m_stores.history)
            m_stores.history->addEntry(rawText, cleanedText, duration);
        // Kept until the paste is done and the history has the words. If the process ends during
        // the paste, the record is still there for attachStores().
        settlePendingRecord();
        co_return;
    }
    if (instrumentation)
        instrumentation->record(DictationInstrumentation::Event::insertionCompleted,
            { { QStringLiteral("chars"), chars }, { QStringLiteral("automaticPaste"), false } });
    // The paste failed, so the text is written to a file where the user can find it; if that fails
    // too, the messages below do not promise a copy.
    std::optional<QString> file;
    try {
        file = writeRecoveryFile(text, m_platform.dataFolder());
    } catch (...) {
        file.reset();
    }
    CrashReporting::captureError(inserted.error(),
        QVariantMap { { QStringLiteral("action"), QStringLiteral("dictationInsert") },
            { QStringLiteral("hasRecoveryCopy"), file.has_value() } });
    QString message;
    // An insertion error has its own explanation, another error gets a general sentence, and both
    // mention the recovery copy only if it was written.
    try {
        std::rethrow_exception(inserted.error());
    } catch (const TextInsertionError& failure) {
        message = file ? insertionFailureMessage(failure.localizedDescription(), m_language.current())
                       : UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    } catch (const std::exception& failure) {
        message = file ? localizedText(QStringLiteral("We couldn't insert the dictated text into the current app. A "
                                                      "recovery copy was kept on this computer."),
                      QStringLiteral("Не удалось вставить продиктованный текст в текущее приложение. Резервная "
                                     "копия сохранена на этом компьютере."),
                      m_language.current())
                       : UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    } catch (...) {
        message = UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::dictation);
    }
    setError(message);
    // The history gets the words after a failed paste as well, so they can be copied from there.
    if (m_stores.history)
        m_stores.history->addEntry(rawText, cleanedText, duration);
    settlePendingRecord();
}

// ---- Cancel and reset ----

QCoro::Task<void> DictationManager::cancelDictation()
{
    // Used when something other than the user ends the dictation; the words said so far are saved.
    co_await cancel(true);
}

QCoro::Task<void> DictationManager::cancelByUser()
{
    // The user has thrown the dictation away, so its words are not saved and the pending record is
    // removed.
    co_await cancel(false);
}

// Saves the words at once, without an await and without changing the state, so it is done when it
// returns. It does nothing when idle or when the words have already been handed over.
void DictationManager::preserveForQuit()
{
    if (m_state == State::idle || m_textHandedOver)
        return;
    if (m_lastFinalTranscript && m_state == State::inserting)
        keepDictatedText(*m_lastFinalTranscript);
    else
        keepDictatedText(m_pendingRecord.isEmpty() ? liveTranscript() : m_pendingText);
}

// Ends the clean-up stream and forgets its pieces. The source is cancelled before it is dropped,
// because the reading coroutine holds only a token and learns of the end through it.
void DictationManager::cancelCleanupStream()
{
    if (m_cleanupStreamTask) {
        m_cleanupStreamTask->cancel();
        m_cleanupStreamTask.reset();
    }
    m_visibleCleanupStreamID.reset();
    m_cleanupStreamSnapshots.clear();
}

// Forgets the record in the same step as removing it. An empty m_pendingRecord is how the other
// methods know that no words are waiting on disk.
void DictationManager::settlePendingRecord()
{
    dictationpending::remove(std::exchange(m_pendingRecord, QString()));
    m_pendingText.clear();
}

// Connects the stores and takes in the records left on disk by a process that ended too early.
// Without a history nothing is read, and the records stay for a later start.
void DictationManager::attachStores(Stores stores)
{
    m_stores = stores;
    if (!m_stores.history)
        return;
    // Words a crash or a kill caught between the transcript and the paste.
    const auto records = dictationpending::leftBehind(m_platform.dataFolder());
    int kept = 0;
    for (const auto& record : records) {
        const QString text = fromStd(record.entry.rawText);
        m_stores.history->addEntry(text, std::nullopt, record.entry.durationSeconds);
        try {
            writeRecoveryFile(text, m_platform.dataFolder());
        } catch (const std::exception& failure) {
            qCWarning(dictationlog::manager()).noquote() << "Recovery copy not written:" << describeException(failure);
        }
        // Removed once the history has the words, even if the recovery copy failed; otherwise each
        // start would add the same dictation again.
        dictationpending::remove(record.path);
        ++kept;
    }
    // The message appears only if something was found, and once for all records together.
    if (kept == 0)
        return;
    qCInfo(dictationlog::manager()).noquote()
        << QStringLiteral("Kept %1 dictation(s) left unfinished by the last session").arg(kept);
    setError(localizedText(QStringLiteral("The last dictation was not finished when VellDesk closed. Its words are in "
                                          "the dictation history and in a recovery copy on this computer."),
        QStringLiteral("Последняя диктовка не завершилась до закрытия VellDesk. Её текст есть в истории диктовок и в "
                       "резервной копии на этом компьютере."),
        m_language.current()));
}

// Ends a dictation at any stage. The words are saved or dropped first, then the generation is
// raised to stop the running coroutines, and only then does it wait for the session to close. When
// idle it just shows the failure, if there is one.
QCoro::Task<void> DictationManager::cancel(bool keepText, std::optional<QString> failure)
{
    if (m_state == State::idle) {
        if (failure)
            setError(*failure);
        co_return;
    }
    // This comes before the generation and the tasks are touched, while the transcript is
    // complete. Text that has reached the record is preferred, as it is the final choice with the
    // replacements applied; before the stop there is only the live transcript.
    if (keepText)
        keepDictatedText(m_pendingRecord.isEmpty() ? liveTranscript() : m_pendingText, failure);
    else
        settlePendingRecord();
    ++m_generation;
    // Checked beside the generation by the clean-up, the translation, the assistant and the
    // insertion, so an answer arriving late is not used.
    m_dictationCancellationRequested = true;
    if (m_stopAndInsertTask) {
        m_stopAndInsertTask->cancel();
        m_stopAndInsertTask.reset();
    }
    qCInfo(dictationlog::manager()) << "Dictation cancelled";
    // A session that has already failed was cleared by recordFailure(), so it is not counted as
    // cancelled too.
    if (m_instrumentation) {
        m_instrumentation->cancel(QStringLiteral("user_or_system"));
        m_instrumentation.reset();
    }
    // Only cancelled here; the pump ends at its next check, and resetToIdle() drops the task.
    if (m_providerAudioTask)
        m_providerAudioTask->cancel();
    cancelCleanupStream();
    const auto alive = m_lifetime.alive();
    // A local pointer keeps the session alive during the await, whatever happens to the member.
    if (auto session = m_providerSession) {
        co_await session->close();
        if (!alive)
            co_return;
    }
    if (m_sessionEventTask) {
        m_sessionEventTask->cancel();
        m_sessionEventTask.reset();
    }
    if (m_timerTask) {
        m_timerTask->cancel();
        m_timerTask.reset();
    }
    co_await resetToIdle();
}

// Brings the manager back to idle from any stage, after success, failure or cancel. Members are
// emptied before the awaits that release what they held, so that a second call running meanwhile
// finds nothing to release again.
QCoro::Task<void> DictationManager::resetToIdle()
{
    const auto alive = m_lifetime.alive();
    // A record still present means no step has settled it, so its words are saved before it is
    // removed. keepDictatedText() does this only if they were not handed over.
    if (!m_pendingRecord.isEmpty())
        keepDictatedText(m_pendingText);
    settlePendingRecord();
    // Raised here as well, so that coroutines of a dictation that ended normally stop too, such as
    // a context read that is still running.
    ++m_generation;
    if (m_sessionEventTask) {
        m_sessionEventTask->cancel();
        m_sessionEventTask.reset();
    }
    if (m_timerTask) {
        m_timerTask->cancel();
        m_timerTask.reset();
    }
    stopPrefetchRefresh();
    m_stopAndInsertTask.reset();
    // Taken out of the member before the close is awaited, so it is clear at once that no session
    // is current.
    auto session = std::exchange(m_providerSession, nullptr);
    if (m_providerAudioTask) {
        m_providerAudioTask->cancel();
        m_providerAudioTask.reset();
    }
    m_providerAudioEnded.reset();
    m_startupBuffer.reset();
    cancelCleanupStream();
    m_cleanupPreview.clear();
    if (session) {
        co_await session->close();
        if (!alive)
            co_return;
    }
    // The lease is still here if the dictation ended before stopAudio() returned it. The
    // microphone must go back on each path, or it would stay in use after the dictation.
    if (m_activeAudioLease) {
        const Uuid id = m_activeAudioLease->id;
        m_activeAudioLease.reset();
        co_await m_platform.releaseLease(id);
        if (!alive)
            co_return;
    }
    // The per-dictation flags are cleared only after the awaits, so that they hold while the old
    // dictation is still being taken down.
    m_deferredStop = false;
    m_dictationCancellationRequested = false;
    m_firstTokenReported = false;
    m_targetApp.reset();
    m_dictationContext.reset();
    m_activeMode = Mode::dictation;
    m_isHandsFree = false;
    m_hotkeys.isHandsFreeModeActive = false;
    // Idle is set only after the session is closed and the lease returned. Until then a new start
    // is refused, so two dictations can't hold the microphone at once.
    setState(State::idle);
    if (m_overlayVisible) {
        m_overlayVisible = false;
        Q_EMIT overlayHidden();
    }
    // A session still present was neither failed nor cancelled, so it is closed as complete.
    if (m_instrumentation) {
        m_instrumentation->complete();
        m_instrumentation.reset();
    }
    m_textHandedOver = false;
    Q_EMIT changed();
    // Comes last because the prefetch is refused unless the state is idle. It readies the
    // configuration for the next dictation and starts the refresh loop that was stopped above.
    scheduleSessionConfigPrefetch(QStringLiteral("idle_after_session"));
}

} // namespace vell
