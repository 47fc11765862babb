/*
 * Turns a Retry-After header into a number of seconds and keeps the largest number recorded until
 * someone collects it. parse() reads plain digits itself and sends other text through
 * parseHttpDate(), whose three forms all end in utc() for the range checks. Parsing stores
 * nothing: a caller has to pass the result to record() before takeLongest() can see it. The stored
 * value is one static without a lock.
 */
#include "Client/RetryAfterHints.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <algorithm>
#include <array>

namespace vell {

namespace {

std::int64_t& longest()
{
    static std::int64_t seconds = 0;
    return seconds;
}

// The first header with this name wins, in any letter case. An empty value is returned as empty,
// so callers must test for that as well as for nullopt.
std::optional<QByteArray> header(const QList<std::pair<QByteArray, QByteArray>>& headers, const char* wanted)
{
    for (const auto& [name, value] : headers)
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    return std::nullopt;
}

// Empty text and signs are refused, so "-5" is not taken as a number of seconds.
bool allDigits(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// 1 to 12 for an English month's three letters, else 0.
int monthOf(const QByteArray& name)
{
    static constexpr std::array<const char*, 12> kMonths { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug",
        "Sep", "Oct", "Nov", "Dec" };
    // Case matters: "nov" gives 0, which makes the date in utc() invalid.
    for (std::size_t i = 0; i < kMonths.size(); ++i)
        if (name == kMonths[i])
            return int(i) + 1;
    return 0;
}

// "hh:mm:ss", with two digits each.
QTime timeOf(const QByteArray& text)
{
    // Checks the shape only; "25:00:00" passes it and becomes an invalid QTime, which utc() turns
    // down.
    const QList<QByteArray> parts = text.split(':');
    if (parts.size() != 3)
        return {};
    for (const QByteArray& part : parts)
        if (part.size() != 2 || !allDigits(part))
            return {};
    return QTime(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
}

QDateTime utc(int year, const QByteArray& month, const QByteArray& day, const QByteArray& time)
{
    if (!allDigits(day) || day.size() > 2)
        return {};
    const QDate date(year, monthOf(month), day.toInt());
    const QTime clock = timeOf(time);
    if (!date.isValid() || !clock.isValid())
        return {};
    return QDateTime(date, clock, Qt::UTC);
}

} // namespace

QDateTime RetryAfterHints::parseHttpDate(const QByteArray& text)
{
    // simplified() folds the double space that asctime puts before a one-digit day, so that form
    // always splits into five words. The weekday is not compared with the date.
    const QList<QByteArray> words = text.simplified().split(' ');
    // IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
    if (words.size() == 6 && words[0].endsWith(',') && words[5] == "GMT" && words[3].size() == 4 && allDigits(words[3]))
        return utc(words[3].toInt(), words[2], words[1], words[4]);
    // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"; a two-digit year within
    // fifty years of now, as RFC 9110 asks.
    if (words.size() == 4 && words[0].endsWith(',') && words[3] == "GMT") {
        const QList<QByteArray> parts = words[1].split('-');
        if (parts.size() != 3 || parts[2].size() != 2 || !allDigits(parts[2]))
            return {};
        const int thisYear = QDate::currentDate().year();
        // In 2025, "94" first becomes 2094, which is past 2075, and so 1994; "30" stays 2030.
        int year = thisYear - thisYear % 100 + parts[2].toInt();
        if (year > thisYear + 50)
            year -= 100;
        return utc(year, parts[1], parts[0], words[2]);
    }
    // asctime: "Sun Nov  6 08:49:37 1994".
    if (words.size() == 5 && words[4].size() == 4 && allDigits(words[4]))
        return utc(words[4].toInt(), words[1], words[2], words[3]);
    return {};
}

std::optional<std::int64_t> RetryAfterHints::parse(
    const QList<std::pair<QByteArray, QByteArray>>& headers, const QDateTime& now)
{
    const std::optional<QByteArray> value = header(headers, "Retry-After");
    if (!value || value->isEmpty())
        return std::nullopt;
    std::int64_t seconds = 0;
    // The length is tested before the conversion, so a very long number can't overflow.
    if (allDigits(*value)) {
        // Anything past seven digits is past the ceiling as well.
        seconds = value->size() > 7 ? longestWaitSeconds : value->toLongLong();
    } else {
        const QDateTime date = parseHttpDate(*value);
        if (!date.isValid())
            return std::nullopt;
        // The service's own clock, where it says it: a computer whose clock
        // is off still waits as long as asked.
        QDateTime sent;
        if (const std::optional<QByteArray> dateHeader = header(headers, "Date"))
            sent = parseHttpDate(*dateHeader);
        // With a Date of 08:49:37 and a retry time of 08:51:37 the wait is 120 s, whatever the
        // local clock says.
        seconds = std::max<qint64>(0, (sent.isValid() ? sent : now).secsTo(date));
    }
    return std::min(seconds, longestWaitSeconds);
}

void RetryAfterHints::record(std::int64_t seconds)
{
    // Keeps the maximum, not the latest: 30, 120, then 60 leaves 120.
    longest() = std::max(longest(), seconds);
}

std::int64_t RetryAfterHints::takeLongest()
{
    return std::exchange(longest(), 0);
}

} // namespace vell
