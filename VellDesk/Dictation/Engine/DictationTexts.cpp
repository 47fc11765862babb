/*
 * Turns dictation states, failures and provider errors into the translated text a user reads. The
 * functions hold no state: each maps its arguments to a string through one shared translation
 * context. Messages made of several parts go through joinedSentences(), which evens out spacing
 * and end punctuation, so callers may pass failure text with or without a full stop.
 */
#include "Dictation/Engine/DictationTexts.h"

#include "Realtime/ProviderError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace vell {

namespace {

// Gives these free functions a tr() without a QObject. The class name is the translation context,
// so renaming it would detach the existing translations.
struct DictationTextsTr {
    Q_DECLARE_TR_FUNCTIONS(DictationTexts)
};

} // namespace

QString dictationStateLabel(DictationEngine::State state)
{
    using State = DictationEngine::State;
    // The "//:" notes are picked up by lupdate for translators and must stay directly above their
    // tr() call. With no default label, a compiler can warn when a new state has no case.
    switch (state) {
    case State::idle:
        //: Dictation state: idle, waiting for the key
        return DictationTextsTr::tr("Ready");
    case State::connecting:
        //: Dictation state: connecting to the transcription service
        return DictationTextsTr::tr("Connecting...");
    case State::listening:
        //: Dictation state: recording what the user says
        return DictationTextsTr::tr("Listening...");
    case State::processing:
        //: Dictation state: turning the speech into text
        return DictationTextsTr::tr("Processing...");
    case State::inserting:
        //: Dictation state: typing the text into the focused application
        return DictationTextsTr::tr("Inserting...");
    }
    return {};
}

// Blank entries vanish and the rest are trimmed: " No network ", "" and "Try again!" become "No
// network. Try again!".
QString joinedSentences(const QStringList& sentences)
{
    QStringList parts;
    for (const QString& sentence : sentences) {
        QString text = sentence.trimmed();
        if (text.isEmpty())
            continue;
        const QChar last = text.back();
        // Text that already ends in a full stop, exclamation mark, question mark or ellipsis
        // (U+2026) gets no second mark. Reading the last character is valid because empty text was
        // skipped above.
        if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?') && last != QChar(0x2026))
            text += QLatin1Char('.');
        parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

QString keptWordsSentence(const QString& recoveryFile)
{
    QString folder = QDir::cleanPath(QFileInfo(recoveryFile).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    // Shortens the home folder to a tilde: with home /home/u, the file /home/u/notes/a.txt gives
    // ~/notes. The slash in the prefix test keeps /home/u2 from matching. Both paths are cleaned
    // first so that they compare alike.
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    return DictationTextsTr::tr("The words are on the History page and in %1.").arg(folder);
}

QString insertionFailureMessage(const QString& failure)
{
    // An empty `failure` is left out by the join, and the recovery sentence then stands alone.
    return joinedSentences({ failure, DictationTextsTr::tr("A recovery copy was kept on this computer.") });
}

QString insertionFailureMessage(const QString& failure, const QString& recoveryFile)
{
    return joinedSentences({ failure, DictationTextsTr::tr("A recovery copy was kept on this computer."),
        keptWordsSentence(recoveryFile) });
}

QString interruptedByKeySentence()
{
    return DictationTextsTr::tr("Dictation stopped because another key was pressed while the dictation key was held.");
}

QString cleanupFailedSentence(const QString& reason)
{
    // Only outer white space is removed; the reason keeps its own punctuation, and no full stop is
    // added here.
    return DictationTextsTr::tr("The cleanup of the dictated text failed: %1").arg(reason.trimmed());
}

QString noPasteKeySentence()
{
    // The adjacent literals form one string, which is also the lookup key: any change of wording
    // needs its translations updated.
    return DictationTextsTr::tr(
        "The text could not be pasted: the keyboard layout has no Latin letters, which the paste shortcut needs. Add "
        "a Latin layout, such as English, to paste dictated text.");
}

QString stillFinishingSentence()
{
    return DictationTextsTr::tr("The last dictation is still being finished. Try again in a moment.");
}

QString recordingRunsSentence()
{
    return DictationTextsTr::tr("Dictation is unavailable while a recording is running.");
}

QString providerErrorMessage(const ProviderError& error)
{
    using Kind = ProviderError::Kind;
    // Built up front because it serves both the grouped kinds below and the fallback after the
    // switch.
    const QString interrupted = DictationTextsTr::tr("Live transcription was interrupted. Try again.");
    switch (error.kind()) {
    case Kind::authError:
        return DictationTextsTr::tr("Authentication with the transcription service failed. Please try again.");
    case Kind::rateLimited:
        return DictationTextsTr::tr("Dictation service is busy. Please wait a moment and try again.");
    case Kind::unsupportedModel:
        return DictationTextsTr::tr("Dictation model %1 is not supported.").arg(error.text());
    case Kind::transcriberInternal:
        // Without this case the message would end in a colon with nothing after it.
        if (error.text().isEmpty())
            return DictationTextsTr::tr("The transcription service returned an error. Please try again.");
        return DictationTextsTr::tr("Transcription error: %1").arg(error.text());
    // These kinds share the general message, so any detail in error.text() is not shown to the
    // user.
    case Kind::malformedFrame:
    case Kind::chunkSizeExceeded:
    case Kind::commitThrottled:
        return interrupted;
    case Kind::quotaExceeded:
        return DictationTextsTr::tr("Dictation quota exceeded. Please try again later.");
    case Kind::insufficientAudioActivity:
        return DictationTextsTr::tr("Hold the hotkey and speak clearly to dictate.");
    case Kind::sessionTimeLimitExceeded:
        return DictationTextsTr::tr("Dictation session time limit reached. Please start a new session.");
    }
    // Reached only for a value that matches no case, so the caller still gets a readable message.
    return interrupted;
}

} // namespace vell
