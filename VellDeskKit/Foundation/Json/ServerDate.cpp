#include "Foundation/Json/ServerDate.h"

#include <cstdio>
#include <cstring>

namespace vell {

namespace {

using namespace std::chrono;

// A small cursor over the text; every reader consumes exactly what it names.
class Cursor final {
public:
    explicit Cursor(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos == m_text.size(); }
    bool peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    bool literal(char c)
    {
        if (!peek(c))
            return false;
        ++m_pos;
        return true;
    }

    bool digits(std::size_t count, int& out)
    {
        if (m_text.size() - m_pos < count)
            return false;
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = m_text[m_pos + i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        m_pos += count;
        out = value;
        return true;
    }

    // One or more digits; returns the count and the value in microseconds.
    std::size_t fraction(std::int64_t& micros)
    {
        std::size_t count = 0;
        micros = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            if (count < 6)
                micros = micros * 10 + (m_text[m_pos] - '0');
            ++count;
            ++m_pos;
        }
        for (std::size_t i = count; i < 6; ++i)
            micros *= 10;
        return count;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t micros = 0;
    std::size_t fractionDigits = 0;
    bool hasZone = false;
    int offsetMinutes = 0;
};

// Reads "yyyy-MM-ddTHH:mm:ss[.fraction][Z|+HH:mm|-HH:mm]" and reports what
// it found; the forms then decide what they accept.
std::optional<Parts> readParts(std::string_view text)
{
    Cursor in(text);
    Parts p;
    if (!(in.digits(4, p.year) && in.literal('-') && in.digits(2, p.month) && in.literal('-') && in.digits(2, p.day)
            && in.literal('T') && in.digits(2, p.hour) && in.literal(':') && in.digits(2, p.minute) && in.literal(':')
            && in.digits(2, p.second)))
        return std::nullopt;
    if (in.literal('.')) {
        p.fractionDigits = in.fraction(p.micros);
        if (p.fractionDigits == 0)
            return std::nullopt;
    }
    if (in.literal('Z')) {
        p.hasZone = true;
    } else if (in.peek('+') || in.peek('-')) {
        const int sign = in.literal('-') ? -1 : (in.literal('+'), 1);
        int hours = 0;
        int minutes = 0;
        if (!(in.digits(2, hours) && in.literal(':') && in.digits(2, minutes)) || hours > 23 || minutes > 59)
            return std::nullopt;
        p.hasZone = true;
        p.offsetMinutes = sign * (hours * 60 + minutes);
    }
    if (!in.atEnd())
        return std::nullopt;
    return p;
}

std::optional<Timestamp> toTimestamp(const Parts& p)
{
    const year_month_day date { year { p.year }, month { static_cast<unsigned>(p.month) },
        day { static_cast<unsigned>(p.day) } };
    if (!date.ok() || p.hour > 23 || p.minute > 59 || p.second > 59)
        return std::nullopt;
    const auto local = sys_days { date } + hours { p.hour } + minutes { p.minute } + seconds { p.second };
    return Timestamp { local - minutes { p.offsetMinutes } } + microseconds { p.micros };
}

// Eight bytes of text as one little-endian word.
inline std::uint64_t dateWord(const char* at)
{
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// What the fast reading of the usual form made of a text.
enum class UsualForm { other, invalid, read };

// The digits of a word's bytes where `digits` has 0xFF, as their values
// (other bytes zero); a byte that is not a digit sets its high bit in `bad`.
// A byte x ^ '0' is a digit's value when it is below 10: neither it nor it
// plus 0x76 then reaches 0x80. Adding carries into the next byte only from a
// byte of 0x8A and up, which fails by itself, so the lowest byte that is not
// a digit is always caught. Gathered in `bad` rather than returned as an
// optional value, which went through memory: the whole fixed part is
// checked by one branch.
inline std::uint64_t dateDigits(std::uint64_t text, std::uint64_t digits, std::uint64_t& bad)
{
    constexpr std::uint64_t kZeros = 0x3030303030303030ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const std::uint64_t values = (text ^ kZeros) & digits;
    bad |= (values | (values + 0x7676767676767676ull)) & kHighs & digits;
    return values;
}

// The two-digit numbers of a word of digit values: byte i of the result is
// ten times byte i plus byte i + 1 (each at most 99, so nothing carries).
inline std::uint64_t digitPairs(std::uint64_t values)
{
    return values * 10 + (values >> 8);
}

inline int pairAt(std::uint64_t value, int index)
{
    return int((value >> (8 * index)) & 0xFF);
}

// The service's usual form, "yyyy-MM-ddTHH:mm:ss[.fraction]Z", read at its
// fixed places and turned into a time in plain arithmetic (the years 0000 to
// 9999, UTC): the same checks and the same time line as toTimestamp. `other`
// for any other text, which readParts then reads; `invalid` for the usual
// form with a part out of range. The fixed part is read as three words
// (bytes 0-7, 8-15 and 12-19), checked and converted a word at a time.
UsualForm readUsualForm(std::string_view text, Timestamp& out)
{
    if (text.size() < 20 || text.back() != 'Z') [[unlikely]]
        return UsualForm::other;
    const char* at = text.data();
    // "yyyy-MM-", "ddTHH:mm" and "H:mm:ss?": the separators at their places.
    const std::uint64_t head = dateWord(at);
    const std::uint64_t middle = dateWord(at + 8);
    const std::uint64_t tail = dateWord(at + 12);
    constexpr std::uint64_t kHeadSeparators = 0xFF0000FF00000000ull;
    constexpr std::uint64_t kMiddleSeparators = 0x0000FF0000FF0000ull;
    constexpr std::uint64_t kTailSeparators = 0x000000FF00000000ull;
    std::uint64_t bad = ((head & kHeadSeparators) ^ 0x2D00002D00000000ull)
        | ((middle & kMiddleSeparators) ^ 0x00003A0000540000ull) | ((tail & kTailSeparators) ^ 0x0000003A00000000ull);
    const std::uint64_t dayDigits = dateDigits(head, 0x00FFFF00FFFFFFFFull, bad);
    const std::uint64_t timeDigits = dateDigits(middle, 0xFFFF00FFFF00FFFFull, bad);
    const std::uint64_t secondDigits = dateDigits(tail, 0x00FFFF0000000000ull, bad);
    if (bad != 0) [[unlikely]]
        return UsualForm::other;
    const std::uint64_t datePairs = digitPairs(dayDigits);
    const std::uint64_t timePairs = digitPairs(timeDigits);
    const int century = pairAt(datePairs, 0);
    const int yearInCentury = pairAt(datePairs, 2);
    const int month = pairAt(datePairs, 5);
    const int day = pairAt(timePairs, 0);
    const int hour = pairAt(timePairs, 3);
    const int minute = pairAt(timePairs, 6);
    const int second = pairAt(digitPairs(secondDigits), 5);
    std::int64_t micros = 0;
    const std::size_t zone = text.size() - 1;
    if (zone != 19) {
        if (at[19] != '.' || zone == 20) [[unlikely]]
            return UsualForm::other;
        std::size_t digits = 0;
        for (std::size_t i = 20; i < zone; ++i) {
            const unsigned digit = static_cast<unsigned char>(at[i]) - unsigned('0');
            if (digit >= 10) [[unlikely]]
                return UsualForm::other;
            if (digits < 6) {
                micros = micros * 10 + digit;
                ++digits;
            }
        }
        static constexpr std::int64_t kScale[] = { 1'000'000, 100'000, 10'000, 1'000, 100, 10, 1 };
        micros *= kScale[digits];
    }

    // The checks are one branch, taken for bad text only: GCC compiles a block
    // it guesses is rarely reached for size, with the divisions below as
    // `div` instructions, each slower than the rest of the reading.
    static constexpr unsigned kMonthDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // Unsigned from here: the year is 0 to 9999, and division by constants
    // stays multiplication.
    const unsigned year = unsigned(century) * 100 + unsigned(yearInCentury);
    const unsigned leap = (year % 4 == 0) & ((year % 100 != 0) | (year % 400 == 0));
    const unsigned monthIndex = unsigned(month) - 1;
    const unsigned monthDays = monthIndex < 12 ? kMonthDays[monthIndex] + (monthIndex == 1 ? leap : 0) : 0;
    const bool outOfRange = (unsigned(day) - 1 >= monthDays) | (hour > 23) | (minute > 59) | (second > 59);
    if (outOfRange) [[unlikely]]
        return UsualForm::invalid;
    // Days since 1970-01-01 (the civil-from-days inverse, years from March),
    // counted from one era of 400 years (146,097 days) later, so that the
    // year before 0000 is no negative case.
    const unsigned y = year + 400 - (month <= 2 ? 1 : 0);
    const unsigned era = y / 400;
    const unsigned yearOfEra = y - era * 400;
    const unsigned dayOfYear = (153 * unsigned(month > 2 ? month - 3 : month + 9) + 2) / 5 + unsigned(day) - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t daysSinceEpoch = std::int64_t(era) * 146097 + std::int64_t(dayOfEra) - 719468 - 146097;
    const std::int64_t secondsSinceEpoch = daysSinceEpoch * 86400 + hour * 3600 + minute * 60 + second;
    out = Timestamp { microseconds { secondsSinceEpoch * 1'000'000 + micros } };
    return UsualForm::read;
}

// Every form but the usual one, read in parts: apart, so that its frame and
// its parts on the stack cost the usual form nothing.
[[gnu::noinline]] std::optional<Timestamp> parseOtherForms(std::string_view text)
{
    const auto parts = readParts(text);
    if (!parts)
        return std::nullopt;
    // Forms 1 and 2 carry a zone, with or without a fraction; forms 3 and 4
    // carry none and are read as UTC, with exactly six fraction digits or none.
    const bool zoned = parts->hasZone;
    const bool plain = !parts->hasZone && (parts->fractionDigits == 0 || parts->fractionDigits == 6);
    if (!zoned && !plain)
        return std::nullopt;
    return toTimestamp(*parts);
}

} // namespace

std::optional<Timestamp> parseServerDate(std::string_view text)
{
    Timestamp usual;
    const UsualForm form = readUsualForm(text, usual);
    if (form == UsualForm::read) [[likely]]
        return usual;
    if (form == UsualForm::invalid)
        return std::nullopt;
    return parseOtherForms(text);
}

std::optional<std::string> formatServerDate(Timestamp time)
{
    const auto secondsPart = floor<seconds>(time);
    const auto dayPart = floor<days>(secondsPart);
    const year_month_day date { dayPart };
    const int y = static_cast<int>(date.year());
    if (y < 0 || y > 9999)
        return std::nullopt;
    const hh_mm_ss clock { secondsPart - dayPart };
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02dZ", y, static_cast<unsigned>(date.month()),
        static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return std::string(buffer);
}

} // namespace vell
