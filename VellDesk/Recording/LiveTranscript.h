#pragma once

#include "Foundation/Text/SupportedLanguage.h"

#include <QString>
#include <optional>
#include <vector>

namespace vell {

// The live transcript of one recording: the committed lines with their
// speakers, in arrival order, and the one pending interim result; and the
// texts shown from them.
//
// Committed text only ever grows at its end, so both of its forms (plain, and
// in speaker paragraphs) are kept up to date line by line: a new line costs
// the same at two hours as at one minute. The paragraph form is rebuilt only
// when the language of the speaker labels changes.
class LiveTranscript final {
public:
    struct Line {
        std::optional<QString> speaker;
        QString text;
    };

    // A final result: the line as received (not trimmed, empty text kept);
    // the interim text is cleared.
    void appendCommitted(std::optional<QString> speaker, QString text);
    void setInterim(QString text, std::optional<QString> speaker);
    void clear();

    const std::vector<Line>& committedLines() const { return m_lines; }
    const QString& interimText() const { return m_interimText; }
    const std::optional<QString>& interimSpeaker() const { return m_interimSpeaker; }

    // A committed line or the interim result names a speaker (not blank).
    bool hasSpeakerLabels() const;
    // Without speaker labels the committed texts joined by single spaces;
    // with them, one paragraph per run of lines of one speaker ("Label: text"),
    // paragraphs separated by a blank line.
    // Both forms only grow at their end while the language stays the same,
    // and are returned without a copy.
    const QString& committedDisplayText(SupportedLanguage language) const;
    QString interimDisplayText(SupportedLanguage language) const;
    // Committed, then interim: after a blank line with speaker labels, else
    // after one space.
    QString liveTranscriptText(SupportedLanguage language) const;

    // The text shown for a raw speaker label ("speaker_1" → "Speaker 1"), in
    // the interface language; "Speaker" when the label gives nothing.
    static QString speakerDisplayLabel(const std::optional<QString>& label, SupportedLanguage language);
    // The language code speaker labels are written for: "en", "ru", or the
    // system locale's name when following the system.
    static QString labelLanguageCode(SupportedLanguage language);

private:
    struct Paragraphs {
        QString languageCode;
        QString display; // the paragraphs as shown, the open one last
        bool hasClosed = false;
        std::optional<QString> key; // of the open paragraph
        bool hasKey = false;
        QString openText;
        QString openLabel;
    };
    void appendToParagraphs(Paragraphs& paragraphs, const Line& line) const;
    const Paragraphs& paragraphsFor(SupportedLanguage language) const;

    std::vector<Line> m_lines;
    bool m_committedHasSpeaker = false;
    QString m_plain; // the committed texts joined by spaces
    mutable Paragraphs m_paragraphs;
    QString m_interimText;
    std::optional<QString> m_interimSpeaker;
};

} // namespace vell
