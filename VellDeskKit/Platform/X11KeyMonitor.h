#pragma once

#include "Platform/KeyEventMonitor.h"

#include <QByteArray>
#include <atomic>
#include <memory>

namespace vell {

class X11Connection;
struct X11KeyState;

// The keyboard of the whole X session, watched through XInput2's raw key
// events on a connection and thread of its own (raw events reach a client
// without a grab, so no key is taken from anybody). The modifiers already
// held when watching starts are read with XQueryKeymap. Events are handed to
// the main thread in order. A claimed Space is taken by a passive grab of
// that connection, made when the chord goes down and dropped when it is let
// go, so Space with the chord never reaches the focused window.
class X11KeyMonitor final : public KeyEventMonitor {
public:
    // `displayName` empty: the DISPLAY variable.
    explicit X11KeyMonitor(QByteArray displayName = {});
    ~X11KeyMonitor() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    void claimSpaceWhileHeld(KeyChord chord) override;

private:
    struct Shared;

    QByteArray m_displayName;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<X11Connection> m_connection;
    std::shared_ptr<X11KeyState> m_state; // the connection thread's
    bool m_running = false;
    KeyChord m_spaceChord;
};

} // namespace vell
