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
    m_chord.drop();
    m_running = false;
    m_handler = nullptr;
    if (m_keyboard)
        m_keyboard->stop();
}

void BoundCommandKeyMonitor::claimSpaceWhileHeld(KeyChord chord)
{
    m_chord.setChord(chord);
    if (m_keyboard)
        m_keyboard->claimSpaceWhileHeld(std::move(chord));
}

void BoundCommandKeyMonitor::send(const std::vector<KeyEvent>& events)
{
    for (const KeyEvent& event : events) {
        // A copy: the handler may stop this monitor.
        const Handler handler = m_handler;
        if (!m_running || !handler)
            return;
        handler(event);
    }
}

void BoundCommandKeyMonitor::handle(Command command)
{
    if (!m_running)
        return;
    if (command == Command::release) {
        cancelLostReleaseTimer();
        send(m_chord.release(false));
        return;
    }
    const std::vector<KeyEvent> pressed = m_chord.press();
    if (pressed.empty())
        return;
    m_lostRelease = m_clock.scheduleAfter(kLongestHold, [this] {
        m_lostRelease = 0;
        // As another key going down during the hold: the hold ends, the words stay.
        send(m_chord.release(true));
    });
    send(pressed);
}

void BoundCommandKeyMonitor::cancelLostReleaseTimer()
{
    if (m_lostRelease != 0) {
        m_clock.cancel(m_lostRelease);
        m_lostRelease = 0;
    }
}

} // namespace vell
