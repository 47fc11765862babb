#pragma once

#include "Core/DictationEngine.h"
#include "Foundation/Text/SupportedLanguage.h"

#include <QString>

namespace vell {

class ProviderError;

// The dictation engine's texts. Each takes the interface-language choice
// (LanguageManager's current one at the point of use).
// "Ready", "Connecting...", "Listening...", "Processing...", "Inserting...".
QString dictationStateLabel(DictationEngine::State state, SupportedLanguage language);
// The failure text, a blank and the sentence that a recovery copy was kept.
QString insertionFailureMessage(const QString& failure, SupportedLanguage language);
// What the user is told when the transcription provider reports a problem.
QString providerErrorMessage(const ProviderError& error, SupportedLanguage language);

} // namespace vell
