#pragma once

#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vell {

namespace detail {

// The byte offset of code point `count` in `utf8`, or `bytes` when the text
// has fewer.
inline std::size_t byteOffsetOf(const char* utf8, std::size_t bytes, std::size_t from, std::int64_t count)
{
    std::size_t at = from;
    for (; count > 0 && at < bytes; --count) {
        ++at;
        // Continuation bytes (10xxxxxx) belong to the code point begun before them.
        while (at < bytes && (static_cast<unsigned char>(utf8[at]) & 0xc0) == 0x80)
            ++at;
    }
    return at;
}

inline std::int64_t codePointCount(const char* utf8, std::size_t bytes)
{
    std::int64_t count = 0;
    for (std::size_t at = 0; at < bytes; ++at)
        count += (static_cast<unsigned char>(utf8[at]) & 0xc0) != 0x80;
    return count;
}

} // namespace detail

// Cuts text read over the accessibility bus as `length` units from some
// offset into the text before `first`, between `first` and `second`, and
// after `second` (offsets within the read). The bus counts code points, but
// a toolkit may count otherwise (Qt's bridge counts UTF-16 units): the cut is
// made in whichever of the two the text's length shows, which both agree on
// when the text has no character beyond the BMP. None when the text matches
// neither (it changed since its length was read), or a cut in UTF-16 units
// would fall inside a surrogate pair: the caller then reads each part.
inline std::optional<std::array<QString, 3>> splitRead(
    const char* utf8, std::size_t bytes, std::int64_t length, std::int64_t first, std::int64_t second)
{
    if (first < 0 || second < first || second > length)
        return std::nullopt;
    if (detail::codePointCount(utf8, bytes) == length) {
        const std::size_t firstAt = detail::byteOffsetOf(utf8, bytes, 0, first);
        const std::size_t secondAt = detail::byteOffsetOf(utf8, bytes, firstAt, second - first);
        return std::array<QString, 3> { QString::fromUtf8(utf8, qsizetype(firstAt)),
            QString::fromUtf8(utf8 + firstAt, qsizetype(secondAt - firstAt)),
            QString::fromUtf8(utf8 + secondAt, qsizetype(bytes - secondAt)) };
    }
    const QString text = QString::fromUtf8(utf8, qsizetype(bytes));
    if (text.size() != length)
        return std::nullopt;
    const auto splitsPair
        = [&text](std::int64_t at) { return at > 0 && at < text.size() && text[at].isLowSurrogate(); };
    if (splitsPair(first) || splitsPair(second))
        return std::nullopt;
    return std::array<QString, 3> { text.left(first), text.mid(first, second - first), text.mid(second) };
}

} // namespace vell
