// Translating a finished dictation and handing the final text to the paste.

#include "Dictation/Engine/DictationInsertion.h"
#include "Dictation/Engine/DictationManagerInternal.h"

namespace vell {

using namespace dictationmanager;

// Sends a finished dictation's text to the backend for translation, then hands the result to the
// paste and the history. On success finishWithTranslation continues into insertFinalText; without
// a backend, or when the translation fails, it ends in keepDictatedText with the untranslated
// words. Both coroutines work for the generation they were given and stop when m_generation has
// moved on, the run is gone or a cancellation was requested, so a late answer cannot paste into a
// newer dictation.
QCoro::Task<void> DictationRun::finishWithTranslation(QString text, std::uint64_t generation)
{
    // Taken before the first suspension: the run can be destroyed during an await, so this guard
    // is tested ahead of the members in the check that follows it.
    const auto alive = m_lifetime.alive();
    auto backend = m_host.backend();
    if (!backend) {
        const DictationDomainError error(QStringLiteral("is.dumari.velldesk.dictation.translation"), 1,
            QStringLiteral("AI translation is unavailable because the API client is not configured."));
        if (m_instrumentation)
            m_instrumentation->fail(error, { { QStringLiteral("stage"), QStringLiteral("translation") } });
        m_instrumentation.reset();
        keepDictatedText(text, UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
        co_return;
    }
    // A language code the catalogue does not know falls back to English. The fallback is
    // dereferenced even when the first lookup succeeds, so the catalogue must hold an "en" entry.
    const auto target = TranslationLanguageCatalog::entry(m_translationStore.selectedLanguageCode())
                            .value_or(*TranslationLanguageCatalog::entry(QStringLiteral("en")));
    const QStringList vocab = vocabulary();
    const auto context = requestContext();
    auto request = withDeadline(backend->translateDictation(text, target.code, target.englishName, vocab, context),
        m_clock, kTranslationTimeout);
    auto translated = co_await captured(std::move(request));
    if (!alive || generation != m_generation || m_dictationCancellationRequested)
        co_return;
    // A thrown error, a missed deadline (code 3) and a blank answer (code 2) are folded into one
    // failure, so a single branch reports them and keeps the words.
    std::exception_ptr failure = translated.failed() ? translated.error() : nullptr;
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
    // An answer equal to the input, such as text already in the target language, is passed on as
    // no cleaned text rather than as a duplicate of the raw one.
    const std::optional<QString> translatedText = result != text ? std::optional<QString>(result) : std::nullopt;
    co_await insertFinalText(result, text, translatedText, generation);
}

// ---- Insertion ----

QCoro::Task<void> DictationRun::insertFinalText(
    QString text, QString rawText, std::optional<QString> cleanedText, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    if (m_state == State::idle || m_state == State::connecting || m_state == State::listening
        || m_dictationCancellationRequested || generation != m_generation
        || (m_stopAndInsertTask && m_stopAndInsertTask->isCancelled()))
        co_return;
    m_textHandedOver = true;
    // A clean-up or translation answer is the service's: never more than
    // one dictation may hold.
    text = DictationHistoryStore::clipped(std::move(text));
    cleanedText = DictationHistoryStore::clipped(std::move(cleanedText));
    m_lastFinalTranscript = text;
    setState(State::inserting);
    // Copied before the await, because the members can be reset or belong to another dictation by
    // the time the paste returns.
    auto instrumentation = m_instrumentation;
    const double duration = m_dictationDuration;
    auto target = m_targetApp;
    auto inserting = m_insertion.insert(text, std::move(target), instrumentation);
    const DictationInsertion::Outcome outcome = co_await std::move(inserting);
    if (!alive || outcome.abandoned)
        co_return;
    // A failed paste sets the error but still goes on to the history entry below, so the words
    // stay available there. The instrumentation is dropped only if it is still this dictation's
    // own.
    if (!outcome.pasted) {
        if (instrumentation && m_instrumentation == instrumentation)
            m_instrumentation.reset();
        m_host.setError(outcome.failure);
    }
    if (m_stores.history)
        m_stores.history->addEntry(rawText, cleanedText, duration);
    settlePendingRecord();
}

} // namespace vell
