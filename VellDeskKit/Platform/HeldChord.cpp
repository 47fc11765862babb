#include "Platform/HeldChord.h"

namespace vell {

std::uint64_t HeldChord::flagsOf(std::uint16_t keyCode)
{
    switch (keyCode) {
    case keycodes::rightCommand:
        // The right Super key stands for Fn as well.
        return modifierflags::command | modifierflags::function;
    case keycodes::leftCommand:
        return modifierflags::command;
    case keycodes::leftShift:
    case keycodes::rightShift:
        return modifierflags::shift;
    case keycodes::leftOption:
    case keycodes::rightOption:
        return modifierflags::option;
    case keycodes::leftControl:
    case keycodes::rightControl:
        return modifierflags::control;
    case keycodes::function:
        return modifierflags::function;
    default:
        return 0;
    }
}

std::vector<KeyEvent> HeldChord::press()
{
    std::vector<KeyEvent> events;
    if (m_held || m_chord.empty())
        return events;
    m_held = true;
    m_pressed = m_chord;
    std::uint64_t flags = 0;
    for (const auto& group : m_pressed) {
        if (group.empty())
            continue;
        flags |= flagsOf(group.front());
        events.push_back({ KeyEvent::Kind::flagsChanged, group.front(), flags });
    }
    return events;
}

std::vector<KeyEvent> HeldChord::release(bool interrupted)
{
    std::vector<KeyEvent> events;
    if (!m_held)
        return events;
    m_held = false;
    // Another key during the hold, as the watcher reads an interruption.
    if (interrupted)
        events.push_back({ KeyEvent::Kind::keyDown, keycodes::kOtherKeyBase, 0 });
    std::uint64_t flags = 0;
    for (const auto& group : m_pressed) {
        if (!group.empty())
            flags |= flagsOf(group.front());
    }
    for (auto group = m_pressed.rbegin(); group != m_pressed.rend(); ++group) {
        if (group->empty())
            continue;
        flags &= ~flagsOf(group->front());
        events.push_back({ KeyEvent::Kind::flagsChanged, group->front(), flags });
    }
    return events;
}

} // namespace vell
