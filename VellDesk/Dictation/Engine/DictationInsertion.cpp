/*
 * Pastes a finished text through the platform and turns the result into an Outcome, so a failed
 * paste comes back as a value and not as an exception. After a failure the recovery copy is tried
 * first, because both the error report and the user's sentence depend on whether it exists. The
 * error then goes to the instrumentation session if one was passed, otherwise straight to
 * CrashReporting. failureSentence picks the wording last, from the error's type and the file.
 */
#include "Dictation/Engine/DictationInsertion.h"

#include "Dictation/Engine/DictationContextCapture.h"
#include "Dictation/Engine/DictationTexts.h"
#include "Dictation/Engine/TextInsertionError.h"
#include "Dictation/Stores/DictationRecoveryFile.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"

#include <QCoreApplication>

namespace vell {

namespace {

struct DictationManagerInsertionTr {
    Q_DECLARE_TR_FUNCTIONS(DictationManagerInsertion)
};

} // namespace

DictationInsertion::DictationInsertion(DictationPlatform& platform)
    : m_platform(platform)
{
}

// The arguments are taken by value, so the coroutine's own frame holds them while the paste runs,
// whatever the caller does with its copies.
QCoro::Task<DictationInsertion::Outcome> DictationInsertion::insert(QString text,
    std::optional<TargetApplication> target, std::shared_ptr<DictationInstrumentation::Session> instrumentation)
{
    // Taken before the wait, while this object surely exists. After the wait no member may be used
    // until it has been checked.
    const auto alive = m_lifetime.alive();
    const auto chars = qint64(characterCount(text));
    if (instrumentation)
        instrumentation->record(DictationInstrumentation::Event::insertionStarted,
            { { QStringLiteral("chars"), chars }, { QStringLiteral("hasTargetApp"), target.has_value() } });
    auto inserted = co_await captured(m_platform.insertText(text, target));
    if (!alive)
        co_return Outcome { .abandoned = true, .pasted = false, .failure = {} };
    if (!inserted.failed()) {
        if (instrumentation)
            instrumentation->record(DictationInstrumentation::Event::insertionCompleted,
                { { QStringLiteral("chars"), chars }, { QStringLiteral("automaticPaste"), true } });
        m_platform.playSound(QStringLiteral("Pop"));
        co_return Outcome { .abandoned = false, .pasted = true, .failure = {} };
    }
    std::optional<QString> file;
    // A copy that cannot be written must not hide the paste's own error: an exception here only
    // leaves `file` empty, and the report then says hasRecoveryCopy false.
    try {
        file = writeRecoveryFile(text, m_platform.dataFolder());
    } catch (...) {
        file.reset();
    }
    const QVariantMap report { { QStringLiteral("action"), QStringLiteral("dictationInsert") },
        { QStringLiteral("hasRecoveryCopy"), file.has_value() } };
    if (instrumentation) {
        // The completed event is recorded for a failed paste as well, told apart by
        // automaticPaste, and before fail ends the session.
        instrumentation->record(DictationInstrumentation::Event::insertionCompleted,
            { { QStringLiteral("chars"), chars }, { QStringLiteral("automaticPaste"), false } });
        // Words that never reached the field are no successful dictation:
        // the measured session ends as failed, and its failure is the one
        // report of the error, with the paste's two extras.
        try {
            // Rethrown only to reach the object behind the exception_ptr: fail is given a
            // std::exception, and a thrown value of another type is replaced by an unknown error.
            std::rethrow_exception(inserted.error());
        } catch (const std::exception& failure) {
            instrumentation->fail(failure, report);
        } catch (...) {
            instrumentation->fail(DictationInstrumentationError::unknown(QStringLiteral("insertion failed")), report);
        }
    } else {
        CrashReporting::captureError(inserted.error(), report);
    }
    co_return Outcome { .abandoned = false, .pasted = false, .failure = failureSentence(inserted.error(), file) };
}

QString DictationInsertion::failureSentence(const std::exception_ptr& error, const std::optional<QString>& file)
{
    try {
        std::rethrow_exception(error);
    } catch (const TextInsertionError& failure) {
        // With no key for the shortcut, the clipboard's own "press Ctrl+V"
        // would send the user to the very key that fails: that text of this
        // desktop's own says where the words are instead.
        const bool noPasteKey = failure.kind() == TextInsertionErrorKind::noPasteKey;
        if (file)
            return noPasteKey ? insertionFailureMessage(noPasteKeySentence(), *file)
                              : insertionFailureMessage(failure.localizedDescription());
        if (noPasteKey)
            return noPasteKeySentence();
        return UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    } catch (const std::exception& failure) {
        // The exception's own wording is used only when no copy was kept; with a copy, the user
        // learns that the words still exist.
        return file ? DictationManagerInsertionTr::tr("We couldn't insert the dictated text into the current app. A "
                                                      "recovery copy was kept on this computer.")
                    : UserFacingErrorFormatter::message(failure, UserFacingErrorContext::dictation);
    } catch (...) {
        // A thrown value that is no std::exception has no text to read, so the general sentence is
        // used with or without a copy.
        return UserFacingErrorFormatter::fallbackSentence(UserFacingErrorContext::dictation);
    }
}

} // namespace vell
