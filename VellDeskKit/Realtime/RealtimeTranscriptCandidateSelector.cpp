/*
 * Chooses one transcript by walking the candidates in order and comparing them trimmed,
 * single-spaced and in lower case, while returning the chosen text with only its ends trimmed.
 */
#include "Realtime/RealtimeTranscriptCandidateSelector.h"

namespace vell {

QString RealtimeTranscriptCandidateSelector::select(const std::vector<std::optional<QString>>& candidates)
{
    std::optional<QString> choice;
    QString choiceNormalized;
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        const QString trimmed = candidate->trimmed();
        if (trimmed.isEmpty())
            continue;
        const QString normalized = trimmed.simplified().toLower();
        if (!choice) {
            choice = trimmed;
            choiceNormalized = normalized;
            continue;
        }
        if (normalized.isEmpty() || normalized == choiceNormalized)
            continue;
        // With "hello" chosen, "Hello  world" replaces it but "goodbye" does not. The test is for
        // a plain substring, not whole words.
        if (normalized.contains(choiceNormalized)) {
            choice = trimmed;
            choiceNormalized = normalized;
        }
    }
    return choice.value_or(QString());
}

} // namespace vell
