// Starting a dictation: the microphone, the session configuration and the
// provider's connection.

#include "Dictation/Engine/DictationManagerInternal.h"
#include "Realtime/HandshakeError.h"

#include <QCoreApplication>

namespace vell {

namespace {

// The catalogue knows these texts under the context they were written in.
struct DictationRunStartTr {
    Q_DECLARE_TR_FUNCTIONS(DictationManagerStart)
};

} // namespace

using namespace dictationmanager;

namespace {

// A provider's socket that never opened (refused, cut or silent) is a
// service out of reach, which the formatter has its own sentence for.
QString startFailureSentence(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HandshakeError& failure) {
        if (failure.kind() != HandshakeError::Kind::closedBeforeOpen)
            return UserFacingErrorFormatter::connectivitySentence(UserFacingErrorContext::dictation);
    } catch (...) {
    }
    return UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation);
}

} // namespace

// What the steps of one start share: the request, and what each step has
// made for the steps after it.
struct DictationRun::StartRun {
    LifetimeGuard::Alive alive;
    Mode mode;
    // The run's generation, read only while it is alive.
    const std::uint64_t* liveGeneration = nullptr;
    std::uint64_t generation = 0;
    std::shared_ptr<DictationInstrumentation::Session> instrumentation {};
    std::shared_ptr<DictationStartupAudioBuffer> buffer {};
    std::optional<RealtimeTranscriptionSessionConfig> config {};

    // After every await: whether this dictation is still the current one.
    bool current() const { return alive && generation == *liveGeneration; }
};

// Each step that can fail reports the failure itself and answers false; the
// start then ends there (the run may be gone by then).
QCoro::Task<void> DictationRun::startDictation(Mode mode)
{
    StartRun start { .alive = m_lifetime.alive(), .mode = mode, .liveGeneration = &m_generation };
    if (!admitStart(start))
        co_return;
    beginStart(start);
    if (!co_await leaseStartAudio(start))
        co_return;

    // The front application and its text context are read beside the mint and
    // the connection, never before them: an accessibility read of a busy
    // application can take a second. The clean-up takes the context that has
    // arrived by then; a later one is left out.
    readTargetAndContext(mode, start.generation);

    if (!co_await mintProviderSession(start))
        co_return;
    if (!co_await connectProvider(start))
        co_return;
    startDurationTimer();
    setState(State::listening);
    if (applyDeferredStop())
        stopAndInsert();
}

// The guards of a start: the run idle, signed in, the outside gate open
// and the microphone authorised.
bool DictationRun::admitStart(StartRun& start)
{
    const Mode mode = start.mode;
    if (m_state != State::idle) {
        qCCritical(dictationlog::manager()).noquote() << "Cannot start dictation — state is" << stateName(m_state);
        breadcrumb(
            QStringLiteral("start ignored"), CrashLevel::warning, { { QStringLiteral("state"), stateName(m_state) } });
        CrashReporting::captureErrorRateLimited(
            DictationInstrumentationError::unknown(QStringLiteral("start called while busy")),
            QStringLiteral("dictation.start_ignored.") + stateName(m_state),
            QVariantMap { { QStringLiteral("stage"), QStringLiteral("start.guard") },
                { QStringLiteral("state"), stateName(m_state) } });
        return false;
    }
    // A start refused before it began leaves no hands-free mode behind: the
    // watcher would take the next press of the key for the toggle's stop.
    const auto refused = [this] {
        m_isHandsFree = false;
        m_hotkeys.setHandsFreeModeActive(false);
        Q_EMIT changed();
    };
    if (!m_host.backend()) {
        m_host.setError(QStringLiteral("Not authenticated. Please log in first."));
        refused();
        return false;
    }
    if (!m_host.checkExternalGate()) {
        refused();
        return false;
    }
    m_activeMode = mode;
    if (mode == Mode::askAnything)
        m_askAnything.clear();
    breadcrumb(QStringLiteral("starting dictation"), CrashLevel::info,
        { { QStringLiteral("isHandsFree"), m_isHandsFree }, { QStringLiteral("mode"), modeName(mode) } });
    m_instrumentation = DictationInstrumentation::shared().startSession();
    start.instrumentation = m_instrumentation;
    auto instrumentation = m_instrumentation;
    if (!m_platform.isMicrophoneAuthorised()) {
        m_host.setError(DictationRunStartTr::tr(
            "Microphone permission denied: the sound server has no default input. Choose an input in "
            "the sound settings (PulseAudio or PipeWire) and try again."));
        instrumentation->fail(DictationInstrumentationError::microphoneDenied(),
            { { QStringLiteral("stage"), QStringLiteral("permission") } });
        m_instrumentation.reset();
        refused();
        return false;
    }
    return true;
}

// A fresh dictation: its texts and counters cleared, its generation, the
// overlay shown and the start's sound.
void DictationRun::beginStart(StartRun& start)
{
    const auto& instrumentation = start.instrumentation;
    m_host.forgetError();
    m_committedTexts.clear();
    m_currentInterim.clear();
    m_interimTranscript.clear();
    m_cleanupPreview.clear();
    m_visibleCleanupStreamID.reset();
    m_cleanupStreamSnapshots.clear();
    m_dictationCancellationRequested = false;
    m_dictationDuration = 0;
    m_audioSendCounter.reset();
    m_providerConnectionLost = false;
    m_providerReconnects = 0;
    m_providerReconnecting = false;
    m_providerReconnected.reset();
    m_earlierCommittedTexts.clear();
    m_textHandedOver = false;
    m_targetApp.reset();
    m_dictationContext.reset();
    start.generation = ++m_generation;
    setState(State::connecting);
    m_host.stopPrefetchRefresh();
    instrumentation->record(
        DictationInstrumentation::Event::providerConnecting, { { QStringLiteral("isHandsFree"), m_isHandsFree } });
    m_overlayVisible = true;
    Q_EMIT overlayShown();
    m_platform.playSound(QStringLiteral("Morse"));
}

// The audio: the engine warmed, its lease, and the buffer that holds what is
// heard until the provider is connected.
QCoro::Task<bool> DictationRun::leaseStartAudio(StartRun& start)
{
    const auto& alive = start.alive;
    const std::uint64_t generation = start.generation;
    const auto& instrumentation = start.instrumentation;
    auto warmed = co_await captured(m_platform.preWarm());
    if (!start.current())
        co_return false;
    if (warmed.failed()) {
        co_await failStart(warmed.error());
        co_return false;
    }
    auto leased = co_await captured(m_platform.acquireLease());
    if (!alive)
        co_return false;
    if (leased.failed()) {
        if (start.current())
            co_await failStart(leased.error());
        co_return false;
    }
    if (!start.current()) {
        // Cancelled while the lease was on its way: it never reached the
        // run, so nobody else returns it.
        co_await m_platform.releaseLease(leased.value().id);
        co_return false;
    }
    AudioEngineHost::Lease lease = std::move(leased).value();
    const auto preRollCount = static_cast<qint64>(lease.preRoll.size());
    auto buffer = std::make_shared<DictationStartupAudioBuffer>();
    m_startupBuffer = buffer;
    start.buffer = buffer;
    AudioEngineHost::Lease pumped { lease.id, std::move(lease.preRoll), std::move(lease.buffers),
        lease.nativeInputFormat, lease.outputFormat };
    m_activeAudioLease = AudioEngineHost::Lease { lease.id, {}, {}, lease.nativeInputFormat, lease.outputFormat };
    m_providerAudioTask.emplace();
    auto [endedStream, endedContinuation] = makeStream<bool>();
    m_providerAudioEnded = std::move(endedStream);
    pumpProviderAudio(
        buffer, std::move(pumped), instrumentation, endedContinuation, m_providerAudioTask->token(), generation);
    instrumentation->record(DictationInstrumentation::Event::audioLeaseAcquired,
        { { QStringLiteral("sampleRate"), 16000 }, { QStringLiteral("startupBuffered"), true },
            { QStringLiteral("preRollBuffers"), preRollCount }, { QStringLiteral("engineHost"), true } });
    co_return true;
}

// The provider's session config for the dictation language, checked against
// the provider and model this client speaks.
QCoro::Task<bool> DictationRun::mintProviderSession(StartRun& start)
{
    const auto& buffer = start.buffer;
    m_host.fetchSettingsIfStale(QStringLiteral("start"));
    const QString dictationLanguage = m_host.currentDictationLanguage();
    auto configOutcome = co_await captured(fetchSessionConfig(dictationLanguage));
    if (!start.current()) {
        buffer->reset();
        co_return false;
    }
    if (configOutcome.failed()) {
        co_await failStart(configOutcome.error());
        co_return false;
    }
    start.config = std::move(configOutcome).value();
    const RealtimeTranscriptionSessionConfig& config = *start.config;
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
        co_return false;
    }
    co_return true;
}

// The provider session, its event loop, its connection and the audio heard
// meanwhile handed to it.
QCoro::Task<bool> DictationRun::connectProvider(StartRun& start)
{
    const auto& alive = start.alive;
    const std::uint64_t generation = start.generation;
    const auto& instrumentation = start.instrumentation;
    const auto& buffer = start.buffer;
    const RealtimeTranscriptionSessionConfig& config = *start.config;
    const QStringList keyTerms = m_stores.dictionary ? m_stores.dictionary->keyTerms() : QStringList();
    auto session = m_platform.makeProviderSession(config, keyTerms);
    m_providerSession = session;
    instrumentation->record(DictationInstrumentation::Event::providerConnecting,
        { { QStringLiteral("provider"), fromStd(config.provider) }, { QStringLiteral("model"), fromStd(config.model) },
            { QStringLiteral("language"), fromStd(config.language) },
            { QStringLiteral("key_terms_count"), qint64(keyTerms.size()) } });
    m_sessionEventTask.emplace();
    runSessionEventLoop(session->events(), m_sessionEventTask->token(), generation);

    auto connected = co_await captured(session->connect());
    if (!start.current()) {
        buffer->reset();
        if (alive)
            co_await session->close();
        co_return false;
    }
    if (connected.failed()) {
        co_await failStart(connected.error());
        co_return false;
    }
    auto flushed = co_await captured(buffer->attachProvider(session));
    if (!start.current()) {
        buffer->reset();
        if (alive)
            co_await session->close();
        co_return false;
    }
    if (flushed.failed()) {
        co_await failStart(flushed.error());
        co_return false;
    }
    const auto totals = flushed.value();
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
    co_return true;
}

QCoro::Task<void> DictationRun::readTargetAndContext(Mode mode, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    auto target = co_await m_platform.frontApplication();
    if (!alive || generation != m_generation)
        co_return;
    m_targetApp = target;
    const bool textboxWanted = m_preferences.contextAwareFormattingEnabled()
        && (m_preferences.cleanupLevel() != QStringLiteral("none") || mode == Mode::translation);
    auto context = co_await m_platform.captureContext(target, textboxWanted);
    if (!alive || generation != m_generation)
        co_return;
    m_dictationContext = std::move(context);
}

void DictationRun::recordFailure(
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
    m_instrumentation.reset();
}

QCoro::Task<void> DictationRun::failStart(std::exception_ptr error)
{
    qCCritical(dictationlog::manager()) << "Failed to start dictation";
    m_host.setError(startFailureSentence(error));
    recordFailure(error, { { QStringLiteral("stage"), QStringLiteral("start") } });
    co_await resetToIdle();
}

QCoro::Task<RealtimeTranscriptionSessionConfig> DictationRun::fetchSessionConfig(QString language)
{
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
    if (auto* vault = m_host.sessionConfigVault()) {
        const RealtimeTranscriptionSessionConfigVault::Key vaultKey { language, 1,
            RealtimeTranscriptionPurpose::dictation };
        const QString provider = QString::fromLatin1(kProvider);
        const QString model = QString::fromLatin1(kModel);
        auto taken = co_await vault->take(vaultKey, provider, model);
        record(taken.config, taken.prefetched, taken.tokenAgeMilliseconds);
        co_return std::move(taken.config);
    }
    auto backend = m_host.backend();
    CancellationToken never;
    auto config = co_await backend->createTranscriptionSession(language, std::move(never));
    record(config, false, 0);
    co_return config;
}

bool DictationRun::applyDeferredStop()
{
    if (!m_deferredStop || m_isHandsFree)
        return false;
    m_deferredStop = false;
    breadcrumb(
        QStringLiteral("deferred stop applied"), CrashLevel::info, { { QStringLiteral("state"), stateName(m_state) } });
    return true;
}

} // namespace vell
