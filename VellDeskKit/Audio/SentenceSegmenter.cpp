/*
 * Collects text in one buffer and cuts sentences off its front. append() asks sentenceEnd() for
 * the first end until the remaining text has none; that rest waits for the next append() or for
 * flush().
 */
#include "Audio/SentenceSegmenter.h"

#include <QTextBoundaryFinder>

namespace vell {

namespace {

bool isNewline(QStringView cluster)
{
    return cluster == u"\n" || cluster == u"\r\n" || cluster == u"\r";
}

bool endsSentence(QStringView cluster)
{
    return cluster == u"!" || cluster == u"?" || cluster == u"\u2026" || cluster == u"\u3002" || cluster == u"\uFF01"
        || cluster == u"\uFF1F" || isNewline(cluster);
}

} // namespace

std::optional<qsizetype> SentenceSegmenter::sentenceEnd(const QString& text)
{
    // Grapheme steps keep "\r\n" together, so it matches as one newline instead of two.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(text).mid(start, end - start);
        if (endsSentence(cluster))
            return end;
        if (cluster == u".") {
            // In "Hi. Yo" the dot ends at 3 and a space follows, so 3 is returned. In "3.5" a
            // digit follows and the scan goes on.
            if (end < text.size()) {
                const QChar next = text.at(end);
                if (next == QLatin1Char(' ') || next == QLatin1Char('\n') || next == QLatin1Char('\r'))
                    return end;
            }
        }
        start = end;
    }
    return std::nullopt;
}

QStringList SentenceSegmenter::append(const QString& text)
{
    m_buffer += text;
    QStringList sentences;
    while (const auto end = sentenceEnd(m_buffer)) {
        const QString sentence = m_buffer.left(*end).trimmed();
        qsizetype rest = *end;
        while (
            rest < m_buffer.size() && (m_buffer.at(rest) == QLatin1Char(' ') || m_buffer.at(rest) == QLatin1Char('\n')))
            ++rest;
        m_buffer.remove(0, rest);
        // A newline at the front of the buffer trims to nothing: it is removed but not reported.
        if (!sentence.isEmpty())
            sentences.append(sentence);
    }
    return sentences;
}

std::optional<QString> SentenceSegmenter::flush()
{
    const QString rest = m_buffer.trimmed();
    m_buffer.clear();
    if (rest.isEmpty())
        return std::nullopt;
    return rest;
}

} // namespace vell
