#include "Client/RetryAfterHints.h"

#include <QDateTime>
#include <QString>
#include <algorithm>

namespace vell {

namespace {

std::int64_t& longest()
{
    static std::int64_t seconds = 0;
    return seconds;
}

} // namespace

std::optional<std::int64_t> RetryAfterHints::parse(const QList<std::pair<QByteArray, QByteArray>>& headers)
{
    constexpr std::int64_t kLongest = 24 * 60 * 60;
    for (const auto& [name, raw] : headers) {
        if (name.compare("Retry-After", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray value = raw.trimmed();
        if (value.isEmpty())
            return std::nullopt;
        std::int64_t seconds = 0;
        if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            if (value.size() > 6)
                return std::nullopt;
            seconds = value.toLongLong();
        } else {
            const QDateTime date = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
            if (!date.isValid())
                return std::nullopt;
            seconds = std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(date));
        }
        return seconds < kLongest ? std::optional<std::int64_t>(seconds) : std::nullopt;
    }
    return std::nullopt;
}

void RetryAfterHints::record(std::int64_t seconds)
{
    longest() = std::max(longest(), seconds);
}

std::int64_t RetryAfterHints::takeLongest()
{
    return std::exchange(longest(), 0);
}

} // namespace vell
