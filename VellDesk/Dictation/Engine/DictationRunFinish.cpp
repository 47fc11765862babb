// Finishing a dictation: stopping the audio, the final transcript and its clean-up.

#include "Dictation/Engine/DictationManagerInternal.h"
#include "Foundation/APIError.h"

namespace vell {

using namespace dictationmanager;

namespace {

// What the user is told of a failed clean-up: the formatter's sentence for
// the error; where that is the service's own text, it is said to be the
// clean-up's.
QString cleanupFailureSentence(const std::exception_ptr& error)
{
    const QString sentence = UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation);
    try {
        // An `exception_ptr` can be examined by rethrowing it. An error that is not an `APIError`
        // lands in the catch-all below and keeps the formatter's sentence as it is.
        std::rethrow_exception(error);
    } catch (const APIError& failure) {
        // The fallback and session-ended sentences are the formatter's own wording and already
        // make sense alone; another sentence for an HTTP error is wrapped so that the user can
        // tell which step it came from.
        if (failure.kind() == APIError::Kind::httpError
            && sentence != UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::dictation)
            && sentence != UserFacingErrorFormatter::sessionEndedSentence())
            return cleanupFailedSentence(sentence);
    } catch (...) {
    }
    return sentence;
}

} // namespace

// ---- Stop ----

std::int64_t dictationTailWait(std::int64_t frames, double sampleRate)
{
    // Written as `!(sampleRate > 0)` so that a NaN rate is caught along with zero and negative
    // ones; a plain `<= 0` would let NaN through to the division.
    if (frames <= 0 || !(sampleRate > 0))
        return 150;
    // Twice the time the frames last, plus 80 ms, held between 150 and 450 ms. 1600 frames at
    // 16000 Hz last 100 ms and give 280; 480 frames at 48000 Hz last 10 ms, give 100 and are
    // raised to 150; 4096 frames at 16000 Hz give 592 and are cut to 450.
    const double ms = std::ceil(static_cast<double>(frames) / sampleRate * 1000.0 * 2.0 + 80.0);
    // The upper bound is tested on the double, before the cast below: converting an infinite or
    // far too large value to an integer is undefined.
    if (!std::isfinite(ms) || ms >= 450.0)
        return 450;
    return std::max<std::int64_t>(150, static_cast<std::int64_t>(ms));
}

// Applies the entries one after another, each to the text the previous ones left, so their order
// matters: with "a b" to "c" and then "c d" to "e", the text "a b d" becomes "c d" and then "e".
// Matching ignores case; the replacement goes in exactly as written.
QString applyReplacements(QString text, const std::vector<std::pair<QString, QString>>& entries)
{
    for (const auto& [word, replacement] : entries) {
        // An empty word matches at every position and would leave `from` where it is, so the loop
        // below would not end.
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
            // The search goes on behind the match in the source text, so a replacement that
            // contains its own word is not matched again. With "app" to "app store", "my app"
            // matches at 3, moves `from` to 6 and ends as "my app store".
            from = at + word.size();
        }
        result += QStringView(text).mid(from);
        text = std::move(result);
    }
    return text;
}

void DictationRun::stopAndInsert()
{
    // The stop task doubles as the mark that a stop is under way: a second stop for the same
    // dictation returns here instead of finishing the text twice.
    if (m_stopAndInsertTask)
        return;
    // Has to exist before the flow starts, since a QCoro task runs at once up to its first
    // suspension and `abandoned` takes a missing stop task for a cancelled one.
    m_stopAndInsertTask.emplace();
    performStopAndInsert(m_generation);
}

bool DictationRun::abandoned(std::uint64_t generation) const
{
    // Holds for a flow that has already moved the state to processing; asked earlier, while still
    // listening, it would answer true. The flows call it after a wait, because a cancel, a return
    // to idle or a new start can happen while they are suspended.
    return generation != m_generation || (m_state != State::processing && m_state != State::inserting)
        || m_dictationCancellationRequested || !m_stopAndInsertTask || m_stopAndInsertTask->isCancelled();
}

QCoro::Task<void> DictationRun::performStopAndInsert(std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    if (m_state != State::listening || generation != m_generation) {
        breadcrumb(
            QStringLiteral("stop ignored"), CrashLevel::warning, { { QStringLiteral("state"), stateName(m_state) } });
        // The state's name is part of the key, so the rate limit counts a stop ignored in one
        // state apart from one ignored in another.
        CrashReporting::captureErrorRateLimited(
            DictationInstrumentationError::unknown(QStringLiteral("stop called while not listening")),
            QStringLiteral("dictation.stop_ignored.") + stateName(m_state),
            QVariantMap { { QStringLiteral("stage"), QStringLiteral("stop.guard") },
                { QStringLiteral("state"), stateName(m_state) } });
        // Without this reset the guard in `stopAndInsert` would turn away the next stop as well.
        m_stopAndInsertTask.reset();
        co_return;
    }
    // Comes before the first wait: it makes a further stop fail the check above, and the
    // `abandoned` checks that follow depend on it.
    setState(State::processing);
    m_platform.prepareInsertion(m_targetApp);
    if (m_instrumentation)
        m_instrumentation->record(DictationInstrumentation::Event::finalizingStarted,
            { { QStringLiteral("durationMs"), qint64(m_dictationDuration * 1000) } });
    // The audio is ended before the provider is asked to finish, so that the last chunks belong to
    // the transcript it returns.
    co_await stopAudio();
    if (!alive)
        co_return;
    if (abandoned(generation))
        co_return;
    // A connection that replaces a lost one is sent the held audio first.
    if (m_providerReconnected) {
        // Moved into the coroutine and cleared from the member before waiting, so the wait does
        // not depend on a member that may change meanwhile. The value received is not looked at:
        // what counts is that the reconnecting is over, whether it worked or not.
        auto reconnected = std::move(*m_providerReconnected);
        m_providerReconnected.reset();
        co_await reconnected.next();
        if (!alive || abandoned(generation))
            co_return;
    }
    std::vector<LiveTranscriptSegment> segments;
    // What lost connections committed comes first.
    for (const QString& earlier : m_earlierCommittedTexts) {
        LiveTranscriptSegment segment;
        segment.text = earlier.toStdString();
        segment.isFinal = true;
        segments.push_back(std::move(segment));
    }
    // A lost connection is not asked to finish; its words come from the earlier commits and the
    // live transcript. The local pointer shares ownership, so the session stays valid during the
    // wait even if the member is reset.
    if (auto session = m_providerConnectionLost ? nullptr : m_providerSession) {
        auto finished = co_await captured(session->finish(kFinishTimeout, m_stopAndInsertTask->token()));
        if (!alive)
            co_return;
        // A finish that fails or times out does not end the dictation: no segments are added, and
        // `finalizeTranscript` can still choose the live transcript. It also checks for
        // abandonment itself, which is why only the lifetime is tested above.
        if (!finished.failed())
            for (auto& segment : finished.value())
                segments.push_back(std::move(segment));
    }
    co_await finalizeTranscript(std::move(segments), generation);
}

QCoro::Task<void> DictationRun::stopAudio()
{
    const auto alive = m_lifetime.alive();
    // Remembered because the waits below can outlast this dictation, and what is cleared
    // afterwards must still belong to it.
    const std::uint64_t generation = m_generation;
    if (m_activeAudioLease) {
        const double rate
            = m_activeAudioLease->nativeInputFormat ? m_activeAudioLease->nativeInputFormat->sampleRate : 16000.0;
        const auto wait = std::chrono::milliseconds(dictationTailWait(kTailFrames, rate));
        const CancellationToken token = m_stopAndInsertTask ? m_stopAndInsertTask->token() : CancellationToken();
        // The microphone stays open for a moment after the release so that the end of the last
        // word is still recorded. An interrupted sleep is captured rather than thrown; the check
        // after it decides whether to go on.
        if (!token.isCancelled())
            co_await captured(sleepFor(wait, token, m_clock));
        if (!alive || abandoned(generation))
            co_return;
        // Tested again because the lease may have been handed back elsewhere during the wait.
        if (m_activeAudioLease) {
            co_await releaseAudioLease();
            if (!alive)
                co_return;
        }
    }
    if (m_providerAudioEnded) {
        auto ended = std::move(*m_providerAudioEnded);
        m_providerAudioEnded.reset();
        // Waits for the pump to report its end, so that audio already recorded is passed on before
        // the session is finished.
        co_await ended.next();
        if (!alive)
            co_return;
        // If a new dictation began during the wait, the member may hold that one's source, and
        // clearing it would take away the means to stop its audio.
        if (generation == m_generation)
            m_providerAudioTask.reset();
    }
}

QCoro::Task<void> DictationRun::finalizeTranscript(
    std::vector<LiveTranscriptSegment> segments, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    if (abandoned(generation))
        co_return;
    endSessionEventsAndTimer();
    QStringList parts;
    for (const auto& segment : segments)
        parts << fromStd(segment.text);
    const QString providerText = parts.join(QLatin1Char(' ')).trimmed();
    const QString live = liveTranscript();
    std::vector<std::optional<QString>> candidates;
    // A blank provider text is passed as no candidate at all, while the live transcript is passed
    // even when empty; the selector chooses between them.
    candidates.emplace_back(providerText.isEmpty() ? std::nullopt : std::optional<QString>(providerText));
    candidates.emplace_back(live);
    QString finalText = RealtimeTranscriptCandidateSelector::select(candidates);
    if (finalText.size() > DictationHistoryStore::kMaxEntryCharacters) {
        qCWarning(dictationlog::manager(), "Transcript of %lld characters cut to %lld",
            static_cast<long long>(finalText.size()),
            static_cast<long long>(DictationHistoryStore::kMaxEntryCharacters));
        finalText = DictationHistoryStore::clipped(std::move(finalText));
    }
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
        // Nothing was heard before the connection dropped: the user is told
        // why the words said are not there.
        if (m_providerConnectionLost)
            m_host.setError(providerLostSentence());
        // An empty transcript counts as a failure from one second on: after 0.4 s nothing is
        // recorded here, after 2 s the session ends as failed with the audio counts that show
        // whether anything was sent.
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
    // The connection went twice: the words heard go on to the paste, and the
    // user is told that what followed was not transcribed.
    if (m_providerConnectionLost)
        m_host.setError(providerLostSentence());
    QString text = finalText;
    if (m_stores.dictionary) {
        std::vector<std::pair<QString, QString>> entries;
        // Words without a replacement are left out here; they have no effect on the text.
        for (const auto& word : m_stores.dictionary->words())
            if (word.replacement)
                entries.emplace_back(fromStd(word.word), fromStd(*word.replacement));
        text = applyReplacements(text, entries);
    }
    // Until the paste the words are in memory: the record on disk, which
    // held what was committed so far, now holds the final text, so that the
    // next start keeps it if this process does not live that long.
    if (m_activeMode != Mode::askAnything) {
        m_pendingRecord = dictationpending::write(text, m_dictationDuration, m_platform.dataFolder(), m_pendingRecord);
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
    // The finishing flows return normally after a success, a failure or an abandonment alike, so
    // the generation is checked here. A reset for an old generation would tear down a dictation
    // started since.
    if (!alive || generation != m_generation)
        co_return;
    co_await resetToIdle();
}

// ---- Clean-up and translation ----

QStringList DictationRun::vocabulary() const
{
    return m_stores.dictionary ? m_stores.dictionary->keyTerms() : QStringList();
}

std::optional<DictationCleanupContext> DictationRun::requestContext() const
{
    // Read when the request is made, so turning the setting off during a dictation already keeps
    // the context out of it.
    return m_preferences.contextAwareFormattingEnabled() ? m_dictationContext : std::nullopt;
}

void DictationRun::keepDictatedText(const QString& text, std::optional<QString> failure)
{
    // The first call, or the handover to the paste, settles what happens to the text. A later call
    // can still publish its failure but adds no second history entry or file.
    if (m_textHandedOver) {
        if (failure)
            m_host.setError(*failure);
        return;
    }
    m_textHandedOver = true;
    // A question for the assistant is not dictated text: signing out, a
    // dropped connection or quitting during an Ask Anything keeps none of it.
    if (m_activeMode == Mode::askAnything || text.trimmed().isEmpty()) {
        settlePendingRecord();
        if (failure)
            m_host.setError(*failure);
        return;
    }
    // Stored without a cleaned version, as the text given here is the one to be kept as it stands.
    if (m_stores.history)
        m_stores.history->addEntry(text, std::nullopt, m_dictationDuration);
    std::optional<QString> file;
    // A recovery file that cannot be written is logged and leaves `file` empty, so the message
    // further down does not claim a copy that does not exist. The history entry above is
    // unaffected.
    try {
        file = writeRecoveryFile(text, m_platform.dataFolder());
    } catch (const std::exception& notWritten) {
        qCWarning(dictationlog::manager()).noquote() << "Recovery copy not written:" << describeException(notWritten);
    }
    // Comes after the history entry and the recovery file: until those have been attempted, the
    // record is the copy of these words on disk.
    settlePendingRecord();
    // One message, published once: what went wrong and where the words are.
    if (file) {
        // Without a failure from the caller, the sentence is the error the host already shows, and
        // failing that the general one; the file's location is then added to it.
        const QString sentence = failure.value_or(
            m_host.error().value_or(UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::dictation)));
        m_host.setError(insertionFailureMessage(sentence, *file));
    } else if (failure) {
        m_host.setError(*failure);
    }
}

// One event of the clean-up's stream: a token grows the preview, the end
// gives the result, an error the failure. Answers whether the stream ended.
bool DictationRun::applyCleanupEvent(const DictationCleanupStreamEvent& event, const QUuid& id, const QString& text,
    std::optional<QString>& result, std::exception_ptr& failure)
{
    if (const auto* piece = event.as<DictationCleanupStreamEvent::Token>()) {
        QString& snapshot = m_cleanupStreamSnapshots[id];
        snapshot += fromStd(piece->text);
        // Tokens of a stream that is no longer the visible one still grow its snapshot but leave
        // the preview alone.
        if (m_visibleCleanupStreamID == id) {
            m_cleanupPreview = snapshot;
            Q_EMIT changed();
        }
    } else if (const auto* done = event.as<DictationCleanupStreamEvent::Done>()) {
        const QString cleaned = fromStd(done->text);
        // The final text replaces the collected tokens instead of being added to them: a snapshot
        // of "hello wor" followed by an end with "Hello, world." leaves "Hello, world.".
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
        return true;
    } else if (const auto* streamError = event.as<DictationCleanupStreamEvent::Error>()) {
        // The error is handed back through `failure` and not reported here, so that
        // `finishWithCleanup` treats it like its other failures.
        failure = std::make_exception_ptr(
            cleanupError(3, fromStd(streamError->code) + QStringLiteral(": ") + fromStd(streamError->message)));
        return true;
    }
    // A token, or an event of another kind, leaves the stream running.
    return false;
}

QCoro::Task<void> DictationRun::finishWithCleanup(QString text, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    // With clean-up off the dictated text goes straight to the insertion, as both the final and
    // the raw text, and no request is made.
    if (m_preferences.cleanupLevel() == QStringLiteral("none")) {
        const std::optional<QString> noCleanedText;
        co_await insertFinalText(text, text, noCleanedText, generation);
        co_return;
    }
    // Reports the error and keeps the raw words, but inserts nothing. `text` is captured by
    // reference, which holds because it lives in this coroutine's frame as long as the lambda
    // does.
    const auto fail = [this, &text](const std::exception_ptr& error) {
        qCCritical(dictationlog::manager()) << "AI cleanup failed";
        const auto rawChars = qint64(characterCount(text));
        recordFailure(error,
            { { QStringLiteral("stage"), QStringLiteral("cleanup") }, { QStringLiteral("rawChars"), rawChars } },
            QStringLiteral("dictation.cleanup"));
        // The dictated words are not lost with the clean-up.
        keepDictatedText(text, cleanupFailureSentence(error));
    };
    auto backend = m_host.backend();
    if (!backend) {
        fail(std::make_exception_ptr(
            cleanupError(2, QStringLiteral("AI cleanup is enabled but the API client is unavailable."))));
        co_return;
    }
    const QStringList vocab = vocabulary();
    const auto context = requestContext();
    // Ties the events to this request, so that `applyCleanupEvent` can tell whether the preview
    // still belongs to it.
    const QUuid id = QUuid::createUuid();
    m_cleanupStreamSnapshots.insert(id, QString());
    m_visibleCleanupStreamID = id;
    m_cleanupPreview.clear();
    if (m_instrumentation)
        m_instrumentation->record(DictationInstrumentation::Event::cleanupRequested,
            { { QStringLiteral("rawChars"), qint64(characterCount(text)) },
                { QStringLiteral("vocabularyCount"), qint64(vocab.size()) }, { QStringLiteral("streaming"), true } });
    m_cleanupStreamTask.emplace();
    // Held as a local, so that cancellation can still be seen after the member source has been
    // reset or replaced.
    const CancellationToken token = m_cleanupStreamTask->token();

    const auto stillWanted = [this, &alive, &token, generation] {
        return alive && !token.isCancelled() && !m_dictationCancellationRequested && generation == m_generation;
    };
    // Taken before the request is sent: the total time covers opening the stream as well as
    // reading it.
    const Clock::Duration requested = m_clock.now();
    const auto timedOut = [this, requested] {
        // Tells the two timeouts apart by the time passed: the whole allowance used up means it
        // did not finish; anything less means one wait for an answer ran out.
        const bool whole = m_clock.now() - requested >= kCleanupTotalTimeout;
        return std::make_exception_ptr(cleanupError(5,
            whole ? QStringLiteral("Dictation cleanup did not finish in time.")
                  : QStringLiteral("Dictation cleanup did not answer in time.")));
    };
    auto request = withDeadline(
        backend->streamDictationCleanup(text, vocab, context), m_clock, kServiceFirstAnswerTimeout, token);
    auto opened = co_await captured(std::move(request));
    // An unwanted request ends silently, without reporting a failure or keeping the text here.
    if (!stillWanted())
        co_return;
    if (opened.failed()) {
        fail(isDeadline(opened.error()) ? timedOut() : opened.error());
        co_return;
    }
    // What opening the stream used up is taken off the total. With a total of, say, 30 s and 4 s
    // spent opening, 26 s remain; an overrun gives zero, not a negative time.
    const Clock::Duration left = std::max(Clock::Duration::zero(), kCleanupTotalTimeout - (m_clock.now() - requested));
    const StreamDeadline deadline { &m_clock, kServiceFirstAnswerTimeout, kServiceAnswerGapTimeout, left };
    auto [events, registration] = cancellableStream(std::move(opened).value(), token, deadline);
    std::optional<QString> result;
    std::exception_ptr failure;
    // Each way out sets `failure` or `result`: a failed pull, an early end, or an event that
    // closes the stream. The code after the loop relies on this when it reads `*result`.
    while (true) {
        auto pulled = co_await captured(events.next());
        if (!stillWanted())
            co_return;
        if (pulled.failed()) {
            failure = pulled.error();
            break;
        }
        auto& event = pulled.value();
        // An end without a closing event is a failure even if tokens arrived, so a half-finished
        // text is not mistaken for the cleaned one.
        if (!event) {
            failure = std::make_exception_ptr(
                cleanupError(4, QStringLiteral("Dictation cleanup stream ended before completion.")));
            break;
        }
        if (applyCleanupEvent(*event, id, text, result, failure))
            break;
    }
    if (failure) {
        // A cancellation is no fault of the service, so nothing is reported to the user for it.
        if (isCancellation(failure))
            co_return;
        fail(isDeadline(failure) ? timedOut() : failure);
        co_return;
    }
    if (m_state == State::idle || m_state == State::connecting || m_state == State::listening)
        co_return;
    m_cleanupStreamTask.reset();
    m_cleanupPreview = *result;
    qCInfo(dictationlog::manager()).noquote() << QStringLiteral("AI cleanup: %1 → %2 chars (vocab=%3)")
                                                     .arg(characterCount(text))
                                                     .arg(characterCount(*result))
                                                     .arg(vocab.size());
    // Blank text from the service counts as a failed clean-up: the raw words are kept and an error
    // shown, instead of an empty paste.
    if (result->trimmed().isEmpty()) {
        fail(std::make_exception_ptr(cleanupError(1, QStringLiteral("Dictation cleanup did not return text."))));
        co_return;
    }
    const QString cleaned = *result;
    // A clean-up that changed nothing is passed on as no cleaned text: "Hello." returned as
    // "Hello." gives `nullopt`, while "hello" returned as "Hello." is passed along beside the raw
    // text.
    const std::optional<QString> cleanedText = cleaned != text ? result : std::nullopt;
    co_await insertFinalText(cleaned, text, cleanedText, generation);
}

} // namespace vell
