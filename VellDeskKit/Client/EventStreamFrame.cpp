#include "Client/EventStreamFrame.h"

#include "Foundation/Json/JsonDocument.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <simdjson.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vell::eventstream {

namespace {

// The first LF in [at, end), or null. Lines of a stream are short: the
// first 64 bytes are searched here, 16 at a time, where a call to memchr
// would cost more than the search; memchr takes what is left.
const char* findLf(const char* at, const char* end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const char* const near = end - at > 64 ? at + 64 : end;
    for (; near - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))
            return at + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    return at < end ? static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at))) : nullptr;
}

#if defined(__SSE2__)
// The 64 bytes at `at`, for masks of one byte value or another.
struct Window64 {
    __m128i part[4];

    explicit Window64(const char* at)
    {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * i));
    }

    // Bit i set where byte i is `byte`.
    std::uint64_t bytesEqualTo(char byte) const
    {
        const __m128i wanted = _mm_set1_epi8(byte);
        std::uint64_t mask = 0;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            mask |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(part[i], wanted))))
                << (16 * i);
        return mask;
    }

    // Whether the first `count` bytes are all ASCII.
    bool asciiBefore(std::size_t count) const
    {
        std::uint64_t high = static_cast<unsigned>(_mm_movemask_epi8(part[0]));
        if (count > 16) {
#pragma GCC unroll 3
            for (int i = 1; i < 4; ++i)
                high |= std::uint64_t(static_cast<unsigned>(_mm_movemask_epi8(part[i]))) << (16 * i);
        }
        return (high & ((std::uint64_t(1) << count) - 1)) == 0;
    }
};
#endif

// As findLf from `at`; `ascii` tells whether the bytes before the LF (or
// before `end`, when there is none) are all ASCII, seen in the same loads.
const char* findLfSeeingAscii(const char* at, const char* end, bool& ascii)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    int high = 0;
    for (; end - at >= 16; at += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf));
        const int above = _mm_movemask_epi8(bytes);
        if (found) {
            const int before = (found & -found) - 1; // the bytes before the first LF
            ascii = high == 0 && (above & before) == 0;
            return at + __builtin_ctz(static_cast<unsigned>(found));
        }
        high |= above;
    }
    if (high) {
        ascii = false;
        return findLf(at, end);
    }
#endif
    const char* const found
        = at < end ? static_cast<const char*>(std::memchr(at, '\n', std::size_t(end - at))) : nullptr;
    ascii = true;
    for (const char* c = at; c < (found ? found : end); ++c)
        ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
    return found;
}

} // namespace

std::optional<FrameDelimiter> findDelimiter(
    QByteArrayView buffer, qsizetype from, qsizetype* lastLf, qsizetype* firstLf)
{
    const char* data = buffer.data();
    const qsizetype size = buffer.size();
    // Every delimiter has an LF at its first or second byte: jump from LF to
    // LF. The CR LF CR LF that would start one byte before an LF comes first.
    qsizetype at = std::max<qsizetype>(from, 0);
    while (at < size) {
        const char* found = findLf(data + at, data + size);
        if (!found)
            return std::nullopt;
        const qsizetype lf = found - data;
        const qsizetype crStart = lf - 1;
        if (crStart >= from && crStart + 3 < size && data[crStart] == '\r' && data[lf + 1] == '\r'
            && data[lf + 2] == '\n')
            return FrameDelimiter { crStart, crStart + 4 };
        if (lf + 1 < size && data[lf + 1] == '\n')
            return FrameDelimiter { lf, lf + 2 };
        if (lastLf)
            *lastLf = lf;
        if (firstLf && *firstLf < 0)
            *firstLf = lf;
        at = lf + 1;
    }
    return std::nullopt;
}

namespace {

using uchar8 = unsigned char;

// Whether the bytes at `at` begin with the literal `word`: its first four
// bytes compared as one word (loaded as one, so that no load waits on
// narrower stores), the rest one by one.
template <std::size_t N> [[gnu::always_inline]] inline bool startsWithLiteral(const char* at, const char (&word)[N])
{
    static_assert(N - 1 >= 4 && N - 1 <= 8);
    std::uint32_t want = 0;
    for (std::size_t i = 0; i < 4; ++i)
        want |= std::uint32_t(static_cast<uchar8>(word[i])) << (8 * i);
    std::uint32_t have;
    std::memcpy(&have, at, sizeof have);
    if (have != want)
        return false;
    for (std::size_t i = 4; i + 1 < N; ++i) {
        if (at[i] != word[i])
            return false;
    }
    return true;
}

// The blanks that event names are trimmed of: tab and the Unicode space
// separators (U+0020, U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F,
// U+3000), as UTF-8. The text is valid UTF-8, so a match at either end is a
// whole character.
bool isSpaceSeparator3(uchar8 a, uchar8 b, uchar8 c)
{
    return (a == 0xE1 && b == 0x9A && c == 0x80) || (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xAF))
        || (a == 0xE2 && b == 0x81 && c == 0x9F) || (a == 0xE3 && b == 0x80 && c == 0x80);
}

std::size_t leadingBlank(std::string_view t)
{
    const auto at = [&t](std::size_t i) { return static_cast<uchar8>(t[i]); };
    if (t.empty())
        return 0;
    if (at(0) == ' ' || at(0) == '\t')
        return 1;
    if (t.size() >= 2 && at(0) == 0xC2 && at(1) == 0xA0)
        return 2;
    if (t.size() >= 3 && isSpaceSeparator3(at(0), at(1), at(2)))
        return 3;
    return 0;
}

std::size_t trailingBlank(std::string_view t)
{
    const std::size_t n = t.size();
    const auto at = [&t](std::size_t i) { return static_cast<uchar8>(t[i]); };
    if (n == 0)
        return 0;
    if (at(n - 1) == ' ' || at(n - 1) == '\t')
        return 1;
    if (n >= 2 && at(n - 2) == 0xC2 && at(n - 1) == 0xA0)
        return 2;
    if (n >= 3 && isSpaceSeparator3(at(n - 3), at(n - 2), at(n - 1)))
        return 3;
    return 0;
}

// A byte that neither begins nor ends a blank: ASCII other than space and
// tab (every other blank begins and ends with a byte above 0x7F).
bool isPlainAscii(uchar8 c)
{
    return c < 0x80 && c != ' ' && c != '\t';
}

[[gnu::noinline]] std::string_view trimBlanksSlowly(std::string_view text)
{
    while (const std::size_t n = leadingBlank(text))
        text.remove_prefix(n);
    while (const std::size_t n = trailingBlank(text))
        text.remove_suffix(n);
    return text;
}

[[gnu::always_inline]] inline std::string_view trimBlanks(std::string_view text)
{
    // Event names are ASCII words: mostly nothing to trim.
    if (!text.empty() && isPlainAscii(static_cast<uchar8>(text.front()))
        && isPlainAscii(static_cast<uchar8>(text.back())))
        return text;
    return trimBlanksSlowly(text);
}

// The value of a field line: after the name, one leading space dropped.
[[gnu::always_inline]] inline std::string_view valueAfter(std::string_view line, std::size_t nameLength)
{
    // Every caller has seen the name at the start of the line.
    std::string_view value(line.data() + nameLength, line.size() - nameLength);
    if (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    return value;
}

// `fail` throws; should one ever return, the frame is not read on.
[[noreturn]] void raise(FailFrame fail, const QString& detail)
{
    fail(detail);
    std::abort();
}

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

bool isValidUtf8(std::string_view text)
{
    // Field lines are short and mostly ASCII: checked here a word at a time
    // before the full validator is called.
    if (text.size() <= 64) {
        std::uint64_t bits = 0;
        std::size_t at = 0;
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + at, sizeof word);
            bits |= word;
        }
        for (; at < text.size(); ++at)
            bits |= static_cast<uchar8>(text[at]);
        if ((bits & 0x8080808080808080ull) == 0)
            return true;
    }
    return simdjson::validate_utf8(text.data(), text.size());
}

} // namespace

QString utf8Failure(qsizetype frameBytes)
{
    return QStringLiteral("Frame is not valid UTF-8 (%1 bytes)").arg(frameBytes);
}

namespace {

// A failure of the grammar names invalid UTF-8 first, wherever in the frame
// it is.
[[noreturn]] void failFrame(FailFrame fail, std::string_view frame, const QString& detail)
{
    raise(fail, isValidUtf8(frame) ? detail : utf8Failure(qsizetype(frame.size())));
}

} // namespace

bool dataIsValidUtf8(const EventStreamFrame& frame)
{
    return isValidUtf8(frame.data);
}

namespace {

constexpr std::size_t kKeptFrameBufferBytes = 16 * 1024 * 1024;
constexpr std::size_t kKeptFrameBuffers = 2;

std::vector<std::string>& keptFrameBuffers()
{
    thread_local std::vector<std::string> kept;
    return kept;
}

} // namespace

std::string takeFrameBuffer()
{
    auto& kept = keptFrameBuffers();
    if (kept.empty())
        return {};
    std::string buffer = std::move(kept.back());
    kept.pop_back();
    return buffer;
}

void keepFrameBuffer(std::string&& buffer)
{
    auto& kept = keptFrameBuffers();
    if (buffer.capacity() <= std::string().capacity() || buffer.capacity() > kKeptFrameBufferBytes
        || kept.size() >= kKeptFrameBuffers) {
        buffer = std::string();
        return;
    }
    buffer.clear();
    kept.push_back(std::move(buffer));
}

namespace {

// The frame line by line (parseFrameBytes without its shortcut).
[[gnu::noinline]] std::optional<EventStreamFrame> parseFrameLines(
    QByteArrayView frame, std::string& scratch, FailFrame fail, bool padded, qsizetype lastLineStart)
{
    const std::string_view bytes(frame.data(), std::size_t(frame.size()));

    std::optional<std::string_view> event;
    std::optional<std::string_view> data;
    bool joined = false; // data lives in scratch
    bool sawField = false;
    std::size_t start = 0;
    // Past the start of the last line, when it is known, there is no LF.
    const std::size_t lastLine = lastLineStart < 0 ? bytes.size() : std::size_t(lastLineStart);
    for (;;) {
        const void* found = start >= lastLine ? nullptr : std::memchr(bytes.data() + start, '\n', bytes.size() - start);
        const std::size_t lf = found ? std::size_t(static_cast<const char*>(found) - bytes.data()) : bytes.size();
        std::string_view line = bytes.substr(start, lf - start);
        if (found && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.starts_with("data:") && !isValidUtf8(line))
            raise(fail, utf8Failure(frame.size()));
        if (line.empty() || line.front() == ':') {
            // blank line or comment
        } else if (line.starts_with("event:")) {
            sawField = true;
            event = trimBlanks(valueAfter(line, 6));
        } else if (line.starts_with("data:")) {
            sawField = true;
            const std::string_view value = valueAfter(line, 5);
            if (!data) {
                data = value;
            } else {
                if (!joined) {
                    scratch.assign(data->data(), data->size());
                    joined = true;
                }
                scratch += '\n';
                scratch.append(value);
                data = scratch;
            }
        } else if (line.starts_with("id:") || line.starts_with("retry:")) {
            sawField = true;
        } else {
            failFrame(fail, bytes, QStringLiteral("Unrecognized line: ") + text(line));
        }
        if (!found)
            break;
        start = lf + 1;
    }
    if (!sawField)
        return std::nullopt;
    if (!event)
        failFrame(fail, bytes, QStringLiteral("Frame missing event: field"));
    if (!data)
        failFrame(
            fail, bytes, QStringLiteral("Frame for event '") + text(*event) + QStringLiteral("' has no data: line"));
    if (joined) {
        // Room for the parser to read past the end.
        scratch.reserve(scratch.size() + json::kParsePadding);
        data = scratch;
        padded = true;
    }
    return EventStreamFrame { *event, *data, padded, frame.size() };
}

} // namespace

std::optional<EventStreamFrame> parseFrameBytes(QByteArrayView frame, std::string& scratch, FailFrame fail, bool padded,
    qsizetype lastLineStart, qsizetype firstLineEnd)
{
    if (frame.isEmpty())
        return std::nullopt;
    // The frame the service writes: an event line, then a data line. Read
    // as the lines would be read one by one; anything else goes that way.
    if (lastLineStart > 0 && firstLineEnd + 1 == lastLineStart) {
        const std::string_view bytes(frame.data(), std::size_t(frame.size()));
        std::string_view first = bytes.substr(0, std::size_t(firstLineEnd));
        if (!first.empty() && first.back() == '\r')
            first.remove_suffix(1);
        const std::string_view last = bytes.substr(std::size_t(lastLineStart));
        if (first.starts_with("event:") && last.starts_with("data:") && isValidUtf8(first))
            return EventStreamFrame { trimBlanks(valueAfter(first, 6)), valueAfter(last, 5), padded, frame.size() };
    }
    return parseFrameLines(frame, scratch, fail, padded, lastLineStart);
}

qsizetype cutServiceFrame(QByteArrayView buffer, qsizetype from, bool padded, EventStreamFrame& frame)
{
    const char* const start = buffer.data() + from;
    const char* const end = buffer.data() + buffer.size();
    if (end - start < 6 || !startsWithLiteral(start, "event:"))
        return 0;
#if defined(__SSE2__)
    // A frame that ends within the next 64 bytes (the usual token) is read
    // from the masks of one pass over them: its two LFs are the first two of
    // the window, and the byte after the second is inside the buffer.
    if (end - start > 64) {
        const Window64 window(start);
        const std::uint64_t lfs = window.bytesEqualTo('\n');
        const std::uint64_t later = lfs & (lfs - 1);
        if (later != 0) {
            const auto eventLf = std::size_t(__builtin_ctzll(lfs));
            const auto dataLf = std::size_t(__builtin_ctzll(later));
            // "data:" holds no LF, so when it follows the event line the
            // data line's LF is the next one.
            if (start[eventLf - 1] == '\r' || std::size_t(end - start) - eventLf < 6
                || !startsWithLiteral(start + eventLf + 1, "data:") || start[dataLf - 1] == '\r'
                || start[dataLf + 1] != '\n')
                return 0;
            const std::string_view eventLine(start, eventLf);
            if (!window.asciiBefore(eventLf) && !isValidUtf8(eventLine))
                return 0;
            const std::string_view dataLine(start + eventLf + 1, dataLf - eventLf - 1);
            frame = EventStreamFrame { trimBlanks(valueAfter(eventLine, 6)), valueAfter(dataLine, 5), padded,
                qsizetype(dataLf) };
            return from + qsizetype(dataLf) + 2;
        }
    }
#endif
    // The event line's LF is no delimiter (no LF after it, no CR before it),
    // and neither is the data line's but as LF LF.
    bool ascii = false;
    const char* const eventEnd = findLfSeeingAscii(start, end, ascii);
    if (!eventEnd || eventEnd[-1] == '\r' || end - eventEnd < 6 || std::memcmp(eventEnd + 1, "data:", 5) != 0)
        return 0;
    const char* const dataEnd = findLf(eventEnd + 6, end);
    if (!dataEnd || dataEnd[-1] == '\r' || dataEnd + 1 == end || dataEnd[1] != '\n')
        return 0;
    const std::string_view eventLine(start, std::size_t(eventEnd - start));
    if (!ascii && !isValidUtf8(eventLine))
        return 0;
    const std::string_view dataLine(eventEnd + 1, std::size_t(dataEnd - eventEnd - 1));
    frame = EventStreamFrame { trimBlanks(valueAfter(eventLine, 6)), valueAfter(dataLine, 5), padded, dataEnd - start };
    return dataEnd + 2 - buffer.data();
}

} // namespace vell::eventstream
