// Every request ends: a reply that trickles in is cut at its overall
// deadline, and one larger than its limit is refused while it arrives,
// without the client ever holding much more than the limit.
#include "Client/APIClient.h"
#include "Client/NetworkTransfer.h"
#include "ClientTestSupport.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "PacedReplyServer.h"

#include <QCoreApplication>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>

using namespace vell;
using namespace std::chrono_literals;
using vell::test::apiErrorOf;
using vell::test::PacedReplyServer;

namespace {

QCoro::Task<void> ordinaryRequest(APIClient* client)
{
    const QString path = QStringLiteral("/api/inbox");
    co_await client->requestVoid(HTTPMethod::GET, path);
}

QCoro::Task<void> audioDownload(APIClient* client)
{
    const QString recordingId = QStringLiteral("rec-1");
    co_await client->downloadSummaryAudio(recordingId);
}

QCoro::Task<void> itemUpload(APIClient* client)
{
    const QString path = vell::test::fixtureFile(QStringLiteral("note.txt"), QByteArray(4096, 'n'));
    co_await client->uploadItem(path);
}

// The bytes the allocator has handed out and not yet taken back, in every
// thread's arena and in mapped blocks: what the process holds, whatever the
// kernel has or has not reclaimed.
qint64 bytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// The highest bytesInUse() above where it started, sampled on a thread of
// its own while the main thread runs the transfer.
class PeakSampler {
public:
    PeakSampler()
        : m_baseline(bytesInUse())
        , m_peak(m_baseline)
        , m_thread([this] {
            while (!m_stop.load()) {
                const qint64 now = bytesInUse();
                if (now > m_peak.load())
                    m_peak.store(now);
                std::this_thread::sleep_for(200us);
            }
        })
    {
    }
    ~PeakSampler() { stop(); }

    qint64 baseline() const { return m_baseline; }
    // Stops sampling; the peak above the baseline.
    qint64 stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        return m_peak.load() - m_baseline;
    }

private:
    qint64 m_baseline;
    std::atomic<qint64> m_peak;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif

} // namespace

TEST(ReplyBounds, EachRequestEndsAtItsOverallDeadlineHoweverSteadilyItsReplyTrickles)
{
    const struct {
        const char* name;
        std::chrono::seconds deadline;
        QCoro::Task<void> (*start)(APIClient*);
    } table[] = {
        { "an ordinary request", 180s, ordinaryRequest },
        { "an audio download", 1800s, audioDownload },
        { "an upload", 3600s, itemUpload },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // One byte every 50 ms: never idle long enough for the idle time-out,
        // and done only after more than 13 hours.
        PacedReplyServer drip(PacedReplyServer::Pace::drip, 1'000'000, 50ms);
        VirtualClock clock;
        APIClient client(drip.baseUrl());
        client.setClock(clock);

        QCoro::Task<void> task = row.start(&client);
        ASSERT_TRUE(QTest::qWaitFor([&] { return drip.bytesSent() >= 3; }, 5000));
        EXPECT_FALSE(task.isReady());

        // Just short of the deadline the reply is still welcome.
        clock.advance(row.deadline - 1s);
        const qint64 before = drip.bytesSent();
        ASSERT_TRUE(QTest::qWaitFor([&] { return drip.bytesSent() > before; }, 5000));
        EXPECT_FALSE(task.isReady());

        clock.advance(1s);
        const auto error = apiErrorOf(std::move(task), 5000);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::networkError);
        EXPECT_TRUE(error->isTimeout());
        EXPECT_FALSE(error->isCancellation());
        EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("timed out")))
            << qPrintable(error->localizedDescription());
        // The callers show it as their connectivity sentence.
        EXPECT_EQ(UserFacingErrorFormatter::apiErrorMessage(*error, UserFacingErrorContext::library),
            QStringLiteral(
                "We couldn't reach Vell to load your library. Check your internet connection and try again."));
        // And the transfer is over on the wire too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return drip.openConnections() == 0; }, 5000));
        EXPECT_EQ(clock.pendingCount(), 0U) << "the deadline's timer is gone with its request";
    }
}

TEST(ReplyBounds, AFinishedRequestLeavesNoDeadlineBehind)
{
    PacedReplyServer flood(PacedReplyServer::Pace::flood, 2);
    VirtualClock clock;
    APIClient client(flood.baseUrl());
    client.setClock(clock);
    const QByteArray body = vell::test::runTask(client.requestData(HTTPMethod::GET, QStringLiteral("/api/inbox")));
    EXPECT_EQ(body, QByteArray("  "));
    EXPECT_EQ(clock.pendingCount(), 0U);
}

TEST(ReplyBounds, AFloodPastTheLimitIsRefusedHoldingLittleMoreThanTheLimit)
{
    constexpr qint64 limit = NetworkTransfer::kMaxReplyBytes;
    constexpr qint64 sent = 2 * limit;
    PacedReplyServer flood(PacedReplyServer::Pace::flood, sent);
    APIClient client(flood.baseUrl());

    PeakSampler sampler;
    const auto error = apiErrorOf(client.requestVoid(HTTPMethod::GET, QStringLiteral("/api/inbox")), 60000);
    const qint64 peak = sampler.stop();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), APIError::Kind::networkError);
    EXPECT_EQ(error->networkErrorCode(), NetworkTransfer::kReplyTooLarge);
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("larger than 128 MiB")))
        << qPrintable(error->localizedDescription());
    // Refused as it passed the limit, not after the rest had come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.openConnections() == 0; }, 5000));
    EXPECT_LT(flood.bytesSent(), limit + 32 * 1024 * 1024);

    if (kSanitized)
        GTEST_SKIP() << "the sanitizers keep their own books of the heap";
    // The body's room grows to the limit and no further (doubling, it would
    // reach twice the limit); besides it, only what the network thread has
    // read ahead while bytes pour in over loopback: a few dozen read buffers,
    // more on a loaded machine, where the main thread takes them later.
    constexpr qint64 readAhead = 64 * NetworkTransfer::kReadBufferBytes;
    EXPECT_LE(peak, limit + readAhead) << "peak " << peak;
    // And all of it is given back once the request has failed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_LE(bytesInUse() - sampler.baseline(), 4 * 1024 * 1024) << "held after " << bytesInUse() - sampler.baseline();
}
