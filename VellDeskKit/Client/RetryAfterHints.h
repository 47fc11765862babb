#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <cstdint>
#include <optional>
#include <utility>

namespace vell {

// The waits the service asked for with Retry-After on refused replies, kept
// for whoever retries on its own schedule (the backup sync): the longest
// one since it last looked. Main thread only.
class RetryAfterHints final {
public:
    RetryAfterHints() = delete;

    // The longest wait taken from a reply: a longer one is cut to this, so a
    // service that asks for hours still sees the recording again within ten
    // minutes.
    static constexpr std::int64_t longestWaitSeconds = 600;

    // Delta-seconds, or an HTTP date (the preferred IMF-fixdate and the two
    // obsolete forms) counted from the reply's own Date where it has one,
    // else from `now`; a past date is no wait. A value that is neither is
    // none; a longer wait is cut to `longestWaitSeconds`.
    static std::optional<std::int64_t> parse(
        const QList<std::pair<QByteArray, QByteArray>>& headers, const QDateTime& now);
    static std::optional<std::int64_t> parse(const QList<std::pair<QByteArray, QByteArray>>& headers)
    {
        return parse(headers, QDateTime::currentDateTimeUtc());
    }
    // An HTTP date in UTC; invalid when the text is none of its three forms.
    static QDateTime parseHttpDate(const QByteArray& text);

    static void record(std::int64_t seconds);
    // The longest wait recorded since the last call (0 for none); forgets it.
    static std::int64_t takeLongest();
};

} // namespace vell
