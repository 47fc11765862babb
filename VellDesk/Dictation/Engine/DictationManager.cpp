/*
 * Ties the hotkeys, the settings, the backend and the vault of session configs to the one
 * DictationRun that does the dictating. A gesture arrives as a signal of GlobalHotkeyManager,
 * passes the enabled, gate and idle checks in hotkeyStart and reaches the run on a later turn of
 * the event loop. Hotkeys are watched only while the manager is configured and the feature is on,
 * which refreshHotkeyMonitoring works out anew after a change of either. While idle, a limited
 * refresh loop keeps a config prefetched for the current language. configure must come before a
 * start can succeed, and disable undoes it.
 */
#include "Dictation/Engine/DictationInsertion.h"
#include "Dictation/Engine/DictationManagerInternal.h"
#include "Dictation/Engine/DictationRun.h"

#include <QCoreApplication>
#include <algorithm>

namespace vell {

namespace {

// Gives the recovery notice in attachStores a tr() in the context "DictationManager".
struct DictationManagerTr {
    Q_DECLARE_TR_FUNCTIONS(DictationManager)
};

} // namespace

using namespace dictationmanager;

void DictationAudioSendCounter::reset()
{
    std::lock_guard lock(m_lock);
    m_counts = {};
}

// Returns the totals from before the addition, so a caller can tell whether its chunk was the
// first: from zero, add(1, 100) returns 0 chunks and 0 bytes and leaves 1 and 100.
DictationAudioSendCounter::Counts DictationAudioSendCounter::add(std::int64_t chunks, std::int64_t bytes)
{
    std::lock_guard lock(m_lock);
    const Counts before = m_counts;
    m_counts.chunks += chunks;
    m_counts.bytes += bytes;
    return before;
}

// Copied under the lock, so chunks and bytes come from the same moment and never from the middle
// of an add.
DictationAudioSendCounter::Counts DictationAudioSendCounter::read() const
{
    std::lock_guard lock(m_lock);
    return m_counts;
}

// *m_insertion and *m_translationStore are dereferenced while the run is built, so both must exist
// by then. C++ initialises members in the order the class declares them, not in the order written
// here.
DictationManager::DictationManager(DictationPlatform& platform, GlobalHotkeyManager& hotkeys, AppSettings& appSettings,
    LanguageManager& language, Clock& clock, QObject* parent)
    : DictationEngine(parent)
    , m_platform(platform)
    , m_hotkeys(hotkeys)
    , m_appSettings(appSettings)
    , m_clock(clock)
    , m_translationStore(std::make_unique<TranslationLanguageStore>(appSettings, language.current()))
    , m_preferences(appSettings, [this] { Q_EMIT changed(); })
    , m_insertion(std::make_unique<DictationInsertion>(platform))
    , m_askAnything(clock, [this] { Q_EMIT changed(); })
    , m_run(std::make_unique<DictationRun>(DictationRun::Parts {
          platform, hotkeys, clock, m_stores, m_preferences, *m_insertion, m_askAnything, *m_translationStore, *this }))
{
    m_isFeatureEnabled = appSettings.dictation().enabled();
    connect(m_run.get(), &DictationRun::changed, this, &DictationManager::changed);
    connect(m_run.get(), &DictationRun::overlayShown, this, &DictationManager::overlayShown);
    connect(m_run.get(), &DictationRun::overlayHidden, this, &DictationManager::overlayHidden);
    connect(m_run.get(), &DictationRun::askAnythingPresented, this, &DictationManager::askAnythingPresented);
    wireHotkeyCallbacks();
}

DictationManager::~DictationManager()
{
    // A loop that still wakes finds its token cancelled and returns before it reads a member.
    stopPrefetchRefresh();
}

// This and the next six getters read the run directly, so there is no second copy here that could
// fall behind it.
DictationEngine::State DictationManager::state() const
{
    return m_run->state();
}

const QString& DictationManager::interimTranscript() const
{
    return m_run->interimTranscript();
}

double DictationManager::dictationDuration() const
{
    return m_run->dictationDuration();
}

bool DictationManager::isHandsFree() const
{
    return m_run->isHandsFree();
}

const std::optional<QString>& DictationManager::lastFinalTranscript() const
{
    return m_run->lastFinalTranscript();
}

const QString& DictationManager::cleanupPreview() const
{
    return m_run->cleanupPreview();
}

DictationAudioSendCounter::Counts DictationManager::audioSent() const
{
    return m_run->audioSent();
}

// The names also end the rate limit keys of hotkeyStart's error reports, so a renamed state is
// counted under a new key.
QString stateName(DictationEngine::State state)
{
    using State = DictationEngine::State;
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

QString modeName(DictationManager::Mode mode)
{
    using Mode = DictationManager::Mode;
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
    using Hotkeys = GlobalHotkeyManager;
    connect(&m_hotkeys, &Hotkeys::pushToTalkStarted, this, [this] { hotkeyStart(Mode::dictation, false); });
    connect(&m_hotkeys, &Hotkeys::translationStarted, this, [this] { hotkeyStart(Mode::translation, false); });
    connect(&m_hotkeys, &Hotkeys::askAnythingStarted, this, [this] { hotkeyStart(Mode::askAnything, false); });
    // A release carries no mode: all three stop signals lead to the same call. The list compiles
    // only because the three signals have the same signature.
    for (auto stopped : { &Hotkeys::pushToTalkStopped, &Hotkeys::translationStopped, &Hotkeys::askAnythingStopped })
        connect(&m_hotkeys, stopped, this, [this] { hotkeyStop(); });
    connect(&m_hotkeys, &Hotkeys::handsFreeToggled, this, [this] { handsFreeToggle(); });
    connect(&m_hotkeys, &Hotkeys::cancelled, this, [this] { hotkeyCancelled(); });
    connect(&m_hotkeys, &Hotkeys::interrupted, this, [this] { hotkeyInterrupted(); });
}

// ---- Settings ----

void DictationManager::setFeatureEnabled(bool enabled)
{
    // Setting the same value again must not cancel a running dictation or restart the prefetch.
    if (enabled == m_isFeatureEnabled)
        return;
    // Set before the calls below, because both the monitoring and the prefetch read it.
    m_isFeatureEnabled = enabled;
    m_appSettings.dictation().setEnabled(enabled);
    refreshHotkeyMonitoring();
    if (enabled) {
        scheduleSessionConfigPrefetch(QStringLiteral("feature_enabled"));
    } else {
        // The loop is stopped before the vault is invalidated, so that no later refresh fills it
        // again.
        stopPrefetchRefresh();
        if (m_vault)
            m_vault->invalidate();
        m_run->cancel(true);
    }
    Q_EMIT changed();
}

void DictationManager::setHotkey(DictationHotkey hotkey)
{
    // Stored first: refreshHotkeyMonitoring reads the choice back from the preferences and would
    // otherwise set the old key again.
    m_preferences.setHotkeyChoice(hotkey.rawValue());
    m_hotkeys.setHotkey(hotkey);
    // Only a running watcher gets its monitors anew; whether a stopped one starts is left to
    // refreshHotkeyMonitoring.
    if (m_hotkeys.isRunning())
        m_hotkeys.installGlobalMonitors();
    refreshHotkeyMonitoring();
    qCInfo(dictationlog::manager()).noquote() << "Push-to-talk hotkey updated to" << hotkey.label();
}

// Keeps setHotkey's order for the same reason. The key that counts in the end is
// resolvedHandsFreeHotkey, which the refresh sets once more.
void DictationManager::setHandsFreeHotkey(std::optional<DictationHotkey> hotkey)
{
    m_preferences.setHandsFreeHotkeyChoice(hotkey ? hotkey->rawValue() : QString());
    m_hotkeys.setHandsFreeHotkey(hotkey);
    if (m_hotkeys.isRunning())
        m_hotkeys.installGlobalMonitors();
    refreshHotkeyMonitoring();
}

// Works out the keys and the on or off state from the preferences and the two flags, so callers
// change those first and then call this. changed() is emitted only when the state flips, but start
// or stop, and the audio call that goes with it, are made on each call.
void DictationManager::refreshHotkeyMonitoring()
{
    // A stored value that is no choice falls back to the right Super key: "Right_Option", for
    // instance, gives nothing, since the comparison is case-sensitive.
    m_hotkeys.setHotkey(
        DictationHotkey::fromRawValue(m_preferences.hotkeyChoice()).value_or(DictationHotkey::rightCommand));
    m_hotkeys.setHandsFreeHotkey(m_preferences.resolvedHandsFreeHotkey());
    const bool enabled = m_isConfigured && m_isFeatureEnabled;
    if (enabled != m_isEnabled) {
        m_isEnabled = enabled;
        Q_EMIT changed();
    }
    const auto alive = m_lifetime.alive();
    if (enabled) {
        m_hotkeys.start();
        // The platform is a parameter and not a capture: the lambda object is gone at the end of
        // this statement, while its coroutine may still be waiting, and captures would go with it.
        // The manager is not touched after the wait either.
        [](DictationPlatform& platform) -> QCoro::Task<void> {
            auto outcome = co_await captured(platform.preWarm());
            if (outcome.failed())
                qCCritical(dictationlog::manager()).noquote()
                    << "AudioEngineHost prewarm failed:"
                    << UserFacingErrorFormatter::message(outcome.error(), UserFacingErrorContext::generic);
            else
                qCInfo(dictationlog::manager()) << "AudioEngineHost prewarmed for dictation";
        }(m_platform);
    } else {
        m_hotkeys.stop();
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

void DictationManager::configureWith(
    std::shared_ptr<DictationBackend> backend, StartGate canStart, StartGateReason reason)
{
    m_backend = backend;
    // The lambda holds its own shared_ptr, so the backend lives at least as long as the vault,
    // even after disable has reset m_backend.
    m_vault = std::make_unique<RealtimeTranscriptionSessionConfigVault>(
        [backend](RealtimeTranscriptionSessionConfigVault::Key key, CancellationToken token) {
            return mintConfig(backend, key.language, std::move(token));
        },
        m_clock);
    m_canStart = std::move(canStart);
    m_canStartReason = std::move(reason);
    // Set before the two calls below, which do nothing useful while it is false: the monitoring
    // would stay off and no config would be prefetched.
    m_isConfigured = true;
    refreshHotkeyMonitoring();
    scheduleSessionConfigPrefetch(QStringLiteral("configure"));
    // Not awaited: the task runs on by itself and, when it succeeds, ends in ingestSettings, which
    // schedules the config prefetch again.
    prefetchSettings(backend, QStringLiteral("configure"));
    qCInfo(dictationlog::manager()) << "Dictation manager configured";
    Q_EMIT changed();
}

void DictationManager::disable()
{
    // Cleared first, so the refresh below turns the hotkeys off and no new prefetch can be
    // scheduled while the rest is taken down.
    m_isConfigured = false;
    m_canStart = nullptr;
    m_canStartReason = nullptr;
    refreshHotkeyMonitoring();
    m_run->cancel(true);
    m_backend.reset();
    // Moved out so that m_vault is null from here on; the code that prefetches tests it and stops.
    auto vault = std::move(m_vault);
    stopPrefetchRefresh();
    if (vault) {
        vault->invalidate();
        // Deleted by the event loop and not here, so that calls of the vault still on the stack
        // can return first.
        vault.release()->deleteLater();
    }
    // The next configure starts without these settings, so its first ingestSettings has no earlier
    // provider or model to compare with.
    m_cachedSettings.reset();
    m_cachedSettingsLoadedAt.reset();
    qCInfo(dictationlog::manager()) << "Dictation manager disabled";
    Q_EMIT changed();
}

void DictationManager::ingestSettings(const UserSettings& settings)
{
    // Provider and model are copied out before the overwrite below. At the first settings there is
    // nothing to compare, and the vault is left as it is.
    std::optional<std::pair<std::string, std::string>> previous;
    if (m_cachedSettings)
        previous = std::pair { m_cachedSettings->dictationLiveSTTProvider, m_cachedSettings->dictationLiveSTTModel };
    m_cachedSettings = settings;
    m_cachedSettingsLoadedAt = m_clock.now();
    m_preferences.setCleanupLevel(fromStd(settings.dictationCleanupLevel));
    // Only a new provider or model drops the prefetched configs, for example the same provider
    // with another model. A change of the clean-up level alone keeps them.
    if (previous
        && (previous->first != settings.dictationLiveSTTProvider || previous->second != settings.dictationLiveSTTModel)
        && m_vault)
        m_vault->invalidate();
    // Comes after the invalidation, which would otherwise throw this prefetch away.
    scheduleSessionConfigPrefetch(QStringLiteral("settings_ingested"));
}

QCoro::Task<void> DictationManager::prefetchSettings(std::shared_ptr<DictationBackend> backend, QString reason)
{
    // Guards the wait: the manager may be gone when the answer comes, while the backend is kept by
    // the parameter's own shared_ptr.
    const auto alive = m_lifetime.alive();
    auto outcome = co_await captured(backend->getSettings());
    if (!alive)
        co_return;
    // A failure leaves the cached settings and their time as they were, so a later
    // fetchSettingsIfStale tries again once they are missing or too old.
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
    // Settings exactly as old as kSettingsCacheTTL count as stale. Both optionals are tested
    // before they are read.
    if (m_cachedSettings && m_cachedSettingsLoadedAt && m_clock.now() - *m_cachedSettingsLoadedAt < kSettingsCacheTTL) {
        breadcrumb(QStringLiteral("settings cache hit"), CrashLevel::info,
            { { QStringLiteral("provider"), fromStd(m_cachedSettings->dictationLiveSTTProvider) },
                { QStringLiteral("model"), fromStd(m_cachedSettings->dictationLiveSTTModel) } });
        return;
    }
    if (m_backend)
        prefetchSettings(m_backend, reason);
}

// Once a language store is attached it decides alone; until then the app settings do. A selection
// without a normalized code becomes "multi".
QString DictationManager::currentDictationLanguage() const
{
    std::optional<QString> code;
    if (m_stores.language)
        code = DictationLanguageStore::normalizedCode(m_stores.language->singleSelectedLanguage());
    else
        code = DictationLanguageStore::normalizedCode(m_appSettings.dictation().transcriptionLanguage());
    return code.value_or(QStringLiteral("multi"));
}

void DictationManager::scheduleSessionConfigPrefetch(const QString& reason)
{
    // Callers need not check anything themselves: while a dictation runs, or without a vault, the
    // request is dropped and not kept for later.
    if (!m_isConfigured || !m_isFeatureEnabled || state() != State::idle || !m_vault)
        return;
    const QString language = currentDictationLanguage();
    // refreshLoop builds its key from the same parts to notice a change of language. If the two
    // differed in anything else, each wake would look like a change.
    const RealtimeTranscriptionSessionConfigVault::Key vaultKey { language, 1,
        RealtimeTranscriptionPurpose::dictation };
    m_vault->prefetch(vaultKey);
    // Replaces the loop that is running, so the new one counts its idle refreshes from 0 again.
    scheduleSessionConfigRefresh(vaultKey);
    breadcrumb(QStringLiteral("realtime config prefetch scheduled"), CrashLevel::info,
        { { QStringLiteral("reason"), reason }, { QStringLiteral("language"), language } });
}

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

// Sleeps before it refreshes, because the caller has just prefetched the same key. It ends for
// good on a cancel, at the limit, or when the manager is not idle; the next scheduled prefetch
// starts a new loop.
QCoro::Task<void> DictationManager::refreshLoop(
    RealtimeTranscriptionSessionConfigVault::Key vaultKey, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    Clock& clock = m_clock;
    for (int refreshes = 0; !token.isCancelled(); ++refreshes) {
        auto slept = co_await captured(sleepFor(kPrefetchRefreshInterval, token, clock));
        // Tested right after the wait and before a member is read, since the manager may have gone
        // during the sleep.
        if (slept.failed() || !alive || token.isCancelled())
            co_return;
        // Bounds how long an unused manager keeps asking: with a limit of 3 the config is
        // refreshed after sleeps 1, 2 and 3, and the fourth wake ends the loop.
        if (refreshes + 1 > kPrefetchMaxIdleRefreshes)
            co_return;
        if (!m_isConfigured || !m_isFeatureEnabled || state() != State::idle || !m_vault)
            co_return;
        const QString language = currentDictationLanguage();
        if (!(RealtimeTranscriptionSessionConfigVault::Key { language, 1, RealtimeTranscriptionPurpose::dictation }
                == vaultKey)) {
            // This call cancels the loop it is made from and starts one with the new key, so the
            // only thing left to do here is to return.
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
    // Tested before the gate: a press that comes while monitoring is off is logged, but the user
    // is shown nothing.
    if (!m_isEnabled) {
        qCCritical(dictationlog::manager()) << "Dictation hotkey pressed but not enabled (not authenticated?)";
        breadcrumb(QStringLiteral("hotkey start ignored"), CrashLevel::warning,
            { { QStringLiteral("reason"), QStringLiteral("disabled") }, { QStringLiteral("mode"), modeName(mode) } });
        return;
    }
    // Comes before the busy test, so the gate is asked on each enabled press, also while a
    // dictation runs.
    if (!checkExternalGate()) {
        // Signed in but held back (a recording runs): the user is told.
        if (m_canStart)
            Q_EMIT startRefused(recordingRunsSentence());
        return;
    }
    if (state() != State::idle) {
        // Held or toggled already: the press belongs to the running dictation.
        // After its stop it is still being finished, and the user is told so.
        if (state() == State::processing || state() == State::inserting) {
            qCInfo(dictationlog::manager()).noquote()
                << "Dictation not started: the last one is still being finished, state=" + stateName(state());
            Q_EMIT startRefused(stillFinishingSentence());
        }
        breadcrumb(QStringLiteral("hotkey start ignored"), CrashLevel::warning,
            { { QStringLiteral("reason"), QStringLiteral("busy") }, { QStringLiteral("state"), stateName(state()) },
                { QStringLiteral("mode"), modeName(mode) } });
        // The state is part of the key, so refusals while processing are limited apart from those
        // while listening.
        CrashReporting::captureErrorRateLimited(
            DictationInstrumentationError::unknown(QStringLiteral("hotkey start ignored while busy")),
            QStringLiteral("dictation.hotkey_start_ignored.") + stateName(state()),
            QVariantMap { { QStringLiteral("stage"), QStringLiteral("hotkey.start") },
                { QStringLiteral("state"), stateName(state()) }, { QStringLiteral("mode"), modeName(mode) } });
        return;
    }
    // Told to the run at once and not in the queued call, so a release that arrives in between
    // already finds an accepted start.
    m_run->acceptStart(handsFree);
    // Started on the next turn of the loop, as a task: a release that comes
    // first is kept as the deferred stop.
    QPointer<DictationManager> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, mode] {
            if (self)
                self->m_run->startDictation(mode);
        },
        Qt::QueuedConnection);
}

void DictationManager::hotkeyStop()
{
    // Passed on without a check, also after a press that hotkeyStart refused, so the run must cope
    // with a release that has no start.
    m_run->release();
}

void DictationManager::handsFreeToggle()
{
    // Returns quietly, where hotkeyStart would log an error for the same case.
    if (!m_isEnabled)
        return;
    // Only a hands-free dictation that is listening is ended by the toggle. While a held key is
    // listening, or while still connecting, neither branch applies and the toggle does nothing.
    if (state() == State::listening && m_run->isHandsFree()) {
        m_run->stopAndInsert();
        return;
    }
    // A start, or the reason there is none.
    if (state() == State::idle || state() == State::processing || state() == State::inserting)
        hotkeyStart(Mode::dictation, true);
}

void DictationManager::hotkeyCancelled()
{
    // The task is not awaited; the cancel runs on by itself after this handler has returned.
    if (state() != State::idle)
        cancelByUser();
}

void DictationManager::hotkeyInterrupted()
{
    // Not the user's cancel: what was said so far is kept, and the user is
    // told why the dictation stopped.
    if (state() != State::idle)
        m_run->cancel(true, interruptedByKeySentence());
}

// There are two ways to be refused. Without a gate the manager is not configured, and only a
// breadcrumb is left; a gate that says no is also reported as an error. hotkeyStart tells the two
// apart by m_canStart and shows the user a sentence only for the second.
bool DictationManager::checkExternalGate()
{
    if (!m_canStart) {
        breadcrumb(QStringLiteral("external dictation denied"), CrashLevel::warning,
            { { QStringLiteral("reason"), QStringLiteral("not_configured") } });
        return false;
    }
    if (m_canStart())
        return true;
    // The reason becomes part of the rate limit key below, so each reason is limited on its own;
    // "external_gate" fills in when no reason callback was given.
    const QString reason = m_canStartReason ? m_canStartReason() : QStringLiteral("external_gate");
    breadcrumb(
        QStringLiteral("external dictation denied"), CrashLevel::warning, { { QStringLiteral("reason"), reason } });
    CrashReporting::captureErrorRateLimited(
        DictationInstrumentationError::unknown(QStringLiteral("external dictation gate denied")),
        QStringLiteral("dictation.external_gate_denied.") + reason,
        QVariantMap { { QStringLiteral("stage"), QStringLiteral("hotkey.external_gate") },
            { QStringLiteral("reason"), reason }, { QStringLiteral("state"), stateName(state()) } });
    return false;
}

// ---- Cancel and reset ----

QCoro::Task<void> DictationManager::cancelDictation()
{
    co_await m_run->cancel(true);
}

QCoro::Task<void> DictationManager::cancelByUser()
{
    // false marks the user's own cancel; the other calls of cancel here pass true.
    co_await m_run->cancel(false);
}

void DictationManager::preserveForQuit()
{
    m_run->preserveForQuit();
}

void DictationManager::setError(std::optional<QString> text)
{
    m_error = std::move(text);
    Q_EMIT changed();
}

// Clears the text without emitting changed(), unlike setError with nothing; a caller whose
// listeners should know has to emit it.
void DictationManager::forgetError()
{
    m_error.reset();
}

// Besides keeping the stores, this brings back dictations the last session left pending: each goes
// into the history, gets a recovery copy if one can be written, and then loses its pending record.
// Without a history nothing is read and the records stay where they are.
void DictationManager::attachStores(Stores stores)
{
    m_stores = stores;
    if (!m_stores.history)
        return;
    // Words a crash or a kill caught between the transcript and the paste.
    const auto records = dictationpending::leftBehind(m_platform.dataFolder());
    int kept = 0;
    QString lastFile;
    // A record whose words the history took after its last write was
    // pasted: only its removal did not reach the disk.
    const auto pasted = [this](const DictationHistoryEntry& pending) {
        const auto& entries = m_stores.history->entries();
        // Needs the same words and a time not before the record's. For a record of 10:00:00 an
        // entry of 10:00:02 counts as its paste, while the same words said at 9:59 do not.
        return std::any_of(entries.begin(), entries.end(), [&pending](const DictationHistoryEntry& entry) {
            return entry.rawText == pending.rawText && entry.timestamp >= pending.timestamp;
        });
    };
    for (const auto& record : records) {
        if (pasted(record.entry)) {
            dictationpending::remove(record.path);
            continue;
        }
        const QString text = fromStd(record.entry.rawText);
        m_stores.history->addEntry(text, std::nullopt, record.entry.durationSeconds);
        // A copy that fails must not stop the loop: its words are already in the history, and the
        // records after it still have to be handled.
        try {
            // Each copy replaces the path of the one before, so with three records written the
            // notice names the third file.
            if (const auto file = writeRecoveryFile(text, m_platform.dataFolder()))
                lastFile = *file;
        } catch (const std::exception& failure) {
            qCWarning(dictationlog::manager()).noquote() << "Recovery copy not written:" << describeException(failure);
        }
        // Removed last, after the history and the copy have had their turn, so a stop before this
        // point leaves the record for the next start.
        dictationpending::remove(record.path);
        ++kept;
    }
    // Records that were only cleared away as already pasted are not counted, so they raise no
    // notice.
    if (kept == 0)
        return;
    qCInfo(dictationlog::manager()).noquote()
        << QStringLiteral("Kept %1 dictation(s) left unfinished by the last session").arg(kept);
    const QString closed = DictationManagerTr::tr("The last dictation was not finished when VellDesk closed.");
    // With no copy written there is no file to name, and the plain sentence is shown.
    setError(lastFile.isEmpty() ? closed : insertionFailureMessage(closed, lastFile));
}

} // namespace vell

#include "moc_DictationManager.cpp"
