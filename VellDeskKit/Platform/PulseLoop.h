#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

struct pa_mainloop_api;

namespace vell {

// The thread that runs one sound-server connection's events: libpulse's
// main-loop interface over poll(2), with the lock that libpulse's own
// threaded loop gives (held while a callback runs, let go while it waits).
//
// libpulse's loop wakes itself through a pipe each time an event's flags
// change, even on its own thread while it dispatches: with every packet of
// a record stream read in two steps, each switching the connection's flags
// off and on, that is four writes and two reads of the pipe per packet.
// Here a change made on the loop's own thread only marks the wait's file
// list for rebuilding; another thread (holding the lock) wakes the wait.
class PulseLoop final {
public:
    // None when the wake-up channel cannot be made.
    static std::unique_ptr<PulseLoop> create();
    // Stops the thread first.
    ~PulseLoop();
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    pa_mainloop_api* api();
    // False when the thread cannot be started.
    bool start();
    // Ends the thread and waits for it; not on the loop's own thread.
    void stop();
    // Recursive; callbacks run with it held.
    void lock();
    void unlock();
    bool isLoopThread() const;

private:
    struct State;
    explicit PulseLoop(std::unique_ptr<State> state);
    void run();

    std::unique_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace vell
