#include "Dictation/DictationTexts.h"

#include "Foundation/Text/Translations.h"
#include "Realtime/ProviderError.h"

namespace vell {

QString dictationStateLabel(DictationEngine::State state, SupportedLanguage language)
{
    using State = DictationEngine::State;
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

QString insertionFailureMessage(const QString& failure, SupportedLanguage language)
{
    return failure + QLatin1Char(' ')
        + Translations::in(language).translate("DictationTexts", "A recovery copy was kept on this computer.");
}

QString providerErrorMessage(const ProviderError& error, SupportedLanguage language)
{
    using Kind = ProviderError::Kind;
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
    case Kind::transcriberInternal:
        if (error.text().isEmpty())
            return Translations::in(language).translate(
                "DictationTexts", "The transcription service returned an error. Please try again.");
        return Translations::in(language).translate("DictationTexts", "Transcription error: %1").arg(error.text());
    case Kind::malformedFrame:
    case Kind::chunkSizeExceeded:
    case Kind::commitThrottled:
        return interrupted;
    case Kind::quotaExceeded:
        return Translations::in(language).translate(
            "DictationTexts", "Dictation quota exceeded. Please try again later.");
    case Kind::insufficientAudioActivity:
        return Translations::in(language).translate("DictationTexts", "Hold the hotkey and speak clearly to dictate.");
    case Kind::sessionTimeLimitExceeded:
        return Translations::in(language).translate(
            "DictationTexts", "Dictation session time limit reached. Please start a new session.");
    }
    return interrupted;
}

} // namespace vell
