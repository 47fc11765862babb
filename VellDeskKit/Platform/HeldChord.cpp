/*
 * Tracks one hold of a chord between press and release and returns the key events of each step for
 * the caller to deliver.
 */
#include "Platform/HeldChord.h"

namespace vell {

std::vector<KeyEvent> HeldChord::press()
{
    if (m_held || m_chord.empty())
        return {};
    m_held = true;
    m_pressed = m_chord;
    return KeyEventMonitor::chordPressEvents(m_pressed);
}

std::vector<KeyEvent> HeldChord::release(bool interrupted)
{
    std::vector<KeyEvent> events;
    if (!m_held)
        return events;
    m_held = false;
    // Another key during the hold, as the watcher reads an interruption.
    if (interrupted)
        events.push_back({ KeyEvent::Kind::keyDown, keycodes::unknown, 0 });
    // With left Control and left Alt held (modifiers 12), Alt goes up first leaving 4, then
    // Control leaving 0.
    const std::vector<KeyEvent> released = KeyEventMonitor::chordReleaseEvents(m_pressed);
    events.insert(events.end(), released.begin(), released.end());
    return events;
}

} // namespace vell
