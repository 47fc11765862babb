#pragma once

#include <memory>

namespace vell {

class X11DesktopSession;

// Connects the paste's X session (the dictation's own connection to the
// display and its questions about the input extensions) on a worker from the
// moment it is made: beside the toolkit's start, where the main thread waits
// for the display anyway, instead of on the main thread while it builds the
// shell. The session's connection and thread are its own, so where it is made
// does not matter to it. One at a time, made and taken on the main thread.
class X11SessionOpening final {
public:
    X11SessionOpening();
    // Waits for the worker; a session not taken closes with it.
    ~X11SessionOpening();
    X11SessionOpening(const X11SessionOpening&) = delete;
    X11SessionOpening& operator=(const X11SessionOpening&) = delete;

    // The session, once connected; nothing when no opening is running (the
    // caller makes its own). Call it once the toolkit has started.
    static std::unique_ptr<X11DesktopSession> take();
};

} // namespace vell
