/*
 * Runs a PulseLoop on its own thread and works it from the test thread through the pa_mainloop_api
 * it hands out. Events are added, restarted and freed between lock() and unlock(), and in the
 * fixture's tests their callbacks report into a Seen, where the test thread waits for a count.
 * Seen has a separate mutex, so waiting for a result does not hold the loop's lock and the
 * callbacks can go on. The last test builds its own loop, to watch what stop() and then
 * destruction do to an event still registered.
 */
#include "Platform/PulseLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <gtest/gtest.h>
#include <mutex>
#include <pulse/mainloop-api.h>
#include <thread>
#include <unistd.h>

using namespace vell;
using namespace std::chrono_literals;

namespace {

// What the loop's callbacks saw, under a lock of its own, with a wait for it.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    int ios = 0;
    int timers = 0;
    int defers = 0;
    int destroyed = 0;
    pa_io_event_flags_t flags = PA_IO_EVENT_NULL;
    bool onLoopThread = true;

    // The predicate runs with the mutex held, so it may read the fields directly but must not lock
    // again. If five seconds pass, its last value comes back, and a lost wakeup ends as a failed
    // assertion rather than a hang.
    template <class Done> bool waitFor(Done done)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 5s, done);
    }
    // Notifies after the inner scope has released the mutex, so a woken waiter can take it at
    // once.
    template <class Change> void note(Change change)
    {
        {
            std::lock_guard lock(mutex);
            change(*this);
        }
        changed.notify_all();
    }
};

// Turns a delay into an absolute deadline. At 12.999990 s a delay of 30 ms gives 13029990
// microseconds, split into 13 s and 29990 us. Bit 30 is 1073741824, above any remainder under
// 1000000, so the mark never collides with the time.
timeval monotonicIn(std::chrono::microseconds delay)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto at = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + delay;
    const auto usec = std::chrono::duration_cast<std::chrono::microseconds>(at).count();
    // libpulse's mark of a time on the monotonic clock.
    return timeval { time_t(usec / 1000000), suseconds_t(usec % 1000000) | (suseconds_t(1) << 30) };
}

// A failed ASSERT in SetUp keeps the test body from running, so the tests use loop and api without
// checking them.
class PulseLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = PulseLoop::create();
        ASSERT_TRUE(loop);
        api = loop->api();
        ASSERT_TRUE(loop->start());
    }

    std::unique_ptr<PulseLoop> loop;
    pa_mainloop_api* api = nullptr;
    Seen seen;
};

TEST_F(PulseLoopTest, EventsAddedFromAnotherThreadWakeTheWaitingLoop)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The loop waits with nothing to do; each change below reaches it only
    // if the change wakes it.
    std::this_thread::sleep_for(20ms);
    loop->lock();
    pa_io_event* io = api->io_new(
        api, pipeFds[0], PA_IO_EVENT_INPUT,
        [](pa_mainloop_api* a, pa_io_event* e, int fd, pa_io_event_flags_t flags, void* userdata) {
            // Takes the byte out of the pipe, which otherwise would stay readable.
            char byte = 0;
            [[maybe_unused]] const ssize_t got = read(fd, &byte, 1);
            // The flags are stored under the same lock as the count, so a waiter that sees ios at
            // 1 sees its flags too.
            static_cast<Seen*>(userdata)->note([&](Seen& s) {
                ++s.ios;
                s.flags = flags;
            });
            a->io_enable(e, PA_IO_EVENT_NULL); // once is enough
        },
        &seen);
    api->io_set_destroy(io, [](pa_mainloop_api*, pa_io_event*, void* userdata) {
        static_cast<Seen*>(userdata)->note([](Seen& s) { ++s.destroyed; });
    });
    loop->unlock();
    ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
    ASSERT_TRUE(seen.waitFor([&] { return seen.ios == 1; }));
    EXPECT_EQ(seen.flags, PA_IO_EVENT_INPUT);

    // A timer fires once, on the loop's thread, not before its time.
    const auto asked = std::chrono::steady_clock::now();
    loop->lock();
    const timeval at = monotonicIn(30ms);
    pa_time_event* timer = api->time_new(
        api, &at,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            static_cast<Seen*>(userdata)->note([](Seen& s) { ++s.timers; });
        },
        &seen);
    loop->unlock();
    ASSERT_TRUE(seen.waitFor([&] { return seen.timers == 1; }));
    // The clock was read before the deadline was computed, so the measured time includes the whole
    // delay. Only the lower bound is checked, as a busy machine may fire later.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 30ms);
    // Leaves time for an unwanted second firing to show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(seen.timers, 1);
    // Restarted, it fires again.
    loop->lock();
    const timeval again = monotonicIn(1ms);
    api->time_restart(timer, &again);
    loop->unlock();
    ASSERT_TRUE(seen.waitFor([&] { return seen.timers == 2; }));

    // Freed, its destroy callback runs once the loop is past it.
    loop->lock();
    api->time_free(timer);
    api->io_free(io);
    loop->unlock();
    // Two events were freed but only the io event has a destroy callback, hence 1. Waiting for it
    // before closing the pipe means the loop is done with the descriptor.
    ASSERT_TRUE(seen.waitFor([&] { return seen.destroyed == 1; }));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

TEST_F(PulseLoopTest, DeferredEventRunsEachTurnWhileEnabledWithTheLockHeld)
{
    struct Context {
        Seen* seen;
        PulseLoop* loop;
    } context { &seen, loop.get() };
    loop->lock();
    api->defer_new(
        api,
        [](pa_mainloop_api* a, pa_defer_event* e, void* userdata) {
            auto* c = static_cast<Context*>(userdata);
            const bool onLoop = c->loop->isLoopThread();
            // note() releases Seen's mutex before the lock_guard below takes it again. The mutex
            // is not recursive, so nesting the two would deadlock.
            c->seen->note([&](Seen& s) {
                ++s.defers;
                // Once false it stays false, so a single run on another thread is remembered.
                s.onLoopThread = s.onLoopThread && onLoop;
            });
            std::lock_guard lock(c->seen->mutex);
            // Stops at the third run: the event stays registered, but it no longer reaches the
            // local context.
            if (c->seen->defers >= 3)
                a->defer_enable(e, 0);
        },
        &context);
    loop->unlock();
    ASSERT_TRUE(seen.waitFor([&] { return seen.defers == 3; }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(seen.defers, 3);
    EXPECT_TRUE(seen.onLoopThread);
    EXPECT_FALSE(loop->isLoopThread());
}

TEST(PulseLoop, FreesTheEventsStillRegisteredWhenItGoes)
{
    // Lives outside the block because the destroy callback writes to it while the loop is being
    // destroyed.
    std::atomic<int> destroyed = 0;
    {
        auto loop = PulseLoop::create();
        ASSERT_TRUE(loop);
        pa_mainloop_api* api = loop->api();
        ASSERT_TRUE(loop->start());
        loop->lock();
        // An hour ahead, so the timer is still pending when the loop goes.
        const timeval later = monotonicIn(std::chrono::hours(1));
        pa_time_event* timer = api->time_new(
            api, &later, [](pa_mainloop_api*, pa_time_event*, const timeval*, void*) {}, &destroyed);
        api->time_set_destroy(timer,
            [](pa_mainloop_api*, pa_time_event*, void* userdata) { ++*static_cast<std::atomic<int>*>(userdata); });
        loop->unlock();
        loop->stop();
        // Stopping leaves the event registered. Its destroy callback runs when the loop is
        // destroyed at the closing brace, which takes the count to 1.
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

} // namespace
