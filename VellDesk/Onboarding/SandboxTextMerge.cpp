/*
 * Appends a final transcript to the field's text unless it is already there: mergedSandboxText
 * trims it, asks isTranscriptAlreadyInserted, and appends only on a no.
 */
#include "Onboarding/SandboxTextMerge.h"

namespace vell::sandboxmerge {

QString normalizedWhitespace(const QString& text)
{
    return text.simplified();
}

bool isTranscriptAlreadyInserted(
    const QString& currentText, const std::optional<QString>& textBeforeUtterance, const QString& transcript)
{
    const QString current = normalizedWhitespace(currentText);
    const QString final = normalizedWhitespace(transcript);
    // An empty transcript would match any ending, so it is ruled out first.
    if (current.isEmpty() || final.isEmpty())
        return false;
    // An unchanged field means nothing was pasted, even if it happens to end in the same words:
    // "yes" before and after dictating "yes" becomes "yes yes".
    if (textBeforeUtterance && current == normalizedWhitespace(*textBeforeUtterance))
        return false;
    return current.endsWith(final);
}

QString appendingTranscript(const QString& transcript, const QString& text)
{
    if (text.isEmpty())
        return transcript;
    const QString separator = text.back().isSpace() ? QString() : QStringLiteral(" ");
    return text + separator + transcript;
}

QString mergedSandboxText(
    const QString& currentText, const std::optional<QString>& textBeforeUtterance, const QString& finalTranscript)
{
    const QString transcript = finalTranscript.trimmed();
    if (transcript.isEmpty())
        return currentText;
    if (isTranscriptAlreadyInserted(currentText, textBeforeUtterance, transcript))
        return currentText;
    return appendingTranscript(transcript, currentText);
}

} // namespace vell::sandboxmerge
