// Translating a finished dictation and inserting the text into the focused field.

#include "Dictation/DictationManagerInternal.h"

#include <QCoreApplication>

namespace vell {

namespace {

// Translates a finished dictation through the backend and places the resulting text in the target
// app through the platform layer. A usable translation flows from finishWithTranslation into
// insertFinalText, while a failed, late or blank one sends the untranslated words to
// keepDictatedText instead. insertFinalText ends in a history entry whether or not the paste
// worked, and a failed paste also tries to leave a recovery file and shows an error. Both
// coroutines carry the generation they were started for, because the manager may be destroyed or
// move on to another dictation while they wait.
struct DictationManagerInsertionTr {
    Q_DECLARE_TR_FUNCTIONS(DictationManagerInsertion)
};

} // namespace

using namespace dictationmanager;

QCoro::Task<void> DictationManager::finishWithTranslation(QString text, std::uint64_t generation)
{
    // Held in the coroutine's own frame, so it can still be tested after the manager is gone. It
    // has to be checked before any member is touched after a co_await.
    const auto alive = m_lifetime.alive();
    auto backend = m_backend;
    if (!backend) {
        const DictationDomainError error(QStringLiteral("is.dumari.velldesk.dictation.translation"), 1,
            QStringLiteral("AI translation is unavailable because the API client is not configured."));
        if (m_instrumentation)
            m_instrumentation->fail(error, { { QStringLiteral("stage"), QStringLiteral("translation") } });
        m_instrumentation.reset();
        keepDictatedText(text, UserFacingErrorFormatter::message(error, UserFacingErrorContext::dictation));
        co_return;
    }
    // An unknown stored language code falls back to English. The fallback is evaluated even when
    // the code is found, so the catalogue must always contain "en".
    const auto target = TranslationLanguageCatalog::entry(m_translationStore->selectedLanguageCode())
                            .value_or(*TranslationLanguageCatalog::entry(QStringLiteral("en")));
    const QStringList vocab = vocabulary();
    const auto context = requestContext();
    auto request = withDeadline(backend->translateDictation(text, target.code, target.englishName, vocab, context),
        m_clock, kTranslationTimeout);
    // The outcome arrives as a value rather than an exception, so success and failure share the
    // checks below.
    auto translated = co_await captured(std::move(request));
    if (!alive || generation != m_generation || m_dictationCancellationRequested)
        co_return;
    // A timeout (code 3) and a blank answer (code 2) become domain errors, so one branch below
    // handles every failure. The value is read only when there is no error.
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
        // Only the length of the dictated text goes into the report, not the words.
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
    // An unchanged translation, such as "OK" for "OK", is passed as no translation, so the history
    // entry gets the raw text alone.
    const std::optional<QString> translatedText = result != text ? std::optional<QString>(result) : std::nullopt;
    co_await insertFinalText(result, text, translatedText, generation);
}

// ---- Insertion ----

QCoro::Task<void> DictationManager::insertFinalText(
    QString text, QString rawText, std::optional<QString> cleanedText, std::uint64_t generation)
{
    const auto alive = m_lifetime.alive();
    // Nothing has been changed yet at this point, so a cancelled or outdated call leaves the
    // manager's state as it was.
    if (m_state == State::idle || m_state == State::connecting || m_state == State::listening
        || m_dictationCancellationRequested || generation != m_generation
        || (m_stopAndInsertTask && m_stopAndInsertTask->isCancelled()))
        co_return;
    // Set before the paste is awaited: from here on this method sees to the history entry and the
    // recovery file itself.
    m_textHandedOver = true;
    // A clean-up or translation answer is the service's: never more than
    // one dictation may hold.
    text = DictationHistoryStore::clipped(std::move(text));
    cleanedText = DictationHistoryStore::clipped(std::move(cleanedText));
    m_lastFinalTranscript = text;
    setState(State::inserting);
    // This copy stays with the session that began the paste, even if the member is reset or
    // replaced during the wait.
    auto instrumentation = m_instrumentation;
    const auto chars = qint64(characterCount(text));
    if (instrumentation)
        instrumentation->record(DictationInstrumentation::Event::insertionStarted,
            { { QStringLiteral("chars"), chars }, { QStringLiteral("hasTargetApp"), m_targetApp.has_value() } });
    // Read before the wait, so that a later dictation cannot change the duration stored with this
    // one.
    const double duration = m_dictationDuration;
    auto inserted = co_await captured(m_platform.insertText(text, m_targetApp));
    // Only the manager's lifetime is checked here. A cancellation during the paste does not skip
    // the bookkeeping, as the words may already be in the field.
    if (!alive)
        co_return;
    if (!inserted.failed()) {
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::insertionCompleted,
                { { QStringLiteral("chars"), chars }, { QStringLiteral("automaticPaste"), true } });
        m_platform.playSound(QStringLiteral("Pop"));
        if (m_stores.history)
            m_stores.history->addEntry(rawText, cleanedText, duration);
        settlePendingRecord();
        co_return;
    }
    std::optional<QString> file;
    // A failed recovery write must not replace the insertion error. It only leaves the file unset,
    // which selects the messages that promise no copy.
    try {
        file = writeRecoveryFile(text, m_platform.dataFolder());
    } catch (...) {
        file.reset();
    }
    const QVariantMap report { { QStringLiteral("action"), QStringLiteral("dictationInsert") },
        { QStringLiteral("hasRecoveryCopy"), file.has_value() } };
    if (instrumentation) {
        instrumentation->record(DictationInstrumentation::Event::insertionCompleted,
            { { QStringLiteral("chars"), chars }, { QStringLiteral("automaticPaste"), false } });
        // Words that never reached the field are no successful dictation:
        // the measured session ends as failed, and its failure is the one
        // report of the error, with the paste's two extras.
        try {
            // Rethrowing is how the stored exception gets back its type, which picks the handler.
            std::rethrow_exception(inserted.error());
        } catch (const std::exception& failure) {
            instrumentation->fail(failure, report);
        } catch (...) {
            instrumentation->fail(DictationInstrumentationError::unknown(QStringLiteral("insertion failed")), report);
        }
        // Cleared only if it is still this session, so a newer one is left running.
        if (m_instrumentation == instrumentation)
            m_instrumentation.reset();
    } else {
        // Without a measured session the error is reported directly, so it is still reported once.
        CrashReporting::captureError(inserted.error(), report);
    }
    QString message;
    try {
        std::rethrow_exception(inserted.error());
    } catch (const TextInsertionError& failure) {
        // With no key for the shortcut, the clipboard's own "press Ctrl+V"
        // would send the user to the very key that fails: that text of this
        // desktop's own says where the words are instead.
        const bool noPasteKey = failure.kind() == TextInsertionErrorKind::noPasteKey;
        // With a recovery file and no paste key, the message combines the key sentence with the
        // file. With a file and any other insertion error, it builds on that error's own
        // description.
        if (file)
            message = noPasteKey ? insertionFailureMessage(noPasteKeySentence(), *file)
                                 : insertionFailureMessage(failure.localizedDescription());
        else if (noPasteKey)
            message = noPasteKeySentence();
        else
            message = UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    } catch (const std::exception& failure) {
        message = file ? DictationManagerInsertionTr::tr("We couldn't insert the dictated text into the current app. A "
                                                         "recovery copy was kept on this computer.")
                       : UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    } catch (...) {
        // An exception outside std::exception carries no readable text, so a general sentence is
        // used.
        message = UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::dictation);
    }
    setError(message);
    // The words enter the history after a failed paste too, so they are kept there even when no
    // recovery file could be written.
    if (m_stores.history)
        m_stores.history->addEntry(rawText, cleanedText, duration);
    settlePendingRecord();
}

} // namespace vell
