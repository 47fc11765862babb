/*
 * Drives dictation sessions on a hand-advanced clock and checks what reaches a recording crash
 * backend. Time moves only when a test advances it, so a latency can be placed exactly on either
 * side of a threshold. The backend is installed before the instrumentation that reports to it, and
 * the tests then compare its messages and breadcrumbs with the counters in the instrumentation's
 * snapshot.
 */
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/DictationInstrumentation.h"
#include "support/RecordingCrashBackend.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace std::chrono_literals;
using Event = DictationInstrumentation::Event;

namespace {

int messagesWith(const test::RecordingCrashBackend& crash, const QString& code)
{
    int count = 0;
    // The comparison is added as 0 or 1, so messages with another alert code leave the count
    // unchanged.
    for (const auto& message : crash.messages())
        count += message.scope.extras.value(QStringLiteral("alert_code")).toString() == code;
    return count;
}

} // namespace

TEST(DictationInstrumentationTest, LatencyThresholdsAreInclusive)
{
    VirtualClock clock;
    const std::vector<std::pair<std::chrono::milliseconds, int>> firstToken { { 2999ms, 0 }, { 3000ms, 1 } };
    for (const auto& [latency, alerts] : firstToken) {
        // A new backend and instrumentation for each case keep the first case's alerts out of the
        // second's count. The clock is shared and keeps running, so latency has to be measured
        // from the session's own start.
        auto crash = test::RecordingCrashBackend::install(true, clock);
        DictationInstrumentation instrumentation(clock);
        auto session = instrumentation.startSession();
        clock.advance(latency);
        session->record(Event::firstTokenReceived, { { QStringLiteral("isFinal"), false } });
        // In the 2999 ms case the second token event arrives at 3000 ms. If it were measured too,
        // the latency would change and the alert would fire.
        clock.advance(1ms);
        session->record(Event::firstTokenReceived, { { QStringLiteral("isFinal"), true } });
        EXPECT_EQ(session->firstTokenLatencyMs(), latency.count());
        EXPECT_EQ(messagesWith(*crash, QStringLiteral("dictation.first_token.slow")), alerts);
    }
    for (const auto& [total, alerts] :
        std::vector<std::pair<std::chrono::milliseconds, int>> { { 7999ms, 0 }, { 8000ms, 1 } }) {
        auto crash = test::RecordingCrashBackend::install(true, clock);
        DictationInstrumentation instrumentation(clock);
        auto session = instrumentation.startSession();
        clock.advance(total);
        session->complete();
        EXPECT_EQ(messagesWith(*crash, QStringLiteral("dictation.total_latency.slow")), alerts);
    }
}

TEST(DictationInstrumentationTest, FailureClusterAndCounters)
{
    VirtualClock clock;
    auto crash = test::RecordingCrashBackend::install(true, clock);
    DictationInstrumentation instrumentation(clock);
    for (int i = 0; i < 4; ++i)
        instrumentation.startSession()->fail(DictationInstrumentationError::microphoneDenied());
    // Four failures in a row raise one alert, not one per failure, while the breadcrumbs counted
    // below number two.
    EXPECT_EQ(messagesWith(*crash, QStringLiteral("dictation.session.failed_cluster")), 1);
    int clusterCrumbs = 0;
    for (const auto& crumb : crash->breadcrumbs(QStringLiteral("dictation.session")))
        clusterCrumbs += crumb.message == QStringLiteral("consecutive_failures");
    EXPECT_EQ(clusterCrumbs, 2);
    EXPECT_EQ(instrumentation.snapshot().consecutiveFailures, 4);
    instrumentation.startSession()->cancel(QStringLiteral("user_or_system"));
    EXPECT_EQ(instrumentation.snapshot().consecutiveFailures, 0);

    // A session that has already failed must ignore a later complete(); no earlier session
    // succeeded, so the success count stays at 0.
    auto failed = instrumentation.startSession();
    failed->fail(DictationInstrumentationError::unknown(QStringLiteral("x")));
    failed->complete();
    EXPECT_EQ(instrumentation.snapshot().sessionsSucceeded, 0);
    // One completion more than the 50 latencies kept shows that the history is bounded.
    for (int i = 0; i < 51; ++i)
        instrumentation.startSession()->complete();
    EXPECT_EQ(instrumentation.snapshot().totalLatencyMs.size(), 50u);
    EXPECT_TRUE(instrumentation.snapshot().firstTokenLatencyMs.empty());

    auto session = instrumentation.startSession();
    // Clearing after the session has started leaves the provider warning as the sole breadcrumb,
    // which makes index 0 below the right one.
    crash->clear();
    session->record(Event::providerWarning, { { QStringLiteral("sessionId"), QStringLiteral("mine") } });
    ASSERT_EQ(crash->breadcrumbs().size(), 1);
    EXPECT_EQ(crash->breadcrumbs()[0].category, QStringLiteral("dictation.provider"));
    EXPECT_EQ(crash->breadcrumbs()[0].level, CrashLevel::warning);
    // A sessionId passed in by the caller must not appear as the breadcrumb's own.
    EXPECT_NE(crash->breadcrumbs()[0].data->value(QStringLiteral("sessionId")), QStringLiteral("mine"));
    EXPECT_EQ(
        DictationInstrumentation::eventNamed(QStringLiteral("transcript.first_token")), Event::firstTokenReceived);
    // Event names are matched case-sensitively, and an unknown name gives an empty result.
    EXPECT_FALSE(DictationInstrumentation::eventNamed(QStringLiteral("Transcript.first_token")));
}
