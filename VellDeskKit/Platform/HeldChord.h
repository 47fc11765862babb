#pragma once

#include "Platform/KeyEventMonitor.h"

#include <vector>

namespace vell {

// A hotkey chord held by something other than the keyboard (a portal's
// shortcut, the commands bound in a compositor), told to the hotkey watcher
// as the chord's own keys would be: the first key of each group going down
// in order, then going up in reverse. The release lets go of the keys that
// were pressed, whatever chord has been set since.
class HeldChord final {
public:
    // The chord a press holds from now on (the one the watcher claims Space for).
    void setChord(KeyEventMonitor::KeyChord chord) { m_chord = std::move(chord); }
    bool isHeld() const { return m_held; }

    // The events of the chord going down; none when it is held already or
    // no chord is set.
    std::vector<KeyEvent> press();
    // The events of the held chord going up, after another key going down
    // where the hold was `interrupted` (the watcher then keeps the words
    // said); none when nothing is held.
    std::vector<KeyEvent> release(bool interrupted);
    // Forgets a hold without telling anyone (the monitor stopped).
    void drop() { m_held = false; }

private:
    KeyEventMonitor::KeyChord m_chord;
    KeyEventMonitor::KeyChord m_pressed;
    bool m_held = false;
};

} // namespace vell
