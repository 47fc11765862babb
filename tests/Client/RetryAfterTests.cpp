// The waits a refused reply asks for: both forms of Retry-After, with a
// ceiling, and a date counted on the service's own clock.
#include "Client/RetryAfterHints.h"

#include <gtest/gtest.h>

using namespace vell;

namespace {

using Headers = QList<std::pair<QByteArray, QByteArray>>;

const QDateTime kNow(QDate(2026, 12, 17), QTime(23, 55, 0), Qt::UTC);

struct Case {
    const char* value;
    std::optional<std::int64_t> seconds;
};

} // namespace

TEST(RetryAfterTest, ReadsSecondsAndHttpDatesUpToTheCeiling)
{
    const Case cases[] = {
        { "120", 120 },
        { " 26 ", 26 },
        { "0", 0 },
        { "600", 600 },
        // Hours are cut to ten minutes; so is a number past any sense.
        { "3600", 600 },
        { "99999999999999999999", 600 },
        // IMF-fixdate, the obsolete RFC 850 and asctime forms.
        { "Thu, 17 Dec 2026 23:55:26 GMT", 26 },
        { "Thursday, 17-Dec-26 23:55:26 GMT", 26 },
        { "Thu Dec 17 23:55:26 2026", 26 },
        { "Fri, 18 Dec 2026 01:00:00 GMT", 600 },
        // A date gone by is no wait.
        { "Thu, 17 Dec 2026 23:00:00 GMT", 0 },
        // Neither form.
        { "", std::nullopt },
        { "-5", std::nullopt },
        { "1.5", std::nullopt },
        { "soon", std::nullopt },
        { "Thu, 17 Dec 2026 23:55:26 +0100", std::nullopt },
        { "Thu, 32 Dec 2026 23:55:26 GMT", std::nullopt },
        { "Thu, 17 Foo 2026 23:55:26 GMT", std::nullopt },
        { "Thu, 17 Dec 2026 25:55:26 GMT", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RetryAfterHints::parse(Headers { { "retry-after", c.value } }, kNow), c.seconds);
    }
    EXPECT_EQ(RetryAfterHints::parse(Headers { { "Content-Type", "application/json" } }, kNow), std::nullopt);
}

TEST(RetryAfterTest, ADateCountsFromTheRepliesOwnDate)
{
    // The computer's clock is an hour behind the service's.
    const Headers headers { { "Date", "Fri, 18 Dec 2026 00:55:00 GMT" },
        { "Retry-After", "Fri, 18 Dec 2026 00:55:26 GMT" } };
    EXPECT_EQ(RetryAfterHints::parse(headers, kNow), 26);
    // Without a Date of its own, the computer's clock.
    EXPECT_EQ(RetryAfterHints::parse(Headers { headers[1] }, kNow), 600);
}
