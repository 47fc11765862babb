// Every request ends: a reply that trickles in is cut at its overall
// deadline, and one larger than its limit is refused while it arrives,
// without the client ever holding much more than the limit; and the replies
// in flight together hold no more than their shared budget.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/BrainClient.h"
#include "Client/DictationClient.h"
#include "Client/InboxClient.h"
#include "Client/NetworkTransfer.h"
#include "Client/RecordingsClient.h"
#include "ClientTestSupport.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Foundation/TransportError.h"
#include "PacedReplyServer.h"
#include "support/FakeService.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTest>
#include <atomic>
#include <cstdio>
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

// The region's sync, which the start waits on, asks for the settings so.
QCoro::Task<void> settingsTheStartWaitsOn(APIClient* client)
{
    co_await client->account().getSettings(APIClient::kDefaultTimeoutSeconds);
}

QCoro::Task<void> audioDownload(APIClient* client)
{
    const QString recordingId = QStringLiteral("rec-1");
    co_await client->recordings().downloadSummaryAudio(recordingId);
}

QCoro::Task<void> itemUpload(APIClient* client)
{
    const QString path = vell::test::fixtureFile(QStringLiteral("note.txt"), QByteArray(4096, 'n'));
    co_await client->inbox().uploadItem(path);
}

// The bytes the allocator has handed out and not yet taken back, in every
// thread's arena and in mapped blocks: what the process holds, whatever the
// kernel has or has not reclaimed.
qint64 bytesInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<qint64>(info.uordblks) + static_cast<qint64>(info.hblkhd);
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
        { "the settings the start waits on", 60s, settingsTheStartWaitsOn },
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
    constexpr qint64 sent = 4 * limit;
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
    // Refused as it passed the limit, not after the rest had come: what the
    // server got out beyond the limit is what the sockets and the network
    // thread took in before the refusal, more on a loaded machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.openConnections() == 0; }, 5000));
    EXPECT_LT(flood.bytesSent(), 2 * limit) << "of " << sent << " bytes offered";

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

namespace {

// One figure of /proc/self/status, in bytes.
qint64 statusBytes(QByteArrayView key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key) && line.size() > key.size() && line[key.size()] == ':')
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

// Starts the peak resident size (VmHWM) again from what is resident now.
bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

using Route = QCoro::Task<void> (*)(APIClient*);

// The reads the application makes of the service, on their own routes.
const Route kEveryRead[] = {
    [](APIClient* client) -> QCoro::Task<void> { co_await client->account().getCurrentUser(); },
    [](APIClient* client) -> QCoro::Task<void> {
        co_await client->recordings().listRecordings(0, 50, std::nullopt, std::nullopt, false);
    },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->recordings().getRecording(QStringLiteral("r1")); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->recordings().getTranscript(QStringLiteral("r1")); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->recordings().listFolders(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->recordings().listStarredRecordings(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->recordings().listPeople(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->account().getSettings(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->dictation().listDictationEntries(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->dictation().listDictionaryWords(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->brain().getBrain(); },
    [](APIClient* client) -> QCoro::Task<void> { co_await client->brain().listBrainSpaces(); },
};

} // namespace

TEST(ReplyBounds, AServiceFloodingEveryRouteAtOnceStaysWithinOneBudget)
{
    // 200 MB on every route: each reply alone is refused at its limit, but
    // together they would hold that limit several times over.
    constexpr qint64 sent = 200'000'000;
    PacedReplyServer flood(PacedReplyServer::Pace::flood, sent);
    APIClient client(flood.baseUrl());
    ReplyBudget& budget = ReplyBudget::shared();
    ASSERT_EQ(budget.inUse(), 0);

    QCoreApplication::processEvents();
    const bool peakReset = resetPeakResident();
    const qint64 residentBefore = statusBytes("VmRSS");
    std::vector<QCoro::Task<void>> reads;
    for (const Route route : kEveryRead)
        reads.push_back(route(&client));
    int overBudget = 0;
    for (auto& read : reads) {
        const auto error = apiErrorOf(std::move(read), 120000);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), APIError::Kind::networkError);
        const int code = error->networkErrorCode().value_or(0);
        EXPECT_TRUE(code == NetworkTransfer::kReplyOverBudget || code == NetworkTransfer::kReplyTooLarge) << code;
        if (code == NetworkTransfer::kReplyOverBudget) {
            ++overBudget;
            EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("together be larger than 128 MiB")))
                << qPrintable(error->localizedDescription());
            // Shown as the sentence of an answer too large to keep.
            EXPECT_EQ(UserFacingErrorFormatter::apiErrorMessage(*error, UserFacingErrorContext::library),
                QStringLiteral("We couldn't load your library right now. Please try again in a moment."));
        }
    }
    const qint64 peak = statusBytes("VmHWM");
    EXPECT_GT(overBudget, 0);
    EXPECT_EQ(budget.inUse(), 0) << "every refused reply gave its share back";
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.openConnections() == 0; }, 10000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    const qint64 residentAfter = statusBytes("VmRSS");
    std::printf("resident before %lld MB, peak %lld MB, after %lld MB\n", residentBefore / 1000000, peak / 1000000,
        residentAfter / 1000000);

    if (kSanitized)
        GTEST_SKIP() << "the sanitizers keep their own books of the heap";
    if (!peakReset)
        GTEST_SKIP() << "the peak resident size cannot be started again here (/proc/self/clear_refs)";
    // The budget and what the network thread reads ahead meanwhile (without
    // the budget: over 800 MB).
    EXPECT_LE(peak - residentBefore, ReplyBudget::kDefaultBytes + 48 * 1024 * 1024)
        << "peak " << peak << " from " << residentBefore;
    // And the memory goes back once the replies have failed.
    EXPECT_LE(residentAfter - residentBefore, 16 * 1024 * 1024) << "after " << residentAfter;
}

TEST(ReplyBounds, SmallRepliesGoOnBesideALargeOneAndARefusedReplyGivesItsShareBackAtOnce)
{
    constexpr qsizetype kBudget = 8 * 1024 * 1024;
    ReplyBudget budget(kBudget);
    QNetworkAccessManager manager;
    vell::test::FakeService fake;
    const CancellationToken never;
    const auto get = [&](const char* path) {
        BuiltRequest built;
        built.request.setUrl(QUrl(fake.baseUrl().toString() + QLatin1String(path)));
        built.method = "GET";
        return NetworkTransfer::send(&manager, built, never, NetworkTransfer::kMaxReplyBytes, &budget);
    };

    // A large reply of its own right: 6 MiB, then the rest once the gate opens.
    auto gate = std::make_shared<vell::test::FakeGate>();
    const QByteArray piece(64 * 1024, 'x');
    vell::test::FakeResponse large = vell::test::FakeResponse::text(200, {}).chunked(std::vector(96, piece));
    large.chunks.push_back({ QByteArray("end"), 0 });
    large.holdChunk(96, gate);
    fake.on("GET", "/large").reply(large);
    fake.on("GET", "/small").reply(vell::test::FakeResponse::json(200, QByteArray(4096, ' ')));
    // And one that would pass what is left.
    fake.on("GET", "/hostile").reply(vell::test::FakeResponse::text(200, {}).chunked(std::vector(64, piece)));

    auto largeTask = get("/large");
    ASSERT_TRUE(QTest::qWaitFor([&] { return budget.inUse() >= 6 * 1024 * 1024; }, 10000));
    const qsizetype largeShare = budget.inUse();
    EXPECT_LE(largeShare, kBudget);

    for (int i = 0; i < 8; ++i) {
        const auto small = vell::test::runTask(get("/small"));
        ASSERT_TRUE(small);
        EXPECT_EQ(small->body.size(), 4096);
    }
    EXPECT_EQ(budget.inUse(), largeShare) << "a small reply gives its share back when it is handed over";

    const auto hostile = vell::test::failureOf<TransportError>(get("/hostile"));
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->networkErrorCode(), NetworkTransfer::kReplyOverBudget);
    EXPECT_EQ(hostile->localizedDescription(),
        QStringLiteral("The server's replies in flight would together be larger than 8 MiB."));
    EXPECT_EQ(budget.inUse(), largeShare) << "the refused reply's share is free at once";
    // So a small reply still fits, while the large one is still in flight.
    EXPECT_TRUE(vell::test::runTask(get("/small")));
    EXPECT_FALSE(largeTask.isReady());

    gate->open();
    const auto whole = vell::test::runTask(std::move(largeTask));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->body.size(), 96 * piece.size() + 3);
    EXPECT_EQ(budget.inUse(), 0);
}
