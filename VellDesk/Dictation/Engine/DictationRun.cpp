// One dictation's state machine, its cancel and its return to idle, and the
// record of its words until they reach the paste.

#include "Dictation/Engine/DictationRun.h"

#include "Dictation/Engine/DictationManagerInternal.h"

namespace vell {

using namespace dictationmanager;

DictationRun::DictationRun(Parts parts)
    : m_platform(parts.platform)
    , m_hotkeys(parts.hotkeys)
    , m_clock(parts.clock)
    , m_stores(parts.stores)
    , m_preferences(parts.preferences)
    , m_insertion(parts.insertion)
    , m_askAnything(parts.askAnything)
    , m_translationStore(parts.translationStore)
    , m_host(parts.host)
{
}

DictationRun::~DictationRun()
{
    if (m_timerTask)
        m_timerTask->cancel();
}

// ---- State ----

bool DictationRun::allowedTransition(State from, State to)
{
    // States advance one step at a time, and idle can be reached from every other state: listening
    // to processing passes, listening to inserting does not.
    switch (to) {
    case State::idle:
        return from != State::idle;
    case State::connecting:
        return from == State::idle;
    case State::listening:
        return from == State::connecting;
    case State::processing:
        return from == State::listening;
    case State::inserting:
        return from == State::processing;
    }
    return false;
}

void DictationRun::setState(State state)
{
    if (state == m_state)
        return;
    // Q_ASSERT_X is compiled out when QT_NO_DEBUG is defined; the move is then made unchecked, so
    // callers must keep to the order.
    Q_ASSERT_X(allowedTransition(m_state, state), "DictationRun::setState", "a move the states do not allow");
    m_state = state;
    Q_EMIT changed();
}

// ---- Gestures ----

void DictationRun::acceptStart(bool handsFree)
{
    // Cleared for each accepted press, so that an early release of a former one cannot stop this
    // dictation.
    m_deferredStop = false;
    m_isHandsFree = handsFree;
    m_hotkeys.setHandsFreeModeActive(handsFree);
}

void DictationRun::release()
{
    if (m_isHandsFree)
        return;
    switch (m_state) {
    case State::idle:
    case State::connecting:
        // The key can come up before listening has begun, when there is nothing to stop yet. The
        // release is remembered instead of lost.
        m_deferredStop = true;
        breadcrumb(QStringLiteral("stop deferred until provider ready"), CrashLevel::info,
            { { QStringLiteral("state"), stateName(m_state) } });
        break;
    case State::listening:
        stopAndInsert();
        break;
    case State::processing:
    case State::inserting:
        break;
    }
}

// ---- The lease and the session's tasks ----

QCoro::Task<void> DictationRun::releaseAudioLease()
{
    if (!m_activeAudioLease)
        co_return;
    const Uuid id = m_activeAudioLease->id;
    // Emptied before the wait, so a second call during it finds no lease and does not release the
    // same id twice.
    m_activeAudioLease.reset();
    co_await m_platform.releaseLease(id);
}

// Handles are dropped once cancelled, so the second call that a cancel makes through resetToIdle()
// does nothing.
void DictationRun::endSessionEventsAndTimer()
{
    if (m_sessionEventTask) {
        m_sessionEventTask->cancel();
        m_sessionEventTask.reset();
    }
    if (m_timerTask) {
        m_timerTask->cancel();
        m_timerTask.reset();
    }
}

void DictationRun::cancelCleanupStream()
{
    if (m_cleanupStreamTask) {
        m_cleanupStreamTask->cancel();
        m_cleanupStreamTask.reset();
    }
    // The preview text itself stays; resetToIdle() clears it.
    m_visibleCleanupStreamID.reset();
    m_cleanupStreamSnapshots.clear();
}

// ---- The words in flight ----

void DictationRun::preserveForQuit()
{
    if (m_state == State::idle || m_textHandedOver)
        return;
    // resetToIdle() leaves m_lastFinalTranscript in place, so it may still hold an earlier
    // dictation's text. It counts only while inserting.
    if (m_lastFinalTranscript && m_state == State::inserting)
        keepDictatedText(*m_lastFinalTranscript);
    else
        keepDictatedText(wordsInFlight());
}

QString DictationRun::wordsInFlight() const
{
    return m_pendingText.isEmpty() ? liveTranscript() : m_pendingText;
}

void DictationRun::recordCommittedText()
{
    // A question for the assistant keeps nothing; from the final transcript
    // on, the record holds the words that go to the paste.
    if (m_activeMode == Mode::askAnything || m_textHandedOver || !m_pendingText.isEmpty())
        return;
    // The whole text is joined anew each time: "hello" and "world" give "hello world". The
    // previous record goes along to write(), and its answer replaces it.
    const QString committed = QStringList(m_committedTexts.begin(), m_committedTexts.end()).join(QLatin1Char(' '));
    if (committed.trimmed().isEmpty())
        return;
    m_pendingRecord = dictationpending::write(committed, m_dictationDuration, m_platform.dataFolder(), m_pendingRecord);
}

void DictationRun::settlePendingRecord()
{
    // The member is already empty when remove() runs. Without a record, remove() is still called,
    // with an empty string.
    dictationpending::remove(std::exchange(m_pendingRecord, QString()));
    m_pendingText.clear();
}

// ---- Cancel and reset ----

QCoro::Task<void> DictationRun::cancel(bool keepText, std::optional<QString> failure)
{
    // Nothing runs that could be stopped, but a failure before the first state change must still
    // reach the user.
    if (m_state == State::idle) {
        if (failure)
            m_host.setError(*failure);
        co_return;
    }
    // Dropping the text also empties the record, otherwise resetToIdle() would find it and keep
    // the words after all.
    if (keepText)
        keepDictatedText(wordsInFlight(), failure);
    else
        settlePendingRecord();
    // Raised before the first wait, and again in resetToIdle(). A full cancel thus moves it by
    // two, so compare it for equality and do not count with it.
    ++m_generation;
    m_dictationCancellationRequested = true;
    if (m_stopAndInsertTask) {
        m_stopAndInsertTask->cancel();
        m_stopAndInsertTask.reset();
    }
    qCInfo(dictationlog::manager()) << "Dictation cancelled";
    if (m_instrumentation) {
        m_instrumentation->cancel(QStringLiteral("user_or_system"));
        m_instrumentation.reset();
    }
    if (m_providerAudioTask)
        m_providerAudioTask->cancel();
    cancelCleanupStream();
    const auto alive = m_lifetime.alive();
    // The local copy holds the session through the wait. The member stays set, so resetToIdle()
    // closes the same session again; close() has to bear a second call.
    if (auto session = m_providerSession) {
        co_await session->close();
        // This object may be destroyed while the coroutine is suspended; no member may be touched
        // after the wait until this is checked.
        if (!alive)
            co_return;
    }
    endSessionEventsAndTimer();
    co_await resetToIdle();
}

QCoro::Task<void> DictationRun::resetToIdle()
{
    const auto alive = m_lifetime.alive();
    // Must come before settlePendingRecord(), which clears the pending text that wordsInFlight()
    // prefers and removes the record.
    if (!m_pendingRecord.isEmpty())
        keepDictatedText(wordsInFlight());
    settlePendingRecord();
    ++m_generation;
    endSessionEventsAndTimer();
    m_host.stopPrefetchRefresh();
    m_stopAndInsertTask.reset();
    // Taken out of the member before any wait, so code that runs meanwhile no longer finds a
    // session here.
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
    if (m_activeAudioLease) {
        co_await releaseAudioLease();
        if (!alive)
            co_return;
    }
    m_deferredStop = false;
    m_dictationCancellationRequested = false;
    m_firstTokenReported = false;
    m_targetApp.reset();
    m_dictationContext.reset();
    m_activeMode = Mode::dictation;
    m_isHandsFree = false;
    m_hotkeys.setHandsFreeModeActive(false);
    // Idle comes only after the session is closed and the lease released. As connecting is allowed
    // from idle alone, a new dictation cannot overlap the old one's teardown.
    setState(State::idle);
    if (m_overlayVisible) {
        m_overlayVisible = false;
        Q_EMIT overlayHidden();
    }
    // cancel() has already ended and dropped its instrumentation, so a cancelled dictation is not
    // also reported as complete.
    if (m_instrumentation) {
        m_instrumentation->complete();
        m_instrumentation.reset();
    }
    // Kept until after the waits: a quit during them must not preserve words that were already
    // handed over.
    m_textHandedOver = false;
    // setState() signalled before the overlay and the hand-over flag were settled, or not at all
    // if the state was idle already.
    Q_EMIT changed();
    // Comes last, so the prefetch stopped at the start of the reset is asked for again only once
    // the state is idle.
    m_host.scheduleSessionConfigPrefetch(QStringLiteral("idle_after_session"));
}

} // namespace vell

#include "moc_DictationRun.cpp"
