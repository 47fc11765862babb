/*
 * Builds the text of a running transcription from final results and one replaceable interim
 * result. Each committed line is stored raw and added at once to the plain text; it also extends
 * the speaker paragraphs if these have been built. The reading methods first ask whether a speaker
 * is named, then use the plain text or the paragraphs, which are built on first need and replayed
 * from the stored lines when the language changes. The interim text is kept apart and joined on
 * when the whole transcript is asked for.
 */
#include "Recording/LiveTranscript.h"

#include "Models/SpeakerLabelText.h"

#include <QCoreApplication>
#include <QLocale>

namespace vell {

namespace {

// Gives the file-local code a tr() with the context "LiveTranscript", since LiveTranscript is not
// a QObject.
struct LiveTranscriptTr {
    Q_DECLARE_TR_FUNCTIONS(LiveTranscript)
};
const QString kParagraphBreak = QStringLiteral("\n\n");
const QString kLabelSeparator = QStringLiteral(": ");

// A missing speaker and one of mere whitespace count the same, so neither switches the transcript
// to paragraphs.
bool isBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}
} // namespace

QString LiveTranscript::labelLanguageCode(SupportedLanguage language)
{
    switch (language.value()) {
    case SupportedLanguage::english:
        return QStringLiteral("en");
    case SupportedLanguage::russian:
        return QStringLiteral("ru");
    case SupportedLanguage::followSystem:
        break;
    }
    return QLocale::system().name();
}

QString LiveTranscript::speakerDisplayLabel(const std::optional<QString>& label, SupportedLanguage language)
{
    std::optional<std::string> raw;
    if (label)
        raw = label->toStdString();
    const auto shown = SpeakerLabelText::displayLabel(raw, labelLanguageCode(language).toStdString());
    if (shown)
        return QString::fromStdString(*shown);
    //: Live transcript: name of a speaker nobody has named
    return LiveTranscriptTr::tr("Speaker");
}

void LiveTranscript::appendCommitted(std::optional<QString> speaker, QString text)
{
    // Tests the lines, not the text, so a separator follows even an empty first line. It must run
    // before the new line is stored.
    if (!m_lines.empty())
        m_plain += QLatin1Char(' ');
    m_plain += text;
    if (!isBlank(speaker))
        m_committedHasSpeaker = true;
    m_lines.push_back(Line { std::move(speaker), std::move(text) });
    // A null language code means the paragraphs were never asked for; they are then built later
    // from all lines. The stored line is passed because speaker and text have been moved from.
    if (!m_paragraphs.languageCode.isNull())
        appendToParagraphs(m_paragraphs, m_lines.back());
    m_interimText.clear();
    m_interimSpeaker.reset();
}

void LiveTranscript::setInterim(QString text, std::optional<QString> speaker)
{
    m_interimText = std::move(text);
    m_interimSpeaker = std::move(speaker);
}

void LiveTranscript::clear()
{
    *this = LiveTranscript();
}

// The interim speaker counts too, so a new interim result alone can change the form in which the
// committed text is returned.
bool LiveTranscript::hasSpeakerLabels() const
{
    return m_committedHasSpeaker || !isBlank(m_interimSpeaker);
}

void LiveTranscript::appendToParagraphs(Paragraphs& paragraphs, const Line& line) const
{
    // A line without a speaker belongs to the paragraph keyed "Speaker". A
    // paragraph is shown once its text is not empty; one whose text stayed
    // empty is dropped without being closed. The shown text only grows.
    const auto openShown = [&paragraphs] {
        if (paragraphs.hasClosed)
            paragraphs.display += kParagraphBreak;
        paragraphs.display += paragraphs.openLabel;
        paragraphs.display += kLabelSeparator;
        paragraphs.display += paragraphs.openText;
    };
    const QString key = line.speaker.value_or(QStringLiteral("Speaker"));
    if (paragraphs.hasKey && paragraphs.key == key) {
        // Must be read before the space is appended, which makes the text non-empty. If the
        // paragraph is already shown, just the addition goes to the display; otherwise its label
        // has to be written first.
        const bool wasShown = !paragraphs.openText.isEmpty();
        paragraphs.openText += QLatin1Char(' ');
        paragraphs.openText += line.text;
        if (wasShown) {
            paragraphs.display += QLatin1Char(' ');
            paragraphs.display += line.text;
        } else {
            openShown();
        }
        return;
    }
    // Decided before the open text is overwritten: the next shown paragraph needs a break before
    // it only if an earlier one had text. In English, "Hi" and "there" from speaker_1, then "Yes"
    // from speaker_2, give "Speaker 1: Hi there", a blank line and "Speaker 2: Yes".
    if (!paragraphs.openText.isEmpty())
        paragraphs.hasClosed = true;
    paragraphs.key = key;
    paragraphs.hasKey = true;
    paragraphs.openText = line.text;
    paragraphs.openLabel = speakerDisplayLabel(
        key, SupportedLanguage::fromRawValue(paragraphs.languageCode).value_or(SupportedLanguage::followSystem));
    if (!paragraphs.openText.isEmpty())
        openShown();
}

const LiveTranscript::Paragraphs& LiveTranscript::paragraphsFor(SupportedLanguage language) const
{
    // Keyed by the interface language's raw value: the labels of "system"
    // follow the system's language at the time they were made.
    const QString code = language.rawValue();
    // Replays every line into a fresh value, so labels of two languages never mix in one display.
    // This happens inside a const method, hence the mutable member.
    if (m_paragraphs.languageCode != code) {
        Paragraphs rebuilt;
        rebuilt.languageCode = code;
        for (const Line& line : m_lines)
            appendToParagraphs(rebuilt, line);
        m_paragraphs = std::move(rebuilt);
    }
    return m_paragraphs;
}

// The reference points into this object, so a later append, clear or change of language alters the
// text behind it.
const QString& LiveTranscript::committedDisplayText(SupportedLanguage language) const
{
    if (!hasSpeakerLabels())
        return m_plain;
    return paragraphsFor(language).display;
}

QString LiveTranscript::interimDisplayText(SupportedLanguage language) const
{
    if (m_interimText.isEmpty())
        return {};
    if (!hasSpeakerLabels())
        return m_interimText;
    if (m_lines.empty()) {
        if (m_interimSpeaker)
            return speakerDisplayLabel(m_interimSpeaker, language) + kLabelSeparator + m_interimText;
        return m_interimText;
    }
    const std::optional<QString>& last = m_lines.back().speaker;
    // Compares the raw labels, and two missing speakers count as equal.
    if (m_interimSpeaker == last)
        return m_interimText; // it continues the last paragraph
    if (m_interimSpeaker)
        return speakerDisplayLabel(m_interimSpeaker, language) + kLabelSeparator + m_interimText;
    // Here the last line has a speaker and the interim result has none, so dots stand in for the
    // label.
    return QStringLiteral("...") + kLabelSeparator + m_interimText;
}

QString LiveTranscript::liveTranscriptText(SupportedLanguage language) const
{
    // The reference stays good through the next call, which does not touch the paragraphs.
    const QString& committed = committedDisplayText(language);
    const QString interim = interimDisplayText(language);
    if (interim.isEmpty())
        return committed;
    if (committed.isEmpty())
        return interim;
    return committed + (hasSpeakerLabels() ? kParagraphBreak : QStringLiteral(" ")) + interim;
}

} // namespace vell
