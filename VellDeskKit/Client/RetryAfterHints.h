#pragma once

#include <QByteArray>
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

    // Delta-seconds, or an HTTP date counted from now (a past date is no
    // wait). A value that is neither, or a day or more away, is none.
    static std::optional<std::int64_t> parse(const QList<std::pair<QByteArray, QByteArray>>& headers);

    static void record(std::int64_t seconds);
    // The longest wait recorded since the last call (0 for none); forgets it.
    static std::int64_t takeLongest();
};

} // namespace vell
