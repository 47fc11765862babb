/*
 * Stores a growing text as a list of strings and answers questions about it without joining them.
 * append() fills the last piece before it opens another, and m_size holds the sum of the piece
 * lengths, which at() and forEachPart() rely on to find positions. The two prefix tests compare
 * piece by piece through forEachPart().
 */
#include "Companion/StreamedText.h"

#include <algorithm>

namespace vell {

void StreamedText::append(QStringView text)
{
    while (!text.isEmpty()) {
        // The test is >= because a piece can end up one unit over kPieceChars. If a pair straddles
        // the limit, the first round stops before it at 16383; the next has room for 1, finds the
        // high half there and takes both, giving 16385.
        if (m_pieces.empty() || m_pieces.back().size() >= kPieceChars) {
            m_pieces.emplace_back();
            m_pieces.back().reserve(kPieceChars);
        }
        QString& last = m_pieces.back();
        qsizetype take = std::min(text.size(), kPieceChars - last.size());
        // A surrogate pair stays in one piece, so every piece is whole text.
        if (take < text.size() && text.at(take - 1).isHighSurrogate())
            take = take > 1 ? take - 1 : take + 1;
        last += text.first(take);
        m_size += take;
        text = text.sliced(take);
    }
}

void StreamedText::clear()
{
    m_pieces.clear();
    m_size = 0;
}

QChar StreamedText::at(qsizetype index) const
{
    // From the end: the caller asks near where the text grows.
    qsizetype end = m_size;
    for (auto piece = m_pieces.rbegin(); piece != m_pieces.rend(); ++piece) {
        const qsizetype start = end - piece->size();
        if (index >= start)
            return piece->at(index - start);
        end = start;
    }
    return {};
}

QString StreamedText::toString() const
{
    // A single piece is returned as a shared QString, without copying its characters.
    if (m_pieces.size() == 1)
        return m_pieces.front();
    QString whole;
    whole.reserve(m_size);
    for (const QString& piece : m_pieces)
        whole += piece;
    return whole;
}

void StreamedText::forEachPart(qsizetype from, qsizetype to, const std::function<void(QStringView)>& part) const
{
    // Out-of-range bounds are clamped, and a `to` before `from` gives an empty range.
    from = std::clamp<qsizetype>(from, 0, m_size);
    to = std::clamp<qsizetype>(to, from, m_size);
    qsizetype start = 0;
    for (const QString& piece : m_pieces) {
        if (start >= to)
            break;
        const qsizetype end = start + piece.size();
        if (end > from) {
            // Offsets within this piece: for pieces of 16384 and 100, the range 16380 to 16390
            // gives 4 units from the first and 6 from the second.
            const qsizetype first = std::max(from, start) - start;
            const qsizetype last = std::min(to, end) - start;
            part(QStringView(piece).sliced(first, last - first));
        }
        start = end;
    }
}

bool StreamedText::startsWith(QStringView prefix) const
{
    if (prefix.size() > m_size)
        return false;
    bool same = true;
    qsizetype at = 0;
    forEachPart(0, prefix.size(), [&](QStringView part) {
        // The walk cannot be stopped early, but after a mismatch the && skips further comparisons.
        // The size check above keeps sliced() in range.
        same = same && part == prefix.sliced(at, part.size());
        at += part.size();
    });
    return same;
}

bool StreamedText::isPrefixOf(QStringView text) const
{
    if (m_size > text.size())
        return false;
    bool same = true;
    qsizetype at = 0;
    forEachPart(0, m_size, [&](QStringView part) {
        same = same && part == text.sliced(at, part.size());
        at += part.size();
    });
    return same;
}

} // namespace vell
