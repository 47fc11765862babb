#pragma once

#include "Core/DictationEngine.h"

#include <QString>

namespace vell {

class ProviderError;

// The dictation engine's texts, in the interface language at the point of use.
// "Ready", "Connecting...", "Listening...", "Processing...", "Inserting...".
QString dictationStateLabel(DictationEngine::State state);
// Sentences joined by one blank, each ending in a full stop unless it ends in
// a mark of its own ("." "!" "?" "…"); blank ones are left out.
QString joinedSentences(const QStringList& sentences);
// Where the words of a dictation that did not reach its paste are: the History
// page and the folder of `recoveryFile`, the home folder written as "~".
QString keptWordsSentence(const QString& recoveryFile);
// The failure text and the sentence that a recovery copy was kept, joined as
// sentences.
QString insertionFailureMessage(const QString& failure);
// The same, and where the words are: for the failures only this desktop has
// (a layout without Latin letters, words kept from a dictation that never
// reached its paste).
QString insertionFailureMessage(const QString& failure, const QString& recoveryFile);
// Why a dictation ended that the user neither finished nor cancelled: another
// key went down while the dictation key was held.
QString interruptedByKeySentence();
// The clean-up of the dictated text failed with `reason`, a sentence of its own.
QString cleanupFailedSentence(const QString& reason);
// The keyboard layout has no key for the paste shortcut.
QString noPasteKeySentence();
// A press that starts nothing while the last dictation is still being finished.
QString stillFinishingSentence();
// A press that starts nothing while a recording runs.
QString recordingRunsSentence();
// What the user is told when the transcription provider reports a problem.
QString providerErrorMessage(const ProviderError& error);

} // namespace vell
