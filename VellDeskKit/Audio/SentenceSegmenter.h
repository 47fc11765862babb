#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vell {

// Cuts text that arrives in pieces into complete sentences.
//
// A sentence ends after "!", "?", "…", a newline, "。", "！" or "？", and after
// a "." that is followed by a space or a newline (so "3.5" and "e.g" do not
// end one, and a "." at the very end waits for more text).
class SentenceSegmenter final {
public:
    // The sentences completed by `text`, trimmed, empty ones skipped.
    QStringList append(const QString& text);

    // The trimmed rest, or none when nothing but whitespace is left; empties
    // the segmenter.
    std::optional<QString> flush();

    const QString& buffer() const { return m_buffer; }

    // The position (in UTF-16 units) just after the first sentence end.
    static std::optional<qsizetype> sentenceEnd(const QString& text);

private:
    QString m_buffer;
};

} // namespace vell
