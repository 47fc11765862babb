/*
 * Checks the agent's cycle: announce the device, fetch its queued actions, perform them and report
 * each outcome. A fake HTTP service gives scripted replies and keeps the requests, a scripted
 * actuator keeps the actions, and a virtual clock decides when the loop wakes. Some tests await
 * single cycles of a coordinator; others start a runner and step the clock once its loop sleeps.
 * The last tests hold a heartbeat back with a gate and take the runner, the client or the
 * transport away meanwhile.
 */
#include "Agent/DesktopAgentRunner.h"
#include "Agent/EdgeCoordinator.h"
#include "AgentTestSupport.h"
#include "Client/AgentClient.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/TransportError.h"
#include "support/AwaitTask.h"
#include "support/FakeService.h"
#include "support/RetiringClock.h"

#include <QCoroSignal>
#include <gtest/gtest.h>

using namespace vell;
using test::FakeResponse;
using test::FakeService;
using test::RecordedRequest;
using namespace std::chrono_literals;

namespace {

// Where reports go: results of chat actions under the first, those of agent runs under the second.
// SetUp accepts both, and a test that needs a failing report scripts the exact path.
constexpr const char* kChatResult = "/api/companion/chats/*";
constexpr const char* kRunResult = "/api/agents/*";

class AgentServiceTest : public ::testing::Test {
protected:
    // Declared before the client, which takes its address from it, and so destroyed after it.
    FakeService fake;
    APIClient client { fake.baseUrl() };
    VirtualClock clock;
    std::shared_ptr<test::ScriptedActuator> actuator = std::make_shared<test::ScriptedActuator>();

    void SetUp() override
    {
        fake.on("POST", QString::fromLatin1(kChatResult)).reply(200, R"({"action_id":"x","status":"executed"})");
        fake.on("POST", QString::fromLatin1(kRunResult)).reply(200, R"({"action_id":"x","status":"executed"})");
    }

    // The heartbeat's replies, in the order scripted (the last repeats).
    test::FakeRoute& heartbeat() { return fake.on("POST", QStringLiteral("/api/devices/heartbeat")); }
    void answerHeartbeats() { heartbeat().reply(200, R"({"device_id":"dev-1","online":true})"); }

    void queue(const QByteArray& actions, const QString& device = QStringLiteral("dev-1"))
    {
        // The device id is part of the path, so a fetch made with another id does not get these
        // actions.
        fake.on("GET", QStringLiteral("/api/devices/") + device + QStringLiteral("/desktop-actions"))
            .reply(200, R"({"actions":)" + actions + "}");
    }

    std::unique_ptr<DesktopAgentRunner> makeRunner()
    {
        // The factory holds its own share of the actuator and hands out the same one each time, so
        // the fixture can read calls made by any coordinator.
        auto shared = actuator;
        return std::make_unique<DesktopAgentRunner>(
            QStringLiteral("Desk"), 5s, [shared]() -> std::shared_ptr<DesktopActuator> { return shared; }, clock);
    }

    std::shared_ptr<EdgeCoordinator> makeCoordinator()
    {
        // The runner is a temporary and is gone when this statement ends. The coordinator returned
        // must work without it.
        return makeRunner()->makeCoordinator(client.agent(), std::string("Desk"));
    }

    QList<RecordedRequest> results() const
    {
        // Picks reports of both kinds by the end of their path and keeps them in the order they
        // arrived.
        QList<RecordedRequest> all;
        for (const RecordedRequest& request : fake.requests()) {
            if (request.path.endsWith("/desktop_result"))
                all.push_back(request);
        }
        return all;
    }

    // Stops the runner and waits until its last cycle is over: the loop must
    // not outlive the client and the fake.
    void finish(DesktopAgentRunner& runner)
    {
        runner.stop();
        // stop() does not break off a cycle in progress, hence the wait. A runner that was never
        // started may have no coordinator.
        if (runner.coordinator()) {
            ASSERT_TRUE(fake.waitUntil([&] { return !runner.coordinator()->isInCycle(); }));
        }
        // Lets the loop resume after its last cycle, see that it was stopped and end.
        VirtualClock::drainEvents();
    }

    int heartbeats() const { return fake.requests("POST", QStringLiteral("/api/devices/heartbeat")).size(); }
};

// A transport whose heartbeat answers when `gate` opens; it keeps the calls
// it gets in `calls`, which outlives it.
QCoro::Task<DeviceHeartbeatResponse> answerWhenOpen(std::shared_ptr<test::FakeGate> gate)
{
    // The signal comes only once, so a gate that is already open must not be waited for. This is a
    // free function and not a method: the gate is a parameter kept in the coroutine's frame, and
    // the reply can be finished after the transport was destroyed.
    if (!gate->isOpen())
        co_await qCoro(gate.get(), &test::FakeGate::opened);
    DeviceHeartbeatResponse reply;
    reply.deviceId = "dev-1";
    reply.online = true;
    co_return reply;
}

class GatedTransport final : public QObject, public EdgeTransport {
public:
    // The gate and the list are shared with the test, which opens the one and reads the other
    // after the transport is gone.
    GatedTransport(std::shared_ptr<test::FakeGate> gate, std::shared_ptr<QStringList> calls)
        : m_gate(std::move(gate))
        , m_calls(std::move(calls))
    {
    }
    QCoro::Task<DeviceHeartbeatResponse> sendDeviceHeartbeat(DeviceHeartbeatRequest) override
    {
        m_calls->push_back(QStringLiteral("heartbeat"));
        // Not a coroutine itself: it notes the call and hands over a task that never touches
        // `this`.
        return answerWhenOpen(m_gate);
    }
    QCoro::Task<DesktopActionQueue> listDesktopActions(QString) override
    {
        m_calls->push_back(QStringLiteral("list"));
        co_return DesktopActionQueue {};
    }
    QCoro::Task<DesktopResultResponse> submitChatDesktopResult(QString, QString, DesktopResultRequest) override
    {
        m_calls->push_back(QStringLiteral("result"));
        co_return DesktopResultResponse {};
    }
    QCoro::Task<DesktopResultResponse> submitAgentRunDesktopResult(
        QString, QString, QString, DesktopResultRequest) override
    {
        m_calls->push_back(QStringLiteral("result"));
        co_return DesktopResultResponse {};
    }

private:
    std::shared_ptr<test::FakeGate> m_gate;
    std::shared_ptr<QStringList> m_calls;
};

} // namespace

TEST_F(AgentServiceTest, ACycleAnnouncesFetchesPerformsAndReportsEachItem)
{
    answerHeartbeats();
    // One item for each way to a result: x1 reports to a chat, x2 to an agent run, x3 names an
    // agent without a run and so has no target, and x4 names both but asks for a forbidden URL
    // scheme.
    queue(R"([
        {"action_id":"x1","chat_id":"c1","tool":"desktop_snapshot","args":{},"preview":"look"},
        {"action_id":"x2","agent_id":"a1","agent_run_id":"r1","tool":"desktop_click","args":{"index":0},"preview":""},
        {"action_id":"x3","agent_id":"a1","tool":"desktop_click","args":{"index":0},"preview":""},
        {"action_id":"x4","chat_id":"c2","agent_id":"a1","agent_run_id":"r1","tool":"desktop_open",
         "args":{"target":"file:///etc/passwd"},"preview":""}
    ])");
    auto coordinator = makeCoordinator();
    using O = DesktopActuationOutcome;
    const auto outcomes = test::awaitTask(coordinator->runCycle());
    // One outcome for each item, in queue order. A refusal does not stop the items after it.
    EXPECT_EQ(outcomes,
        (std::vector<O> { O::observed(actuator->screen), O::executed(), O::refused("action report target missing"),
            O::refused("URL scheme 'file' is not permitted") }));
    // Each action performed is preceded by a question for the front application. The items x3 and
    // x4 leave no trace: both were refused before the actuator was asked for anything.
    EXPECT_EQ(actuator->calls, (std::vector<std::string> { "frontmost", "snapshot", "frontmost", "click 0" }));
    // The item x3 could not be reported at all, yet it is not kept for a later try.
    EXPECT_TRUE(coordinator->unreported().empty());

    const auto announced = fake.requests("POST", QStringLiteral("/api/devices/heartbeat"));
    ASSERT_EQ(announced.size(), 1);
    // The first heartbeat has no device id, since the coordinator learns it from the reply.
    EXPECT_EQ(announced[0].body, R"({"platform":"macos","name":"Desk"})");
    const auto sent = results();
    // Four items, three reports: x3 has nowhere to go.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].path, "/api/companion/chats/c1/actions/x1/desktop_result");
    // A snapshot travels in the payload and a refusal carries its reason there; a plain success
    // has no payload.
    EXPECT_EQ(sent[0].body,
        R"({"device_id":"dev-1","status":"executed","payload":{"snapshot":{"app":"Editor","elements":[)"
        R"({"actionable":true,"index":0,"role":"AXButton","title":"Save"}]}}})");
    EXPECT_EQ(sent[1].path, "/api/agents/a1/runs/r1/actions/x2/desktop_result");
    EXPECT_EQ(sent[1].body, R"({"device_id":"dev-1","status":"executed"})");
    // A chat id wins over an agent run.
    EXPECT_EQ(sent[2].path, "/api/companion/chats/c2/actions/x4/desktop_result");
    EXPECT_EQ(sent[2].body,
        R"({"device_id":"dev-1","status":"refused","payload":{"reason":"URL scheme 'file' is not permitted"}})");

    // The second cycle carries the id the first reply gave; a new id is used
    // for the rest of its cycle.
    heartbeat().reply(200, R"({"device_id":"dev-2","online":true})");
    // Queued for dev-2 only, so the action is found only if the fetch uses the id from this
    // cycle's reply.
    queue(R"([{"action_id":"x5","chat_id":"c1","tool":"desktop_type","args":{"text":"hi"},"preview":""}])",
        QStringLiteral("dev-2"));
    test::awaitTask(coordinator->runCycle());
    const auto second = fake.requests("POST", QStringLiteral("/api/devices/heartbeat"));
    ASSERT_EQ(second.size(), 2);
    // The heartbeat still says dev-1: the new id was not known until its reply came.
    EXPECT_EQ(second[1].body, R"({"platform":"macos","name":"Desk","device_id":"dev-1"})");
    EXPECT_EQ(results().back().body, R"({"device_id":"dev-2","status":"executed"})");
    EXPECT_EQ(coordinator->deviceId(), std::optional<std::string>("dev-2"));
}

TEST_F(AgentServiceTest, AFailedReportIsSentAgainWithoutPerformingAgain)
{
    answerHeartbeats();
    queue(R"([{"action_id":"x1","chat_id":"c1","tool":"desktop_click","args":{"index":2},"preview":""},
              {"action_id":"x2","chat_id":"c1","tool":"desktop_type","args":{"text":"t"},"preview":""}])");
    // The first report of x1 fails and the second is accepted. The click itself succeeds both
    // times it is listed, so only the reporting is under test.
    fake.on("POST", QStringLiteral("/api/companion/chats/c1/actions/x1/desktop_result"))
        .reply(503, R"({"detail":"busy"})")
        .reply(200, R"({"action_id":"x1","status":"executed"})");
    auto coordinator = makeCoordinator();
    test::awaitTask(coordinator->runCycle());
    // The failed report did not stop the cycle.
    EXPECT_EQ(actuator->calls, (std::vector<std::string> { "frontmost", "click 2", "frontmost", "type t" }));
    ASSERT_EQ(coordinator->unreported().size(), 1u);
    // Kept under the action id, by which the next cycle recognises the item.
    EXPECT_EQ(coordinator->unreported().count("x1"), 1u);

    // Emptied so that the check below sees the second cycle alone.
    actuator->calls.clear();
    queue(R"([{"action_id":"x1","chat_id":"c1","tool":"desktop_click","args":{"index":2},"preview":""}])");
    const auto outcomes = test::awaitTask(coordinator->runCycle());
    // This is the outcome remembered from the first cycle. Performing the click again would press
    // the button twice for one request.
    EXPECT_EQ(outcomes, std::vector<DesktopActuationOutcome> { DesktopActuationOutcome::executed() });
    EXPECT_TRUE(actuator->calls.empty());
    EXPECT_TRUE(coordinator->unreported().empty());
    // The failed report and its repetition. Once it is accepted, the entry is dropped.
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/companion/chats/c1/actions/x1/desktop_result")).size(), 2);
}

TEST_F(AgentServiceTest, FailedHeartbeatOrQueueEndsTheCycleWithTheError)
{
    // A failed heartbeat: nothing fetched.
    heartbeat().reply(503, R"({"detail":"down"})").reply(200, R"({"device_id":"dev-1","online":true})");
    auto coordinator = makeCoordinator();
    try {
        test::awaitTask(coordinator->runCycle());
        ADD_FAILURE() << "the cycle succeeded";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::httpError);
    }
    // The heartbeat is the only request: without its reply there is no device id to fetch a queue
    // with.
    EXPECT_EQ(fake.requests().size(), 1);
    EXPECT_EQ(coordinator->deviceId(), std::nullopt);

    // A malformed queue: the device id is kept, nothing is performed.
    queue(R"([{"action_id":"x1","tool":"desktop_snapshot","args":{}}])"); // no "preview"
    try {
        test::awaitTask(coordinator->runCycle());
        ADD_FAILURE() << "the cycle succeeded";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Kind::decodingError);
    }
    // The heartbeat before the malformed queue succeeded, so its id stays for the next cycle.
    EXPECT_EQ(coordinator->deviceId(), std::optional<std::string>("dev-1"));
    EXPECT_TRUE(actuator->calls.empty());
    EXPECT_TRUE(results().isEmpty());
}

TEST_F(AgentServiceTest, ReportOutcomeWithoutTargetSendsNothing)
{
    auto coordinator = makeCoordinator();
    DesktopActionItem item;
    // An agent without a run and without a chat is no target. Called directly, the method throws
    // before it sends anything, while a whole cycle turns such an item into a refused outcome.
    item.actionId = "x1";
    item.agentId = "a1";
    EXPECT_THROW(test::awaitTask(coordinator->reportOutcome(DesktopActuationOutcome::executed(), item, "dev-1")),
        TransportError);
    EXPECT_TRUE(fake.requests().isEmpty());
}

TEST_F(AgentServiceTest, RunnerLoopsOnTheClockAndKeepsItsCoordinator)
{
    answerHeartbeats();
    queue("[]");
    auto runner = makeRunner();
    std::vector<bool> running;
    QObject::connect(
        runner.get(), &DesktopAgentRunner::isRunningChanged, [&](bool value) { running.push_back(value); });
    runner->start(client.agent());
    runner->start(client.agent()); // no second loop
    EXPECT_TRUE(runner->isRunning());
    // Two requests make a cycle with an empty queue: the heartbeat and the fetch.
    ASSERT_TRUE(fake.waitUntil([&] { return fake.requests().size() == 2; }));
    // The condition never holds, so this runs the event loop for the full 50 ms. A second loop
    // would send its heartbeat in that time.
    FakeService::waitUntil([] { return false; }, 50);
    EXPECT_EQ(heartbeats(), 1);
    // One sleeper on the clock means one loop.
    EXPECT_EQ(clock.pendingCount(), 1u);
    // The interval is 5 s: nothing may happen at 4900 ms, and the next 100 ms complete it.
    clock.advance(4900ms);
    EXPECT_EQ(heartbeats(), 1);
    clock.advance(100ms);
    ASSERT_TRUE(fake.waitUntil([&] { return heartbeats() == 2; }));

    // A failed cycle sets lastError, the loop goes on, the next success clears it.
    heartbeat().reply(500, R"({"detail":"down"})").reply(200, R"({"device_id":"dev-1","online":true})");
    // The clock may be moved only when the loop sleeps on it. Moved during a cycle, it would wake
    // nobody, and the loop would then sleep its full 5 s from the later time.
    ASSERT_TRUE(fake.waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5s);
    ASSERT_TRUE(fake.waitUntil([&] { return runner->lastError().has_value(); }));
    EXPECT_FALSE(runner->lastError()->isEmpty());
    ASSERT_TRUE(fake.waitUntil([&] { return clock.pendingCount() == 1; }));
    clock.advance(5s);
    ASSERT_TRUE(fake.waitUntil([&] { return !runner->lastError().has_value(); }));

    // Stop, then start: the same coordinator and device id, a cycle at once.
    const auto coordinator = runner->coordinator();
    runner->stop();
    EXPECT_FALSE(runner->isRunning());
    // Gives the stopped loop time to end, so the count below is final.
    FakeService::waitUntil([] { return false; }, 50);
    const int before = heartbeats();
    runner->start(client.agent());
    // The clock is not moved here: a start begins its first cycle without waiting for the
    // interval.
    ASSERT_TRUE(fake.waitUntil([&] { return heartbeats() == before + 1; }));
    EXPECT_EQ(runner->coordinator(), coordinator);
    EXPECT_EQ(fake.requests("POST", QStringLiteral("/api/devices/heartbeat")).back().body,
        R"({"platform":"macos","name":"Desk","device_id":"dev-1"})");
    finish(*runner);
    // Four changes for three starts and two stops: the second start in a row changed nothing and
    // sent no signal.
    EXPECT_EQ(running, (std::vector<bool> { true, false, true, false }));
}

TEST_F(AgentServiceTest, ARestartWaitsForTheOldLoopsCycle)
{
    // The service lists the click until its result arrives.
    fake.on("GET", QStringLiteral("/api/devices/dev-1/desktop-actions"))
        .reply(200,
            R"({"actions":[{"action_id":"x1","chat_id":"c1","tool":"desktop_click","args":{"index":1},"preview":""}]})")
        .reply(200, R"({"actions":[]})");
    auto gate = std::make_shared<test::FakeGate>();
    // The first heartbeat stays unanswered until the gate opens, which keeps the first loop inside
    // its cycle through the stop and the restart.
    heartbeat()
        .reply(FakeResponse::json(200, R"({"device_id":"dev-1","online":true})").after(gate))
        .reply(200, R"({"device_id":"dev-1","online":true})");
    auto runner = makeRunner();
    runner->start(client.agent());
    ASSERT_TRUE(fake.waitForRequests(1));
    runner->stop();
    runner->start(client.agent());
    FakeService::waitUntil([] { return false; }, 100);
    EXPECT_EQ(heartbeats(), 1); // the new loop waits for the old one's cycle
    gate->open();
    // Opening the gate lets the old cycle finish; only then does the new loop send the second
    // heartbeat, find the queue empty and go to sleep.
    ASSERT_TRUE(fake.waitUntil([&] { return heartbeats() == 2 && clock.pendingCount() == 1; }));
    FakeService::waitUntil([] { return false; }, 50);
    // Stopping did not cut the old cycle short: its click was performed and reported, once.
    EXPECT_EQ(actuator->calls, (std::vector<std::string> { "frontmost", "click 1" }));
    EXPECT_EQ(results().size(), 1);
    EXPECT_EQ(clock.pendingCount(), 1u); // one loop sleeps: the old one ended at its check
    finish(*runner);
}

TEST_F(AgentServiceTest, DestroyingTheRunnerEndsItsLoop)
{
    answerHeartbeats();
    queue("[]");
    auto runner = makeRunner();
    runner->start(client.agent());
    ASSERT_TRUE(fake.waitUntil([&] { return fake.requests().size() == 2; }));
    // The runner is destroyed while its loop sleeps, not during a cycle.
    ASSERT_TRUE(fake.waitUntil([&] { return clock.pendingCount() == 1; }));
    runner.reset();
    VirtualClock::drainEvents();
    // The sleep was given up with the runner. A sleeper left behind would wake later and use a
    // runner that no longer exists.
    EXPECT_EQ(clock.pendingCount(), 0u);
    // Six intervals pass without a further heartbeat.
    clock.advance(30s);
    FakeService::waitUntil([] { return false; }, 50);
    EXPECT_EQ(heartbeats(), 1);
}

TEST_F(AgentServiceTest, ACycleEndingAfterItsRunnerAndClockWentTouchesNeither)
{
    auto gate = std::make_shared<test::FakeGate>();
    heartbeat().reply(FakeResponse::json(200, R"({"device_id":"dev-1","online":true})").after(gate));
    for (const bool stopFirst : { false, true }) {
        SCOPED_TRACE(stopFirst ? "stopped, then destroyed" : "destroyed");
        // This test needs a client and a clock of its own, as both go away while the loop is still
        // waiting.
        auto ownClient = std::make_unique<APIClient>(fake.baseUrl());
        test::RetiringClock ownClock;
        auto shared = actuator;
        auto runner = std::make_unique<DesktopAgentRunner>(
            QStringLiteral("Desk"), 5s, [shared]() -> std::shared_ptr<DesktopActuator> { return shared; }, ownClock);
        // The fake counts the heartbeats of both rounds, so each round compares with the number it
        // began with.
        const auto before = heartbeats();
        runner->start(ownClient->agent());
        ASSERT_TRUE(fake.waitUntil([&] { return heartbeats() == before + 1; }));
        if (stopFirst)
            runner->stop();
        runner.reset();
        // The clock object stays, but from here on it counts each use. That makes a late access a
        // number to check and not a crash.
        ownClock.retire();
        // The heartbeat ends with its client; the loop resumes after both went.
        ownClient.reset();
        // Time for the loop to resume with the failed heartbeat and, if it were wrong, to reach
        // for the clock.
        VirtualClock::drainEvents();
        FakeService::waitUntil([] { return false; }, 50);
        EXPECT_EQ(ownClock.usesAfterRetiring(), 0);
    }
    // Opened only after both rounds: within them the heartbeat ends because its client goes, never
    // by an answer.
    gate->open();
}

TEST_F(AgentServiceTest, ALoopStoppedWhileWaitingForTheOldCycleSendsNoHeartbeatAfterItsRunnerWent)
{
    auto gate = std::make_shared<test::FakeGate>();
    heartbeat()
        .reply(FakeResponse::json(200, R"({"device_id":"dev-1","online":true})").after(gate))
        .reply(200, R"({"device_id":"dev-1","online":true})");
    queue("[]");
    auto runner = makeRunner();
    runner->start(client.agent());
    // The first loop must be inside its heartbeat before the stop, so that the second one has a
    // cycle to wait for.
    ASSERT_TRUE(fake.waitForRequests(1));
    runner->stop();
    runner->start(client.agent()); // waits for the first loop's cycle
    // Stops the second loop while it waits, before it has sent anything.
    runner->stop();
    runner.reset();
    gate->open();
    // The second request is the old cycle's fetch. The client still lives, so that cycle goes on
    // after the runner went, and its end is what wakes the waiting loop.
    ASSERT_TRUE(fake.waitUntil([&] { return fake.requests().size() >= 2; }));
    FakeService::waitUntil([] { return false; }, 150);
    EXPECT_EQ(heartbeats(), 1) << "the waiting loop was stopped: it begins no cycle";
}

TEST_F(AgentServiceTest, ACycleWhoseTransportWentMidwayCallsItNoMore)
{
    auto gate = std::make_shared<test::FakeGate>();
    auto calls = std::make_shared<QStringList>();
    auto transport = std::make_unique<GatedTransport>(gate, calls);
    auto coordinator = makeRunner()->makeCoordinator(*transport, std::string("Desk"));
    // A task of this kind starts running when it is called, so the heartbeat is already waiting at
    // the gate when the next line destroys the transport.
    auto cycle = coordinator->runCycle();
    transport.reset();
    gate->open();
    // The reply does arrive, but the coordinator must notice that its transport has gone before it
    // fetches the queue, and end the cycle with an error.
    EXPECT_THROW(test::awaitTask(std::move(cycle)), TransportError);
    EXPECT_EQ(*calls, QStringList { QStringLiteral("heartbeat") });
    // A cycle that ends by an exception also clears the mark; a runner that waits for this would
    // otherwise wait without end.
    EXPECT_FALSE(coordinator->isInCycle());
}
