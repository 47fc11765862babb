/*
 * Turns press and release commands into a chord's key events and passes them to the same handler
 * the wrapped keyboard monitor reports to. A press copies the claimed chord, sends its keys going
 * down and arms a timer; the release, or the timer if none comes, sends them going up. Commands do
 * nothing before start, and a press also needs a chord set through claimSpaceWhileHeld.
 */
#include "Platform/BoundCommandKeyMonitor.h"

namespace vell {

BoundCommandKeyMonitor::BoundCommandKeyMonitor(std::unique_ptr<KeyEventMonitor> keyboard, Clock& clock)
    : m_keyboard(std::move(keyboard))
    , m_clock(clock)
{
}

BoundCommandKeyMonitor::~BoundCommandKeyMonitor()
{
    cancelLostReleaseTimer();
}

bool BoundCommandKeyMonitor::start(Handler handler)
{
    m_handler = handler;
    m_running = true;
    if (m_keyboard)
        m_keyboard->start(std::move(handler));
    return true;
}

void BoundCommandKeyMonitor::stop()
{
    cancelLostReleaseTimer();
    m_held = false;
    m_running = false;
    m_handler = nullptr;
    if (m_keyboard)
        m_keyboard->stop();
}

void BoundCommandKeyMonitor::claimSpaceWhileHeld(KeyChord chord)
{
    m_chord = chord;
    if (m_keyboard)
        m_keyboard->claimSpaceWhileHeld(std::move(chord));
}

void BoundCommandKeyMonitor::send(const KeyEvent& event)
{
    // A copy: the handler may stop this monitor.
    if (const Handler handler = m_handler)
        handler(event);
}

void BoundCommandKeyMonitor::handle(Command command)
{
    if (!m_running)
        return;
    if (command == Command::press) {
        if (m_held || m_chord.empty())
            return;
        m_held = true;
        m_pressedChord = m_chord;
        for (const KeyEvent& event : chordPressEvents(m_pressedChord))
            send(event);
        m_lostRelease = m_clock.scheduleAfter(kLongestHold, [this] {
            // The timer has fired, so its id is cleared and releaseChord finds nothing to cancel.
            m_lostRelease = 0;
            if (!m_held)
                return;
            // As another key going down during the hold: the hold ends, the words stay.
            send({ KeyEvent::Kind::keyDown, keycodes::unknown, 0 });
            releaseChord();
        });
        return;
    }
    if (m_held)
        releaseChord();
}

void BoundCommandKeyMonitor::releaseChord()
{
    cancelLostReleaseTimer();
    // Cleared before the events go out, so a release arriving from inside the handler finds
    // nothing held.
    m_held = false;
    for (const KeyEvent& event : chordReleaseEvents(m_pressedChord)) {
        send(event);
        // The handler may have stopped the monitor; the keys left are then not reported.
        if (!m_running)
            return;
    }
}

void BoundCommandKeyMonitor::cancelLostReleaseTimer()
{
    if (m_lostRelease != 0) {
        m_clock.cancel(m_lostRelease);
        m_lostRelease = 0;
    }
}

} // namespace vell
