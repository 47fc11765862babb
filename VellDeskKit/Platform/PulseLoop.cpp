/*
 * Implements libpulse's main-loop interface with poll() on a dedicated thread. create() fills a
 * pa_mainloop_api table whose functions add and change io, timer and deferred events in State's
 * lists; run() waits for them and calls their callbacks. One recursive mutex guards the lists, is
 * held while callbacks run and is given up during poll(), where an eventfd lets another thread cut
 * the wait short. Freeing an event just marks it dead, and collect() disposes of it at points
 * where the loop no longer walks the lists. The destructor stops the thread before it clears what
 * is left.
 */
#include "Platform/PulseLoop.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <pulse/mainloop-api.h>
#include <sys/eventfd.h>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace vell::detail {

// What every event of the loop holds.
template <class Callback, class Destroy> struct PulseLoopEvent {
    pa_mainloop_api* api = nullptr;
    Callback callback = nullptr;
    void* userdata = nullptr;
    Destroy destroy = nullptr;
    bool dead = false;
};

} // namespace vell::detail

// The event types libpulse leaves to each main-loop implementation.
struct pa_io_event : vell::detail::PulseLoopEvent<pa_io_event_cb_t, pa_io_event_destroy_cb_t> {
    int fd = -1;
    pa_io_event_flags_t events = PA_IO_EVENT_NULL;
};

struct pa_time_event : vell::detail::PulseLoopEvent<pa_time_event_cb_t, pa_time_event_destroy_cb_t> {
    bool enabled = false;
    std::uint64_t deadline = 0; // microseconds on the monotonic clock
    timeval asked {}; // as the caller gave it, handed back when it fires
};

struct pa_defer_event : vell::detail::PulseLoopEvent<pa_defer_event_cb_t, pa_defer_event_destroy_cb_t> {
    bool enabled = true;
};

namespace vell {

namespace {

// libpulse marks a time given on the monotonic clock (its "rtclock") with
// this bit of the microseconds; unmarked, a time is on the wall clock.
constexpr suseconds_t kMonotonicMark = suseconds_t(1) << 30;

std::uint64_t microsecondsOn(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return std::uint64_t(now.tv_sec) * 1000000U + std::uint64_t(now.tv_nsec) / 1000U;
}

// Turns either kind of time into microseconds on the monotonic clock. A marked 5 s and 250000 µs
// becomes 5250000 once the mark is masked off; the mark lies above 999999, so it can't clash with
// a real microsecond count. A wall-clock time is converted by its distance from now: 300 ms ahead
// gives the monotonic now plus 300000, and one already past gives now, so it is due at once. A
// later change of the wall clock doesn't move the deadline.
std::uint64_t monotonicDeadline(const timeval& tv)
{
    if (tv.tv_usec & kMonotonicMark)
        return std::uint64_t(tv.tv_sec) * 1000000U + std::uint64_t(tv.tv_usec & ~kMonotonicMark);
    const std::int64_t wall = std::int64_t(tv.tv_sec) * 1000000 + std::int64_t(tv.tv_usec);
    const std::int64_t remaining = wall - std::int64_t(microsecondsOn(CLOCK_REALTIME));
    const std::uint64_t now = microsecondsOn(CLOCK_MONOTONIC);
    return remaining <= 0 ? now : now + std::uint64_t(remaining);
}

short toPoll(pa_io_event_flags_t flags)
{
    return short((flags & PA_IO_EVENT_INPUT ? POLLIN : 0) | (flags & PA_IO_EVENT_OUTPUT ? POLLOUT : 0)
        | (flags & PA_IO_EVENT_HANGUP ? POLLHUP : 0) | (flags & PA_IO_EVENT_ERROR ? POLLERR : 0));
}

pa_io_event_flags_t fromPoll(short revents)
{
    return pa_io_event_flags_t((revents & POLLIN ? PA_IO_EVENT_INPUT : 0) | (revents & POLLOUT ? PA_IO_EVENT_OUTPUT : 0)
        | (revents & POLLHUP ? PA_IO_EVENT_HANGUP : 0) | (revents & (POLLERR | POLLNVAL) ? PA_IO_EVENT_ERROR : 0));
}

} // namespace

struct PulseLoop::State {
    pa_mainloop_api api {};
    std::recursive_mutex mutex;
    int wakeFd = -1;
    // Atomic, since isLoopThread() reads it without the mutex. Empty while no loop runs, so wake()
    // then signals.
    std::atomic<std::thread::id> loopThread {};
    // Nothing sets this back to false, so a State serves a single run of the loop.
    bool quit = false;
    // Under the mutex; freed events stay until the loop is past them.
    std::vector<pa_io_event*> ios;
    std::vector<pa_time_event*> times;
    std::vector<pa_defer_event*> defers;
    bool anyDead = false;

    static State& of(pa_mainloop_api* api) { return *static_cast<State*>(api->userdata); }

    // A change made from another thread reaches the loop while it waits;
    // on the loop's own thread the next wait sees it anyway.
    void wake() const
    {
        if (std::this_thread::get_id() != loopThread.load())
            signal();
    }
    void signal() const
    {
        const std::uint64_t one = 1;
        // The eventfd adds up what is written, so several signals before the loop looks are
        // cleared by one read. A write refused because the counter is full can be ignored: a
        // wake-up is pending anyway.
        [[maybe_unused]] const ssize_t written = ::write(wakeFd, &one, sizeof one);
    }

    // A new event on one of the lists, and its end: marked, and freed once
    // the loop is past it.
    template <class Event, class Callback>
    static Event* add(pa_mainloop_api* api, std::vector<Event*> State::*list, Callback callback, void* userdata)
    {
        State& self = of(api);
        Event* event = nullptr;
        if constexpr (std::is_same_v<Event, pa_io_event>) {
            // libpulse frees a connection's event and makes a new one at
            // each read of its socket (twice a packet): one freed earlier is
            // made new again.
            if (!self.ioSpare.empty()) {
                event = self.ioSpare.back();
                self.ioSpare.pop_back();
                *event = pa_io_event {};
            }
        }
        if (!event)
            event = new Event;
        event->api = api;
        event->callback = callback;
        event->userdata = userdata;
        (self.*list).push_back(event);
        // The caller holds the mutex, so the loop can't look at the event before ioNew or timeNew
        // has filled in the rest.
        self.wake();
        return event;
    }
    template <class Event> static void release(Event* event)
    {
        State& self = of(event->api);
        event->dead = true;
        // Io events have no such switch. For a deferred event it matters at the end of
        // runDeferred(), which looks at `enabled` alone and would otherwise ask for another turn
        // at once.
        if constexpr (requires { event->enabled; })
            event->enabled = false;
        self.anyDead = true;
        self.wake();
    }
    template <class Event, class Destroy> static void setDestroy(Event* event, Destroy callback)
    {
        event->destroy = callback;
    }

    static pa_io_event* ioNew(
        pa_mainloop_api* api, int fd, pa_io_event_flags_t events, pa_io_event_cb_t callback, void* userdata)
    {
        pa_io_event* event = add(api, &State::ios, callback, userdata);
        event->fd = fd;
        event->events = events;
        return event;
    }
    static void ioEnable(pa_io_event* event, pa_io_event_flags_t events)
    {
        if (event->events == events)
            return;
        event->events = events;
        of(event->api).wake();
    }

    static pa_time_event* timeNew(pa_mainloop_api* api, const timeval* tv, pa_time_event_cb_t callback, void* userdata)
    {
        pa_time_event* event = add(api, &State::times, callback, userdata);
        timeRestart(event, tv);
        return event;
    }
    static void timeRestart(pa_time_event* event, const timeval* tv)
    {
        event->enabled = tv != nullptr;
        if (tv) {
            event->asked = *tv;
            event->deadline = monotonicDeadline(*tv);
        }
        of(event->api).wake();
    }

    static pa_defer_event* deferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback, void* userdata)
    {
        return add(api, &State::defers, callback, userdata);
    }
    static void deferEnable(pa_defer_event* event, int enabled)
    {
        const bool was = event->enabled;
        event->enabled = enabled != 0;
        if (!was && event->enabled)
            of(event->api).wake();
    }

    static void quitLoop(pa_mainloop_api* api, int)
    {
        State& self = of(api);
        self.quit = true;
        self.wake();
    }

    // Every enabled deferred event, once per turn; none added meanwhile.
    bool runDeferred()
    {
        // The count is taken first and the list read by index, because a callback may add events,
        // which can move the vector's storage. Nothing shrinks the list here, as collect() runs
        // elsewhere in the turn.
        const std::size_t count = defers.size();
        for (std::size_t i = 0; i < count && !quit; ++i) {
            pa_defer_event* event = defers[i];
            if (!event->dead && event->enabled)
                event->callback(&api, event, event->userdata);
        }
        // Looks at the whole list, so an event added or enabled by a callback makes run() poll
        // with a timeout of 0 and is served in the next turn.
        return std::any_of(defers.begin(), defers.end(), [](const pa_defer_event* e) { return e->enabled; });
    }

    // Milliseconds to the next timer, rounded up; -1 without one.
    int msToNextTimer() const
    {
        std::uint64_t next = UINT64_MAX;
        for (const pa_time_event* event : times)
            if (event->enabled)
                next = std::min(next, event->deadline);
        if (next == UINT64_MAX)
            return -1;
        const std::uint64_t now = microsecondsOn(CLOCK_MONOTONIC);
        if (next <= now)
            return 0;
        // 1500 µs to go gives (1500 + 999) / 1000 = 2 ms. Rounding down would end the wait early
        // and spin through turns until the timer is due. The limit of 60000 keeps the value within
        // an int; a timer further off just takes more than one wait.
        return int(std::min<std::uint64_t>((next - now + 999) / 1000, 60000));
    }

    // Each timer that is due fires once, switched off before its callback.
    void runTimers()
    {
        const std::uint64_t now = microsecondsOn(CLOCK_MONOTONIC);
        const std::size_t count = times.size();
        for (std::size_t i = 0; i < count && !quit; ++i) {
            pa_time_event* event = times[i];
            if (event->dead || !event->enabled || event->deadline > now)
                continue;
            // Off first, so that a callback which calls time_restart on its own event leaves it
            // switched on.
            event->enabled = false;
            event->callback(&api, event, &event->asked, event->userdata);
        }
    }

    // Moves the freed events of `events` to `gone`, keeping the order of the rest.
    template <class Event> static void sweep(std::vector<Event*>& events, std::vector<Event*>& gone)
    {
        // With live A, dead B and live C, B goes to `gone`, C is written to slot 1 and the list is
        // cut to two. Writing can't overtake reading, so no unread entry is lost.
        std::size_t kept = 0;
        for (Event* event : events) {
            if (event->dead)
                gone.push_back(event);
            else
                events[kept++] = event;
        }
        events.resize(kept);
    }
    template <class Event> void destroyAll(std::vector<Event*>& gone)
    {
        for (Event* event : gone) {
            if (event->destroy)
                event->destroy(&api, event, event->userdata);
            if constexpr (std::is_same_v<Event, pa_io_event>) {
                if (ioSpare.size() < kSpareIoEvents) {
                    ioSpare.push_back(event);
                    continue;
                }
            }
            delete event;
        }
        gone.clear();
    }
    // Frees what was freed; the destroy callbacks run once the lists are
    // settled, since they may call back into the loop.
    void collect()
    {
        if (!anyDead)
            return;
        // Cleared before the destroy callbacks, so an event they free sets it again and is picked
        // up by the next collection.
        anyDead = false;
        sweep(ios, ioGone);
        sweep(times, timeGone);
        sweep(defers, deferGone);
        destroyAll(ioGone);
        destroyAll(timeGone);
        destroyAll(deferGone);
    }
    // Kept from one collection to the next.
    std::vector<pa_io_event*> ioGone;
    std::vector<pa_time_event*> timeGone;
    std::vector<pa_defer_event*> deferGone;
    // Freed io events, for the next ones; deleted with the loop.
    static constexpr std::size_t kSpareIoEvents = 8;
    std::vector<pa_io_event*> ioSpare;
};

std::unique_ptr<PulseLoop> PulseLoop::create()
{
    auto state = std::make_unique<State>();
    state->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->wakeFd < 0)
        return nullptr;
    pa_mainloop_api& api = state->api;
    // State sits on the heap behind a unique_ptr, so this address stays right when the pointer is
    // moved into the PulseLoop.
    api.userdata = state.get();
    api.io_new = &State::ioNew;
    api.io_enable = &State::ioEnable;
    api.io_free = &State::release<pa_io_event>;
    api.io_set_destroy = &State::setDestroy<pa_io_event, pa_io_event_destroy_cb_t>;
    api.time_new = &State::timeNew;
    api.time_restart = &State::timeRestart;
    api.time_free = &State::release<pa_time_event>;
    api.time_set_destroy = &State::setDestroy<pa_time_event, pa_time_event_destroy_cb_t>;
    api.defer_new = &State::deferNew;
    api.defer_enable = &State::deferEnable;
    api.defer_free = &State::release<pa_defer_event>;
    api.defer_set_destroy = &State::setDestroy<pa_defer_event, pa_defer_event_destroy_cb_t>;
    api.quit = &State::quitLoop;
    return std::unique_ptr<PulseLoop>(new PulseLoop(std::move(state)));
}

PulseLoop::PulseLoop(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

PulseLoop::~PulseLoop()
{
    // Once the thread is joined the loop no longer walks the lists, so leftover events can be
    // marked dead and collected here, with their destroy callbacks run. Some io events land in
    // ioSpare on the way and are deleted last.
    stop();
    State& state = *m_state;
    for (pa_io_event* event : state.ios)
        event->dead = true;
    for (pa_time_event* event : state.times)
        event->dead = true;
    for (pa_defer_event* event : state.defers)
        event->dead = true;
    state.anyDead = true;
    state.collect();
    for (pa_io_event* event : state.ioSpare)
        delete event;
    state.ioSpare.clear();
    ::close(state.wakeFd);
}

pa_mainloop_api* PulseLoop::api()
{
    return &m_state->api;
}

bool PulseLoop::start()
{
    if (m_thread.joinable())
        return true;
    try {
        m_thread = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Call this from another thread without holding the lock: the loop must take the mutex to see
// `quit`, and join() waits for the loop to end. signal() wakes it out of a poll that may have no
// timeout.
void PulseLoop::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
    }
    m_state->signal();
    m_thread.join();
}

void PulseLoop::lock()
{
    m_state->mutex.lock();
}

void PulseLoop::unlock()
{
    m_state->mutex.unlock();
}

bool PulseLoop::isLoopThread() const
{
    return std::this_thread::get_id() == m_state->loopThread.load();
}

void PulseLoop::run()
{
    State& state = *m_state;
    pthread_setname_np(pthread_self(), "vell-pulse");
    std::unique_lock lock(state.mutex);
    state.loopThread.store(std::this_thread::get_id());
    std::vector<pollfd> fds;
    std::vector<pa_io_event*> polled;
    while (!state.quit) {
        const bool deferred = state.runDeferred();
        state.collect();
        if (state.quit)
            break;
        fds.clear();
        polled.clear();
        // Slot 0 is the wake-up descriptor, so polled[i] belongs to fds[i + 1] below.
        fds.push_back(pollfd { state.wakeFd, POLLIN, 0 });
        for (pa_io_event* event : state.ios) {
            if (event->dead || event->events == PA_IO_EVENT_NULL)
                continue;
            fds.push_back(pollfd { event->fd, toPoll(event->events), 0 });
            polled.push_back(event);
        }
        const int timeout = deferred ? 0 : state.msToNextTimer();
        // The loop gives up the mutex for the wait alone; that is when other threads get in to
        // issue requests and change events. Meanwhile poll() works on `fds`, which those changes
        // don't touch.
        lock.unlock();
        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        lock.lock();
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            // Reading resets the counter to 0; left unread, it would make each later poll() return
            // at once.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t drained = ::read(state.wakeFd, &count, sizeof count);
        }
        state.runTimers();
        for (std::size_t i = 0; i < polled.size() && !state.quit && ready > 0; ++i) {
            pa_io_event* event = polled[i];
            const short revents = fds[i + 1].revents;
            // An event may have been freed during the wait, by a timer or by an earlier callback
            // in this pass. Its memory is still there, since collect() runs on this thread and
            // comes after these callbacks.
            if (revents == 0 || event->dead)
                continue;
            event->callback(&state.api, event, event->fd, fromPoll(revents), event->userdata);
        }
        state.collect();
    }
    state.loopThread.store(std::thread::id());
}

} // namespace vell
