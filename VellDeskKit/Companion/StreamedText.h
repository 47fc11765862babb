#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <vector>

namespace vell {

// A text that grows at its end, kept in pieces of a fixed capacity: a long
// answer streaming in is never moved to a larger buffer as a whole, so the
// cost of an append stays that of the appended text however long the text
// already is (one contiguous string copies, and touches afresh, everything it
// holds each time it outgrows its buffer).
class StreamedText final {
public:
    static constexpr qsizetype kPieceChars = 16384;

    void append(QStringView text);
    void clear();

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The character at `index` (0 <= index < size()).
    QChar at(qsizetype index) const;
    // The whole text as one string.
    QString toString() const;
    // Hands the text from `from` to `to` over as consecutive views, one per
    // piece it spans.
    void forEachPart(qsizetype from, qsizetype to, const std::function<void(QStringView)>& part) const;
    // Whether the text starts with `prefix`.
    bool startsWith(QStringView prefix) const;
    // Whether `text` starts with this text.
    bool isPrefixOf(QStringView text) const;

private:
    std::vector<QString> m_pieces;
    qsizetype m_size = 0;
};

} // namespace vell
