/*
 * Checks how the state of the network interfaces becomes a connectivity callback. A path source
 * hands updates to the monitor, which handles them through an executor; the first connected update
 * after a start or a loss runs the callback, writes a log line and leaves a breadcrumb. The
 * fixture uses a fake source and runs jobs inline, so results can be checked right after a
 * delivery. The scanning source runs on a virtual clock, the system source on the real event loop,
 * and the deferred source holds a start until it is opened.
 */
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/DeferredPathSource.h"
#include "Foundation/FoundationLog.h"
#include "Foundation/InterfaceScanPathSource.h"
#include "Foundation/NetworkMonitor.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using vell::NetworkInterfaceType;
using vell::NetworkMonitor;
using vell::NetworkPath;

namespace {

// Delivers whatever path the test hands it.
class FakePathSource final : public vell::NetworkPathSource {
public:
    // Replaces the handler held so far and counts the call, which lets tests tell whether a
    // monitor's start got as far as its source.
    void start(Handler handler) override
    {
        const std::lock_guard lock(m_mutex);
        ++m_starts;
        m_handler = std::move(handler);
    }
    // Without a handler a later deliver() does nothing, until start() sets a new one.
    void cancel() override
    {
        const std::lock_guard lock(m_mutex);
        ++m_cancels;
        m_handler = nullptr;
    }
    void deliver(bool satisfied, std::vector<NetworkInterfaceType> interfaces = { NetworkInterfaceType::wifi })
    {
        // Copied under the lock but called outside it: a handler that calls back into start() or
        // cancel() would otherwise lock the same mutex twice.
        Handler handler;
        {
            const std::lock_guard lock(m_mutex);
            handler = m_handler;
        }
        if (handler)
            handler(NetworkPath { satisfied, std::move(interfaces) });
    }
    int starts() const
    {
        const std::lock_guard lock(m_mutex);
        return m_starts;
    }

private:
    mutable std::mutex m_mutex;
    Handler m_handler;
    int m_starts = 0;
    int m_cancels = 0;
};

// Finishes the job on the delivering thread before it returns, so the tests need no waiting.
const NetworkMonitor::Executor inlineExecutor = [](std::function<void()> job) { job(); };

class NetworkMonitorTest : public ::testing::Test {
protected:
    NetworkMonitorTest()
    {
        auto source = std::make_unique<FakePathSource>();
        // Taken before ownership moves to the monitor, and valid as long as the monitor keeps the
        // source.
        m_source = source.get();
        m_monitor = std::make_unique<NetworkMonitor>(std::move(source), inlineExecutor);
    }
    ~NetworkMonitorTest() override { vell::test::RecordingCrashBackend::install(false); }

    // Counts entries whose whole text is equal; a longer message that contains the text does not
    // count.
    int networkLines(const char* text) const
    {
        int count = 0;
        for (const auto& entry : m_logs.entries(vell::loggers::network()))
            count += entry.message == QString::fromUtf8(text) ? 1 : 0;
        return count;
    }

    // The order of the members matters: the backend and the capture are in place before the
    // monitor is made, and the monitor is destroyed before either of them.
    std::shared_ptr<vell::test::RecordingCrashBackend> m_crash = vell::test::RecordingCrashBackend::install();
    vell::test::LogCapture m_logs;
    FakePathSource* m_source = nullptr;
    std::unique_ptr<NetworkMonitor> m_monitor;
    int m_calls = 0;
};

} // namespace

TEST_F(NetworkMonitorTest, FirstConnectedUpdateIsARegain)
{
    m_monitor->start([this] { ++m_calls; });
    EXPECT_EQ(networkLines("NetworkMonitor started"), 1);
    // Starting alone says nothing about the network; the state stays false until an update
    // arrives.
    EXPECT_FALSE(m_monitor->isConnected());

    m_source->deliver(true, { NetworkInterfaceType::wiredEthernet, NetworkInterfaceType::wifi });
    EXPECT_TRUE(m_monitor->isConnected());
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ(networkLines("Network connectivity restored"), 1);
    const auto breadcrumbs = m_crash->breadcrumbs(QStringLiteral("network"));
    ASSERT_EQ(breadcrumbs.size(), 1);
    EXPECT_EQ(breadcrumbs[0].message, QStringLiteral("connectivity restored"));
    EXPECT_EQ(breadcrumbs[0].level, vell::CrashLevel::info);
    ASSERT_TRUE(breadcrumbs[0].data.has_value());
    // The update lists two interfaces, and the breadcrumb has to name wiredEthernet, the first of
    // them.
    EXPECT_EQ((*breadcrumbs[0].data)["interface"].toString(), QStringLiteral("wiredEthernet"));

    // A change of medium without a loss is no regain.
    m_source->deliver(true, { NetworkInterfaceType::wifi });
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ(m_crash->breadcrumbs(QStringLiteral("network")).size(), 1);
    EXPECT_EQ(networkLines("Network connectivity restored"), 1);
}

TEST_F(NetworkMonitorTest, EveryUnconnectedUpdateIsLoggedAndTheNextConnectedOneCallsBack)
{
    m_monitor->start([this] { ++m_calls; });
    m_source->deliver(false);
    m_source->deliver(false);
    EXPECT_EQ(m_calls, 0);
    EXPECT_FALSE(m_monitor->isConnected());
    EXPECT_EQ(networkLines("Network connectivity lost"), 2);
    const auto lost = m_crash->breadcrumbs(QStringLiteral("network"));
    ASSERT_EQ(lost.size(), 2);
    EXPECT_EQ(lost[1].message, QStringLiteral("connectivity lost"));
    // A loss carries no data, so code that reads the interface must check for it first.
    EXPECT_FALSE(lost[1].data.has_value());

    // Satisfied with an empty interface list still counts as connected; the breadcrumb then says
    // "other".
    m_source->deliver(true, {});
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ((*m_crash->breadcrumbs(QStringLiteral("network")).last().data)["interface"].toString(),
        QStringLiteral("other"));
    // A further loss and regain takes the count from 1 to 2: one callback for each return of the
    // connection, not for each update.
    m_source->deliver(false);
    m_source->deliver(true);
    EXPECT_EQ(m_calls, 2);
}

TEST_F(NetworkMonitorTest, SecondStartIsRefusedAndKeepsTheFirstCallback)
{
    int second = 0;
    m_monitor->start([this] { ++m_calls; });
    m_monitor->start([&] { ++second; });
    EXPECT_EQ(m_source->starts(), 1);
    ASSERT_EQ(m_logs.entries(vell::loggers::network()).size(), 2u);
    // Entry 0 is the line about the successful start, entry 1 the refusal.
    const auto refused = m_logs.entries(vell::loggers::network())[1];
    EXPECT_EQ(refused.level, QtCriticalMsg);
    EXPECT_EQ(refused.message, QStringLiteral("NetworkMonitor.start() called more than once — ignored"));
    m_source->deliver(true);
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(NetworkMonitorTest, SimultaneousFirstStartsStartTheSourceOnce)
{
    std::vector<std::thread> threads;
    // Eight threads race for the first start. The monitor must test and set its started state as
    // one step, or more than one of them would reach the source.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([this] { m_monitor->start([] {}); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(m_source->starts(), 1);
    EXPECT_EQ(networkLines("NetworkMonitor started"), 1);
}

TEST_F(NetworkMonitorTest, RestartCountsTheFirstConnectedUpdateAgain)
{
    m_monitor->start([this] { ++m_calls; });
    m_source->deliver(true);
    // The monitor is connected at this point. A stop has to forget that, or the first update after
    // the restart would count as a mere change of medium and leave replaced at 0.
    m_monitor->stop();
    EXPECT_FALSE(m_monitor->isStarted());
    EXPECT_EQ(networkLines("NetworkMonitor stopped"), 1);
    m_source->deliver(true); // cancelled: never reaches the monitor
    EXPECT_EQ(m_calls, 1);

    int replaced = 0;
    m_monitor->start([&] { ++replaced; });
    m_source->deliver(true);
    EXPECT_EQ(m_calls, 1);
    EXPECT_EQ(replaced, 1);
}

TEST(NetworkMonitor, UpdatesQueuedBeforeStopAreDropped)
{
    // Declared before the monitor, whose executor refers to it, so it outlives the monitor.
    std::vector<std::function<void()>> queued;
    auto source = std::make_unique<FakePathSource>();
    auto* fake = source.get();
    NetworkMonitor monitor(std::move(source), [&](std::function<void()> job) { queued.push_back(std::move(job)); });
    int calls = 0;
    monitor.start([&] { ++calls; });
    // The update is now a waiting job. It runs after the stop, when it must neither call back nor
    // mark the monitor as connected.
    fake->deliver(true);
    monitor.stop();
    for (auto& job : queued)
        job();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(monitor.isConnected());
}

TEST(NetworkMonitor, CallbackRunsOnTheMonitorQueue)
{
    auto source = std::make_unique<FakePathSource>();
    auto* fake = source.get();
    // No executor is passed, so the monitor uses its own, which has to run the callback on another
    // thread.
    NetworkMonitor monitor(std::move(source));
    // A promise takes one value and throws on a second, so this also relies on a single callback.
    std::promise<std::thread::id> called;
    monitor.start([&] { called.set_value(std::this_thread::get_id()); });
    fake->deliver(true);
    auto future = called.get_future();
    // Asserted before get(), which would block without limit if the callback never came.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    EXPECT_NE(future.get(), std::this_thread::get_id());
    // The wait ends inside the callback, so this holds only if the monitor updates its state
    // before calling back.
    EXPECT_TRUE(monitor.isConnected());
}

TEST(InterfaceScanPathSource, PathFromInterfaces)
{
    using Info = vell::InterfaceScanPathSource::InterfaceInfo;
    const QHostAddress global(QStringLiteral("192.168.1.20"));
    const QHostAddress linkLocal(QStringLiteral("fe80::1"));
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    struct Case {
        const char* name;
        std::vector<Info> interfaces;
        NetworkPath expected;
    };
    // The two flags are up and running, in that order. An interface counts when both are set and
    // it has an address that is neither loopback nor link-local: the Ethernet entry in the last
    // case has a link-local address too but passes through its global one. The result keeps the
    // order of the input.
    const Case cases[] = {
        { "nothing", {}, { false, {} } },
        { "loopback only", { { NetworkInterfaceType::loopback, true, true, { loopback } } }, { false, {} } },
        { "link-local only", { { NetworkInterfaceType::wiredEthernet, true, true, { linkLocal } } }, { false, {} } },
        { "down", { { NetworkInterfaceType::wifi, false, false, { global } } }, { false, {} } },
        { "up, not running", { { NetworkInterfaceType::wifi, true, false, { global } } }, { false, {} } },
        { "ethernet and wifi",
            { { NetworkInterfaceType::loopback, true, true, { loopback } },
                { NetworkInterfaceType::wiredEthernet, true, true, { linkLocal, global } },
                { NetworkInterfaceType::wifi, true, true, { QHostAddress(QStringLiteral("2001:db8::5")) } } },
            { true, { NetworkInterfaceType::wiredEthernet, NetworkInterfaceType::wifi } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(vell::InterfaceScanPathSource::pathFrom(c.interfaces), c.expected) << c.name;
}

TEST(InterfaceScanPathSource, ReportsOnStartThenOnlyChanges)
{
    using Info = vell::InterfaceScanPathSource::InterfaceInfo;
    vell::VirtualClock clock;
    bool up = false;
    int scans = 0;
    // Reads up by reference at each scan, so the test can change the network between two scans.
    vell::InterfaceScanPathSource source(clock, [&] {
        ++scans;
        return std::vector<Info> { { NetworkInterfaceType::wifi, up, up,
            { QHostAddress(QStringLiteral("10.0.0.2")) } } };
    });
    std::vector<NetworkPath> seen;
    source.start([&](const NetworkPath& path) { seen.push_back(path); });
    // Lets work that is due now run without moving the time. The first scan is reported even
    // though it finds no connection.
    clock.advance(0s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].satisfied);

    clock.advance(vell::InterfaceScanPathSource::kScanInterval);
    EXPECT_EQ(seen.size(), 1u) << "an unchanged path is not reported again";
    // Noticed at the next scan, one interval later, and not at once.
    up = true;
    clock.advance(vell::InterfaceScanPathSource::kScanInterval);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].satisfied);

    source.cancel();
    const int before = scans;
    // Covers any scan still planned when cancel() was called; the clock must hold no pending timer
    // either.
    clock.advance(60s);
    EXPECT_EQ(scans, before);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(NetworkMonitor, SystemPathSourceDeliversAFirstUpdate)
{
    auto source = vell::makeSystemNetworkPathSource();
    ASSERT_TRUE(source);
    std::optional<NetworkPath> first;
    source->start([&](const NetworkPath& path) { first = path; });
    QDeadlineTimer deadline(10s);
    // Updates may need the event loop to arrive, so the test runs it until one is there or the
    // deadline has passed.
    while (!first && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // The handler writes to first by reference, and first is destroyed before the source, so the
    // source has to be silenced here.
    source->cancel();
    // Whether the path is satisfied depends on the machine, so the test asks just for an update.
    EXPECT_TRUE(first.has_value()) << "no path update after start";
}

// The deferred source makes its source only when opened: a monitor started
// before that hears nothing until then, and then the first update as usual.
TEST(DeferredPathSource, HoldsAStartUntilOpenedAndMakesTheSourceOnce)
{
    int made = 0;
    FakePathSource* inner = nullptr;
    auto deferred = std::make_unique<vell::DeferredPathSource>([&]() -> std::unique_ptr<vell::NetworkPathSource> {
        ++made;
        auto source = std::make_unique<FakePathSource>();
        inner = source.get();
        return source;
    });
    // Kept because the monitor takes ownership, while open() is still called from outside it.
    vell::DeferredPathSource* opener = deferred.get();
    NetworkMonitor monitor(std::move(deferred), inlineExecutor);
    int regains = 0;
    monitor.start([&] { ++regains; });
    EXPECT_EQ(made, 0);
    EXPECT_FALSE(opener->isOpen());

    opener->open();
    // A second open must neither make another source nor start the first one again.
    opener->open();
    ASSERT_EQ(made, 1);
    ASSERT_NE(inner, nullptr);
    // The start held back earlier has been passed on, once, with the monitor's handler; the
    // delivery below depends on it.
    EXPECT_EQ(inner->starts(), 1);
    inner->deliver(true);
    EXPECT_TRUE(monitor.isConnected());
    EXPECT_EQ(regains, 1);

    // Stopped and started again, it goes straight to the source it made.
    monitor.stop();
    monitor.start([&] { ++regains; });
    EXPECT_EQ(inner->starts(), 2);
    EXPECT_EQ(made, 1);
}

TEST(DeferredPathSource, ACancelBeforeTheOpenDropsTheHeldStart)
{
    FakePathSource* inner = nullptr;
    vell::DeferredPathSource deferred([&]() -> std::unique_ptr<vell::NetworkPathSource> {
        auto source = std::make_unique<FakePathSource>();
        inner = source.get();
        return source;
    });
    int updates = 0;
    deferred.start([&](const NetworkPath&) { ++updates; });
    deferred.cancel();
    // Opening still makes the source, but with the held start cancelled there is nothing to pass
    // on, so the source stays without a handler.
    deferred.open();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->starts(), 0);
    inner->deliver(true);
    EXPECT_EQ(updates, 0);

    // A factory that makes nothing leaves a source that never reports.
    vell::DeferredPathSource empty([] { return std::unique_ptr<vell::NetworkPathSource>(); });
    // The factory returns null here, so start, open and cancel must all cope without an inner
    // source.
    empty.start([&](const NetworkPath&) { ++updates; });
    empty.open();
    empty.cancel();
    EXPECT_EQ(updates, 0);
}
