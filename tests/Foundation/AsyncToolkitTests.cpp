/*
 * Exercises the building blocks for asynchronous code: cancellation, clocks, sleeping, streams,
 * captured results, a lock and a lifetime guard. Most coroutine tests follow one path: the
 * coroutine runs until its first wait, then() stores its result in an optional, and the test looks
 * at that optional before and after it moves virtual time, cancels, yields or drains events.
 * Virtual time makes the sleep tests exact, while the system clock tests wait in real time and
 * check lower bounds and order. The producer thread and lock tests use real threads and compare
 * the outcome with a known total or sequence.
 */
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/HandOffLock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Async/VirtualClock.h"
#include "support/AwaitTask.h"
#include "support/RetiringClock.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <coroutine>
#include <exception>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vell::BufferingPolicy;
using vell::YieldResult;

TEST(Cancellation, CallbacksRunOnceAndRegistrationsUnregister)
{
    vell::CancellationSource source;
    const auto token = source.token();
    int first = 0;
    int second = 0;
    // The returned object is the registration, so it has to be kept for the callback to stay
    // registered. The one in the inner scope is gone before cancel() and its counter stays at 0.
    auto keep = token.onCancel([&] { ++first; });
    {
        auto dropped = token.onCancel([&] { ++second; });
    }
    EXPECT_FALSE(token.isCancelled());
    source.cancel();
    // The second cancel finds the source already cancelled and runs nothing, so the first counter
    // stays at 1.
    source.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);

    int late = 0;
    auto registration = token.onCancel([&] { ++late; });
    EXPECT_EQ(late, 1) << "registering on a cancelled token runs the callback at once";
    EXPECT_THROW(token.throwIfCancelled(), vell::CancelledError);

    // A token made without a source can be passed where cancellation is not wanted, as the sleep
    // tests do with an empty pair of braces.
    const vell::CancellationToken never;
    EXPECT_FALSE(never.isCancelled());
    EXPECT_FALSE(never.canBeCancelled());
}

TEST(VirtualClock, RunsDueTimersInDeadlineThenSchedulingOrder)
{
    vell::VirtualClock clock(0s);
    std::vector<std::pair<int, vell::Clock::Duration>> fired;
    // Scheduled out of deadline order on purpose: the 3 s wait comes first, and two waits share
    // the 1 s deadline, told apart by the numbers 1 and 11.
    clock.scheduleAfter(3s, [&] { fired.emplace_back(3, clock.now()); });
    clock.scheduleAfter(1s, [&] { fired.emplace_back(1, clock.now()); });
    clock.scheduleAfter(1s, [&] { fired.emplace_back(11, clock.now()); });
    const auto cancelled = clock.scheduleAfter(2s, [&] { fired.emplace_back(2, clock.now()); });
    clock.cancel(cancelled);

    // Moves from 0 to 2.5 s. Both 1 s waits run in the order they were scheduled, the 2 s one was
    // cancelled, and the 3 s one stays pending. Each callback reads its own deadline from now(),
    // not the 2.5 s the clock ends at.
    clock.advance(2500ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, vell::Clock::Duration(1s)));
    EXPECT_EQ(fired[1], std::make_pair(11, vell::Clock::Duration(1s)));
    EXPECT_EQ(clock.now(), vell::Clock::Duration(2500ms));

    // 2.5 s plus 0.5 s lands exactly on the 3 s deadline, which counts as due.
    clock.advance(500ms);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[2].first, 3);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(VirtualClock, TimerScheduledByATimerWithinTheWindowRuns)
{
    vell::VirtualClock clock(0s);
    int chained = 0;
    // The inner wait counts from the time its callback sees: 1 s plus 1 s gives 2 s, just inside
    // the window of the single advance below.
    clock.scheduleAfter(1s, [&] { clock.scheduleAfter(1s, [&] { ++chained; }); });
    clock.advance(2s);
    EXPECT_EQ(chained, 1);
}

namespace {

// The clock goes in as a pointer, and the coroutine frame keeps only that pointer, so the clock
// must outlive the wait. The token is copied into the frame.
QCoro::Task<int> sleepThenReturn(vell::Clock* clock, vell::CancellationToken token, int value)
{
    co_await vell::sleepFor(10s, token, *clock);
    co_return value;
}

// Turns the outcome of the sleep into a value: true if it was cancelled, false if it ran its full
// 10 s. Another exception would pass through to the awaiting side.
QCoro::Task<bool> sleepExpectingCancel(vell::Clock* clock, vell::CancellationToken token)
{
    try {
        co_await vell::sleepFor(10s, token, *clock);
    } catch (const vell::CancelledError&) {
        co_return true;
    }
    co_return false;
}

} // namespace

TEST(Sleep, WakesOnlyWhenVirtualTimeReachesTheDeadline)
{
    vell::VirtualClock clock(0s);
    std::optional<int> result;
    auto task = sleepThenReturn(&clock, {}, 7).then([&](int v) { result = v; });
    // One millisecond short of the 10 s deadline, so the coroutine must still be waiting; the next
    // advance reaches it exactly.
    clock.advance(9999ms);
    EXPECT_FALSE(result.has_value());
    clock.advance(1ms);
    EXPECT_EQ(result, 7);
}

TEST(Sleep, CancellationThrowsCancelledErrorAndRemovesTheTimer)
{
    vell::VirtualClock clock(0s);
    vell::CancellationSource source;
    std::optional<bool> cancelled;
    auto task = sleepExpectingCancel(&clock, source.token()).then([&](bool v) { cancelled = v; });
    clock.advance(1s);
    source.cancel();
    // The cancelled sleeper may be resumed through the event loop, so the result is read only
    // after draining.
    vell::VirtualClock::drainEvents();
    EXPECT_EQ(cancelled, true);
    // The 10 s timer was still 9 s away when the sleep was cancelled; a count of 0 shows that it
    // was removed and not left to fire later.
    EXPECT_EQ(clock.pendingCount(), 0u);

    // Already cancelled: no wait at all.
    std::optional<bool> immediate;
    auto again = sleepExpectingCancel(&clock, source.token()).then([&](bool v) { immediate = v; });
    // No events are drained before this check: with a cancelled token the coroutine runs to its
    // end inside the call that starts it.
    EXPECT_EQ(immediate, true);

    // ...and the clock is not read: its owner may be gone by then.
    vell::test::RetiringClock gone;
    gone.retire();
    std::optional<bool> unread;
    auto third = sleepExpectingCancel(&gone, source.token()).then([&](bool v) { unread = v; });
    EXPECT_EQ(unread, true);
    EXPECT_EQ(gone.usesAfterRetiring(), 0);
}

namespace {

// Takes the stream by value, so the coroutine frame owns it for as long as it reads. A stream that
// ends with an error would throw out of the loop and lose the values gathered so far; drain()
// below keeps them.
QCoro::Task<std::vector<int>> collect(vell::AsyncStream<int> stream)
{
    std::vector<int> values;
    // The condition tests the optional, not the element, so an element of 0 does not end the loop.
    while (auto value = co_await stream.next())
        values.push_back(*value);
    co_return values;
}

} // namespace

TEST(AsyncStream, DeliversInOrderAndEndsAfterFinishWithBufferDrained)
{
    auto [stream, continuation] = vell::makeStream<int>();
    // Elements yielded before anyone reads are buffered, so the consumer started below finds 1 and
    // 2 waiting.
    EXPECT_EQ(continuation.yield(1), YieldResult::enqueued);
    EXPECT_EQ(continuation.yield(2), YieldResult::enqueued);
    std::optional<std::vector<int>> got;
    auto task = collect(std::move(stream)).then([&](std::vector<int> v) { got = std::move(v); });
    vell::VirtualClock::drainEvents();
    EXPECT_FALSE(got.has_value()) << "still waiting for more";
    continuation.yield(3);
    continuation.finish();
    // The refused 4 must not show up in the result, although the consumer has not yet been given
    // the chance to read 3.
    EXPECT_EQ(continuation.yield(4), YieldResult::terminated);
    vell::VirtualClock::drainEvents();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (std::vector<int> { 1, 2, 3 }));
}

// The consumer takes what is buffered all at once and hands it out one by
// one: elements yielded meanwhile come after those, and the stream counts as
// finished only once every element was handed out.
TEST(AsyncStream, ElementsTakenTogetherComeOutInOrderBeforeLaterOnes)
{
    auto [stream, continuation] = vell::makeStream<std::string>();
    continuation.yield("a");
    continuation.yield("b");
    continuation.yield("c");
    // Taking "a" takes "b" and "c" along with it, so "d" arrives while those two are still to be
    // handed out.
    EXPECT_EQ(stream.tryNext(), "a");
    continuation.yield("d");
    continuation.finish();
    // finish() has been called, but "b", "c" and "d" are still to come, so the reader must not
    // stop here.
    EXPECT_FALSE(stream.isFinished());
    EXPECT_EQ(stream.tryNext(), "b");
    EXPECT_EQ(stream.tryNext(), "c");
    EXPECT_FALSE(stream.isFinished());
    EXPECT_EQ(stream.tryNext(), "d");
    EXPECT_TRUE(stream.isFinished());
    EXPECT_EQ(stream.tryNext(), std::nullopt);

    // Dropped with elements still to hand out, the stream ends for its producer.
    auto [dropped, producer] = vell::makeStream<std::string>();
    producer.yield(std::string(100, 'x'));
    producer.yield(std::string(100, 'y'));
    EXPECT_TRUE(dropped.tryNext().has_value());
    {
        // Moving the stream into this scope ends it at the closing brace, with the second string
        // unread; the binding itself would live until the end of the test.
        const auto gone = std::move(dropped);
    }
    EXPECT_TRUE(producer.isTerminated());
}

namespace {

// What a consumer of a stream sees: the elements, and the error it ended with.
struct Drained {
    std::vector<int> values;
    // Null when the stream ended normally.
    std::exception_ptr failure;
};

// Reads to the end like collect(), but keeps the elements received before an error and returns
// both.
QCoro::Task<Drained> drain(vell::AsyncStream<int> stream)
{
    Drained drained;
    while (true) {
        auto next = co_await vell::captured(stream.next());
        if (next.failed())
            drained.failure = next.error();
        // The failure is checked first, so value() is not asked of a failed result. Both ends, an
        // error and an empty optional, leave through the same return.
        if (next.failed() || !next.value())
            co_return drained;
        drained.values.push_back(*next.value());
    }
}

// Being a coroutine, it delivers the exception when its task is awaited and not when it is called,
// which is where captured() has to catch it.
QCoro::Task<int> valueOrThrow(bool fail)
{
    if (fail)
        throw std::runtime_error("refused");
    co_return 7;
}

} // namespace

TEST(AsyncStream, AStreamEndedWithAnErrorDeliversEveryElementFirst)
{
    auto [stream, continuation] = vell::makeStream<int>();
    continuation.yield(1);
    continuation.yield(2);
    std::optional<Drained> got;
    auto task = drain(std::move(stream)).then([&](Drained d) { got = std::move(d); });
    vell::VirtualClock::drainEvents();
    // The consumer has taken 1 and 2 and is waiting when 3 and the error arrive together, so 3
    // must be delivered before the error.
    continuation.yield(3);
    continuation.finish(std::make_exception_ptr(std::runtime_error("device gone")));
    continuation.finish(); // the first end stands
    vell::VirtualClock::drainEvents();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->values, (std::vector<int> { 1, 2, 3 }));
    ASSERT_TRUE(got->failure);
    EXPECT_THROW(std::rethrow_exception(got->failure), std::runtime_error);

    // tryNext never throws; the stream tells how it ended.
    auto [other, otherContinuation] = vell::makeStream<int>();
    otherContinuation.finish(std::make_exception_ptr(std::runtime_error("gone")));
    EXPECT_FALSE(other.tryNext().has_value());
    EXPECT_TRUE(other.isFinished());
    EXPECT_TRUE(other.failure());
}

TEST(Captured, HandsBackTheValueOrTheExceptionInPlaceOfThrowing)
{
    auto both = []() -> QCoro::Task<std::pair<int, bool>> {
        auto ok = co_await vell::captured(valueOrThrow(false));
        auto failed = co_await vell::captured(valueOrThrow(true));
        auto done = co_await vell::captured([]() -> QCoro::Task<void> { co_return; }());
        const bool shapes = !ok.failed() && failed.failed() && !done.failed();
        bool rethrown = false;
        try {
            // take() on a failed result throws the stored exception, so the failure is postponed
            // and not lost.
            std::move(failed).take();
        } catch (const std::runtime_error&) {
            rethrown = true;
        }
        // The test expects the pair 7 and true: the value of the successful call, and whether all
        // the checks on the other results held.
        co_return std::pair { std::move(ok).take(), shapes && rethrown };
    };
    std::optional<std::pair<int, bool>> result;
    auto task = both().then([&](std::pair<int, bool> r) { result = r; });
    vell::VirtualClock::drainEvents();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->first, 7);
    EXPECT_TRUE(result->second);
}

TEST(AsyncStream, BufferingPoliciesDropTheRightElement)
{
    struct Case {
        BufferingPolicy policy;
        std::vector<int> expected;
        std::vector<YieldResult> results;
    };
    // Each case yields 1, 2 and 3 before anything is read. With room for two, bufferingNewest
    // pushes out 1 and keeps 2 and 3, while bufferingOldest turns 3 away. Both report dropped for
    // the third yield, so that result means an element was lost, not necessarily the one just
    // yielded.
    const std::vector<Case> cases {
        { BufferingPolicy::unbounded(), { 1, 2, 3 },
            { YieldResult::enqueued, YieldResult::enqueued, YieldResult::enqueued } },
        { BufferingPolicy::bufferingNewest(2), { 2, 3 },
            { YieldResult::enqueued, YieldResult::enqueued, YieldResult::dropped } },
        { BufferingPolicy::bufferingOldest(2), { 1, 2 },
            { YieldResult::enqueued, YieldResult::enqueued, YieldResult::dropped } },
        { BufferingPolicy::bufferingNewest(0), {},
            { YieldResult::dropped, YieldResult::dropped, YieldResult::dropped } },
    };
    for (const auto& c : cases) {
        auto [stream, continuation] = vell::makeStream<int>(c.policy);
        std::vector<YieldResult> results;
        for (int i = 1; i <= 3; ++i)
            results.push_back(continuation.yield(i));
        continuation.finish();
        std::vector<int> got;
        while (auto v = stream.tryNext())
            got.push_back(*v);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(results, c.results);
        EXPECT_TRUE(stream.isFinished());
    }
}

TEST(AsyncStream, ElementsBuiltInPlaceKeepTheOrderAndThePolicies)
{
    // Makes a builder that constructs the element directly in the slot it is given. A builder that
    // leaves the slot empty yields nothing.
    const auto build = [](int value) { return [value](std::optional<int>& slot) { slot.emplace(value); }; };
    for (const auto policy :
        { BufferingPolicy::unbounded(), BufferingPolicy::bufferingNewest(2), BufferingPolicy::bufferingOldest(2) }) {
        auto [stream, continuation] = vell::makeStream<int>(policy);
        std::vector<YieldResult> results;
        results.push_back(continuation.yieldBuilt(build(1)));
        // Nothing built, or a build that fails: nothing yielded.
        results.push_back(continuation.yieldBuilt([](std::optional<int>&) {}));
        // The builder fills the slot before it throws, so this also checks that the half-finished
        // 99 is taken back. The exception reaches the caller and no result is recorded.
        EXPECT_THROW(continuation.yieldBuilt([](std::optional<int>& slot) {
            slot.emplace(99);
            throw std::runtime_error("no");
        }),
            std::runtime_error);
        results.push_back(continuation.yield(2));
        results.push_back(continuation.yieldBuilt(build(3)));
        std::vector<int> got;
        while (auto v = stream.tryNext())
            got.push_back(*v);
        const auto kind = policy.kind;
        // Four results are recorded: for 1, for the empty build, for 2 and for 3. The empty build
        // reports enqueued and takes up no room, so only 3 meets a full buffer under the bounded
        // policies.
        const auto full = kind == BufferingPolicy::Kind::unbounded ? YieldResult::enqueued : YieldResult::dropped;
        const std::vector<int> expected = kind == BufferingPolicy::Kind::unbounded ? std::vector<int> { 1, 2, 3 }
            : kind == BufferingPolicy::Kind::bufferingNewest                       ? std::vector<int> { 2, 3 }
                                                                                   : std::vector<int> { 1, 2 };
        EXPECT_EQ(results, (std::vector { YieldResult::enqueued, YieldResult::enqueued, YieldResult::enqueued, full }));
        EXPECT_EQ(got, expected);
        // Past the ring's first growth, in place as well.
        for (int i = 0; i < 40; ++i)
            continuation.yieldBuilt(build(i));
        got.clear();
        while (auto v = stream.tryNext())
            got.push_back(*v);
        // Of the elements 0 to 39, the bounded policies hold on to two; the unbounded one keeps
        // all 40.
        EXPECT_EQ(got.size(), policy.kind == BufferingPolicy::Kind::unbounded ? 40u : 2u);
        // In a batch, under one lock: the same elements and results.
        results.clear();
        {
            // The scope ends the batch, and with it the hold on the lock, before the stream is
            // read below.
            vell::AsyncStreamContinuation<int>::Batch batch(continuation);
            results.push_back(batch.yieldBuilt(build(1)));
            results.push_back(batch.yieldBuilt([](std::optional<int>&) {}));
            EXPECT_THROW(batch.yieldBuilt([](std::optional<int>& slot) {
                slot.emplace(99);
                throw std::runtime_error("no");
            }),
                std::runtime_error);
            results.push_back(batch.yieldBuilt(build(2)));
            results.push_back(batch.yieldBuilt(build(3)));
        }
        got.clear();
        while (auto v = stream.tryNext())
            got.push_back(*v);
        EXPECT_EQ(results, (std::vector { YieldResult::enqueued, YieldResult::enqueued, YieldResult::enqueued, full }));
        EXPECT_EQ(got, expected);
        continuation.finish();
        // A batch opened after the end can still be used; it refuses the element just as a single
        // yield does.
        EXPECT_EQ(
            vell::AsyncStreamContinuation<int>::Batch(continuation).yieldBuilt(build(5)), YieldResult::terminated);
        bool built = false;
        EXPECT_EQ(continuation.yieldBuilt([&built](std::optional<int>& slot) {
            built = true;
            slot.emplace(4);
        }),
            YieldResult::terminated);
        EXPECT_FALSE(built) << "nothing is built once the stream has ended";
        EXPECT_TRUE(stream.isFinished());
    }
}

TEST(AsyncStream, DroppingTheConsumerTerminatesOnceForTheProducer)
{
    int terminations = 0;
    vell::AsyncStreamContinuation<int> continuation;
    {
        auto [stream, producer] = vell::makeStream<int>();
        // A copy refers to the same stream, so it can watch the end from outside the scope in
        // which the stream dies.
        continuation = producer;
        continuation.onTermination([&] { ++terminations; });
        continuation.yield(1);
    }
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(continuation.yield(2), YieldResult::terminated);
    // The stream has already ended by losing its consumer, so finish() must not run the
    // termination callback again.
    continuation.finish();
    EXPECT_EQ(terminations, 1);
}

namespace {

// A coroutine the test can destroy while it is suspended.
struct Suspendable {
    // Starts running at once and stays suspended at its end, so the frame is not freed by itself:
    // whoever holds the handle destroys it, and exactly once. An exception that escapes ends the
    // program.
    struct promise_type {
        Suspendable get_return_object() { return { std::coroutine_handle<promise_type>::from_promise(*this) }; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() { }
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

// The stream is a parameter, so it lives in the coroutine frame and destroying the frame drops it
// too. The flag belongs to the test and is set only if the wait returns.
Suspendable waitOnce(vell::AsyncStream<int> stream, bool* resumed)
{
    co_await stream.next();
    *resumed = true;
}

// Takes a pointer so that the stream can be destroyed during the wait. After waking it may only
// look at the result, since the stream is gone by then.
QCoro::Task<bool> endsWithNothing(vell::AsyncStream<int>* stream)
{
    auto next = co_await stream->next();
    co_return !next.has_value();
}

} // namespace

TEST(AsyncStream, DroppingTheStreamWakesAConsumerWaitingElsewhere)
{
    auto [stream, continuation] = vell::makeStream<int>();
    // On the heap, so that the test can choose the moment the stream is destroyed while the
    // coroutine still waits on it.
    auto held = std::make_unique<vell::AsyncStream<int>>(std::move(stream));
    std::optional<bool> ended;
    auto task = endsWithNothing(held.get()).then([&](bool nothing) { ended = nothing; });
    vell::VirtualClock::drainEvents();
    EXPECT_FALSE(ended.has_value()) << "waiting";
    held.reset();
    EXPECT_TRUE(continuation.isTerminated());
    vell::VirtualClock::drainEvents();
    ASSERT_TRUE(ended.has_value()) << "the waiting coroutine was woken";
    EXPECT_TRUE(*ended);
}

TEST(AsyncStream, AConsumerDestroyedWhileWaitingIsNeverResumed)
{
    // In the second round the yield comes before the destruction, so a wake-up may already be on
    // its way to a frame that no longer exists; draining the events must not resume it.
    for (const bool yieldFirst : { false, true }) {
        SCOPED_TRACE(yieldFirst ? "an element queued a wake-up first" : "nothing queued");
        auto [stream, continuation] = vell::makeStream<int>();
        bool resumed = false;
        Suspendable waiting = waitOnce(std::move(stream), &resumed);
        if (yieldFirst)
            continuation.yield(1);
        // Allowed because the coroutine is suspended inside next() at this point; a running
        // coroutine must not be destroyed.
        waiting.handle.destroy(); // drops the stream it owns
        EXPECT_TRUE(continuation.isTerminated());
        vell::VirtualClock::drainEvents();
        EXPECT_FALSE(resumed);
    }
}

TEST(AsyncStream, ElementsFromAnotherThreadArriveInOrderWithoutLoss)
{
    static constexpr int count = 20000;
    auto [stream, continuation] = vell::makeStream<int>();
    // One by one, then in batches of up to a hundred built under one lock.
    std::thread producer([continuation = continuation] {
        int i = 0;
        for (; i < count / 2; ++i)
            continuation.yield(i);
        while (i < count) {
            vell::AsyncStreamContinuation<int>::Batch batch(continuation);
            // The end is fixed once per batch. From 10000 the sizes are 1, 2, 4, 8 and so on, as
            // 10001 % 100 + 1 is 2 and 10003 % 100 + 1 is 4; they stay between 1 and 100, and
            // min() stops the last batch at 20000.
            for (const int end = std::min(count, i + 1 + i % 100); i < end; ++i)
                batch.yieldBuilt([i](std::optional<int>& slot) { slot.emplace(i); });
        }
        continuation.finish();
    });
    // Reads while the producer is still running, so hand-over between the threads is tested and
    // not just a filled buffer. It returns once finish() has ended the stream, and the thread is
    // joined after that.
    const auto values = vell::test::awaitTask(collect(std::move(stream)));
    producer.join();
    // Checked before the loop, because the loop indexes up to the expected count.
    ASSERT_EQ(values.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(values[static_cast<std::size_t>(i)], i);
}

// Threads that contend, some of them holding the lock long enough for the
// others to go to sleep on it, lose no update and all finish.
TEST(HandOffLock, KeepsEveryUpdateWhileThreadsContendAndSleep)
{
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    vell::detail::HandOffLock lock;
    long long counter = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, since the loop changes it while the threads run.
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const std::lock_guard guard(lock);
                // Reading and writing are separate steps, so two threads inside the lock at once
                // would overwrite each other's update and the total would fall short of 80000.
                const long long seen = counter;
                // Each thread sleeps in 10 of its 20000 rounds while holding the lock, and the
                // rounds differ by thread: thread 1 sleeps at 1, 2001, 4001 and so on.
                if (i % 2000 == t)
                    std::this_thread::sleep_for(200us);
                counter = seen + 1;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(counter, static_cast<long long>(threads) * rounds);
    EXPECT_TRUE(lock.try_lock());
    // The lock is not recursive: a second attempt fails even on the thread that holds it.
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();
}

TEST(LifetimeGuard, ReportsTheOwnersEnd)
{
    // Without a guard behind it the handle reads as not alive. It is declared outside the scope so
    // that it can be asked after the guard is gone.
    vell::LifetimeGuard::Alive alive;
    EXPECT_FALSE(alive);
    {
        vell::LifetimeGuard guard;
        alive = guard.alive();
        EXPECT_TRUE(alive);
    }
    EXPECT_FALSE(alive);
}

TEST(SystemClock, NeverFiresBeforeItsDeadline)
{
    auto& clock = vell::Clock::system();
    const auto start = clock.now();
    vell::Clock::Duration firedAt {};
    // The lambda captures nothing and gets pointers as parameters, because parameters are kept in
    // the coroutine frame while captures would live in the temporary lambda.
    vell::test::awaitTask([](vell::Clock* c, vell::Clock::Duration* at) -> QCoro::Task<void> {
        vell::CancellationToken never;
        co_await vell::sleepFor(20ms, never, *c);
        *at = c->now();
    }(&clock, &firedAt));
    // Only the lower bound is checked, as a real timer may fire late but must not fire early.
    EXPECT_GE(firedAt - start, vell::Clock::Duration(20ms));
}

// Waits scheduled, cancelled and scheduled anew from inside another wait's
// callback: each fires once, in deadline order, and a cancelled one never.
TEST(SystemClock, FiresEachWaitOnceInOrderAndNeverACancelledOne)
{
    auto& clock = vell::Clock::system();
    const auto start = clock.now();
    std::vector<std::string> fired;
    // Declared ahead of the callback that reads it and captured by reference, so the callback sees
    // the id assigned further down and not this 0.
    vell::Clock::TimerId cancelledFromCallback = 0;
    const auto cancelledAtOnce = clock.scheduleAfter(5ms, [&] { fired.push_back("cancelled at once"); });
    clock.cancel(cancelledAtOnce);
    clock.cancel(cancelledAtOnce); // a second cancel is harmless
    clock.scheduleAfter(10ms, [&] {
        fired.push_back("first");
        clock.cancel(cancelledFromCallback);
        // Scheduled from a callback, due before a wait already armed.
        clock.scheduleAfter(5ms, [&] { fired.push_back("from first"); });
    });
    cancelledFromCallback = clock.scheduleAfter(20ms, [&] { fired.push_back("cancelled from first"); });
    clock.scheduleAfter(40ms, [&] { fired.push_back("last"); });
    // Scheduled last but due first. The order expected is now at 0 ms, first at 10, from first at
    // about 15 and last at 40; the wait due at 20 is cancelled at 10.
    clock.scheduleAfter(0ms, [&] { fired.push_back("now"); });
    QElapsedTimer waited;
    waited.start();
    // The limit of 5 s lets a lost wait fail the comparison below instead of hanging the test.
    while (fired.size() < 4 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Long enough for a wait that fired twice, or a cancelled one, to show.
    QTest::qWait(60);
    EXPECT_EQ(fired, (std::vector<std::string> { "now", "first", "from first", "last" }));
    EXPECT_GE(clock.now() - start, vell::Clock::Duration(40ms));
}
