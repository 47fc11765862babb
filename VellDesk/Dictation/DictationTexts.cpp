/*
 * Words the states, notices and errors of a dictation in the language passed in. Each text is
 * looked up at the call and nothing is cached, so the next call follows a changed language. Longer
 * messages are put together from single sentences: insertionFailureMessage() gets the folder's
 * sentence from keptWordsSentence() and lets joinedSentences() set the end marks and blanks.
 */
#include "Dictation/DictationTexts.h"

#include "Foundation/Text/Translations.h"
#include "Realtime/ProviderError.h"

#include <QDir>
#include <QFileInfo>

namespace vell {

QString dictationStateLabel(DictationEngine::State state, SupportedLanguage language)
{
    using State = DictationEngine::State;
    // Without a default branch, a compiler that checks enum switches can report a state that has
    // no label; a value outside the enumerators gets an empty text.
    switch (state) {
    case State::idle:
        return Translations::in(language).translate("DictationTexts", "Ready");
    case State::connecting:
        return Translations::in(language).translate("DictationTexts", "Connecting...");
    case State::listening:
        return Translations::in(language).translate("DictationTexts", "Listening...");
    case State::processing:
        return Translations::in(language).translate("DictationTexts", "Processing...");
    case State::inserting:
        return Translations::in(language).translate("DictationTexts", "Inserting...");
    }
    return {};
}

// Makes one line of separate sentences, dropping blank ones and adding a full stop where an end
// mark is lacking. For example, "Paste failed", " " and "Try again!" become "Paste failed. Try
// again!".
QString joinedSentences(const QStringList& sentences)
{
    QStringList parts;
    for (const QString& sentence : sentences) {
        QString text = sentence.trimmed();
        if (text.isEmpty())
            continue;
        // back() needs a non-empty string, so the check for blank text has to come first.
        const QChar last = text.back();
        // U+2026 is the single-character ellipsis. A closing quote or bracket is not an end mark
        // here and gets a full stop after it.
        if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?') && last != QChar(0x2026))
            text += QLatin1Char('.');
        parts << text;
    }
    return parts.join(QLatin1Char(' '));
}

// Takes the path of the recovery file but names only its folder, with the home folder shortened to
// a tilde. With the home "/home/user", the file "/home/user/docs/a.txt" is shown as "~/docs".
QString keptWordsSentence(const QString& recoveryFile, SupportedLanguage language)
{
    QString folder = QDir::cleanPath(QFileInfo(recoveryFile).absolutePath());
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash in the prefix keeps a sibling such as "/home/user2" from being taken for a folder
    // inside "/home/user".
    if (folder == home || folder.startsWith(home + QLatin1Char('/')))
        folder = QLatin1Char('~') + folder.mid(home.size());
    // The folder goes in after the lookup, because the text to translate is the one with the
    // placeholder.
    return Translations::in(language)
        .translate("DictationTexts", "The words are on the History page and in %1.")
        .arg(folder);
}

QString insertionFailureMessage(const QString& failure, const QString& recoveryFile, SupportedLanguage language)
{
    // The order is what failed, that a copy exists and where it is; an empty failure text leaves
    // just the last two sentences.
    return joinedSentences(
        { failure, Translations::in(language).translate("DictationTexts", "A recovery copy was kept on this computer."),
            keptWordsSentence(recoveryFile, language) });
}

QString interruptedByKeySentence(SupportedLanguage language)
{
    return Translations::in(language).translate(
        "DictationTexts", "Dictation stopped because another key was pressed while the dictation key was held.");
}

QString cleanupFailedSentence(const QString& reason, SupportedLanguage language)
{
    // The reason is inserted as it comes, in its own language and without an added full stop.
    return Translations::in(language)
        .translate("DictationTexts", "The cleanup of the dictated text failed: %1")
        .arg(reason.trimmed());
}

QString noPasteKeySentence(SupportedLanguage language)
{
    return Translations::in(language).translate("DictationTexts",
        "The text could not be pasted: the keyboard layout has no Latin letters, which the paste shortcut needs. Add "
        "a Latin layout, such as English, to paste dictated text.");
}

QString stillFinishingSentence(SupportedLanguage language)
{
    return Translations::in(language).translate(
        "DictationTexts", "The last dictation is still being finished. Try again in a moment.");
}

QString recordingRunsSentence(SupportedLanguage language)
{
    return Translations::in(language).translate(
        "DictationTexts", "Dictation is unavailable while a recording is running.");
}

QString providerErrorMessage(const ProviderError& error, SupportedLanguage language)
{
    using Kind = ProviderError::Kind;
    // Prepared before the switch because two ways lead to it: the shared cases below and a kind
    // that no case matches.
    const QString interrupted
        = Translations::in(language).translate("DictationTexts", "Live transcription was interrupted. Try again.");
    switch (error.kind()) {
    case Kind::authError:
        return Translations::in(language).translate(
            "DictationTexts", "Authentication with the transcription service failed. Please try again.");
    case Kind::rateLimited:
        return Translations::in(language).translate(
            "DictationTexts", "Dictation service is busy. Please wait a moment and try again.");
    case Kind::unsupportedModel:
        return Translations::in(language)
            .translate("DictationTexts", "Dictation model %1 is not supported.")
            .arg(error.text());
    // The provider's own text follows the translated prefix. Without one, a complete sentence is
    // used, since the prefix alone would end in a bare colon.
    case Kind::transcriberInternal:
        if (error.text().isEmpty())
            return Translations::in(language).translate(
                "DictationTexts", "The transcription service returned an error. Please try again.");
        return Translations::in(language).translate("DictationTexts", "Transcription error: %1").arg(error.text());
    // These kinds share one general sentence, and the error's own text is not shown.
    case Kind::malformedFrame:
    case Kind::chunkSizeExceeded:
    case Kind::commitThrottled:
        return interrupted;
    case Kind::quotaExceeded:
        return Translations::in(language).translate(
            "DictationTexts", "Dictation quota exceeded. Please try again later.");
    // Too little speech is answered with a hint on how to dictate instead of an error text.
    case Kind::insufficientAudioActivity:
        return Translations::in(language).translate("DictationTexts", "Hold the hotkey and speak clearly to dictate.");
    case Kind::sessionTimeLimitExceeded:
        return Translations::in(language).translate(
            "DictationTexts", "Dictation session time limit reached. Please start a new session.");
    }
    return interrupted;
}

} // namespace vell
