#pragma once

#include <QString>
#include <optional>

namespace vell::sandboxmerge {

// How the dictation sandbox folds a final transcript into its compose field,
// so the field holds the dictated text whether or not the engine's paste
// reached it, and never holds it twice. Pure.

// Trimmed, with every run of spaces, tabs and line breaks made one space.
QString normalizedWhitespace(const QString& text);
// Whether the field already ends with the transcript, compared after
// normalising; never when the field is unchanged since the utterance began.
bool isTranscriptAlreadyInserted(
    const QString& currentText, const std::optional<QString>& textBeforeUtterance, const QString& transcript);
// The transcript after the text, with one space between unless the text ends
// in white space; the text keeps its own trailing white space.
QString appendingTranscript(const QString& transcript, const QString& text);
// The field after a final transcript: unchanged for a blank transcript or
// one already inserted, else the trimmed transcript appended.
QString mergedSandboxText(
    const QString& currentText, const std::optional<QString>& textBeforeUtterance, const QString& finalTranscript);

} // namespace vell::sandboxmerge
