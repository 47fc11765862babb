#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vell {

// The keys and modifiers of the key events the hotkey watcher reads: a key
// is its X keysym (that of the key's first level), the modifiers held are
// X modifier masks, Alt as Mod1 and Super as Mod4 as X servers map them.
// The keys the hotkeys and the watcher name:
namespace keycodes {
inline constexpr std::uint32_t space = 0x0020; // XK_space
inline constexpr std::uint32_t escape = 0xff1b; // XK_Escape
inline constexpr std::uint32_t leftShift = 0xffe1; // XK_Shift_L
inline constexpr std::uint32_t rightShift = 0xffe2; // XK_Shift_R
inline constexpr std::uint32_t leftControl = 0xffe3; // XK_Control_L
inline constexpr std::uint32_t rightControl = 0xffe4; // XK_Control_R
inline constexpr std::uint32_t leftOption = 0xffe9; // XK_Alt_L
inline constexpr std::uint32_t rightOption = 0xffea; // XK_Alt_R, or AltGr where the layout makes it one
inline constexpr std::uint32_t leftCommand = 0xffeb; // XK_Super_L
inline constexpr std::uint32_t rightCommand = 0xffec; // XK_Super_R
// XF86XK_Fn; keyboards here report no Fn key, which the right Super stands for.
inline constexpr std::uint32_t function = 0x100811d0;
// XK_VoidSymbol: a key without a symbol, or one a watcher cannot name.
inline constexpr std::uint32_t unknown = 0xffffff;
} // namespace keycodes

namespace modifierflags {
inline constexpr std::uint32_t shift = 1u << 0; // ShiftMask
inline constexpr std::uint32_t control = 1u << 2; // ControlMask
inline constexpr std::uint32_t option = 1u << 3; // Mod1Mask (Alt)
inline constexpr std::uint32_t command = 1u << 6; // Mod4Mask (Super)
// No X mask: set with `command` by the right Super key, which stands for Fn
// here.
inline constexpr std::uint32_t function = 1u << 16;

// The modifiers a modifier key sets while it is down (none for another key).
constexpr std::uint32_t ofKey(std::uint32_t keysym)
{
    switch (keysym) {
    case keycodes::rightCommand:
        // The right Super key stands for Fn as well.
        return command | function;
    case keycodes::leftCommand:
        return command;
    case keycodes::leftShift:
    case keycodes::rightShift:
        return shift;
    case keycodes::leftOption:
    case keycodes::rightOption:
        return option;
    case keycodes::leftControl:
    case keycodes::rightControl:
        return control;
    case keycodes::function:
        return function;
    default:
        return 0;
    }
}
} // namespace modifierflags

// One key event as the watcher sees it: a modifier key going down or up
// (`flagsChanged`, with the modifiers held after it), or another key going
// down. Auto-repeats and the releases of other keys are not reported.
struct KeyEvent {
    enum class Kind { flagsChanged, keyDown };
    Kind kind = Kind::keyDown;
    std::uint32_t keysym = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const KeyEvent&) const = default;
};

// A system-wide watcher of the keyboard: it sees every key, also those that go
// to other applications and to this one's own windows, and swallows none but
// the Space it was told to claim.
class KeyEventMonitor {
public:
    using Handler = std::function<void(const KeyEvent&)>;
    // Keysyms: a chord is held while one key of each group is down.
    using KeyChord = std::vector<std::vector<std::uint32_t>>;

    virtual ~KeyEventMonitor() = default;

    // Starts watching; `handler` runs on the main thread for every event, in
    // the order the keys were pressed. False when the keyboard cannot be
    // watched (no display, or it lacks the input extension). Starting a
    // running monitor replaces its handler.
    virtual bool start(Handler handler) = 0;
    // Stops watching; events still in flight are dropped.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // While `chord` is held, Space goes to no application: it is still
    // reported, and its press is taken from the window that has the focus.
    // An empty chord claims nothing. Kept across stop and start; a monitor
    // that cannot take keys from others ignores it.
    virtual void claimSpaceWhileHeld(KeyChord chord) { (void)chord; }

    // The events of a chord held by a command rather than seen on the
    // keyboard: the first key of each group going down in order, or going
    // up again in the reverse order, each with the modifiers held after it.
    static std::vector<KeyEvent> chordPressEvents(const KeyChord& chord)
    {
        std::vector<KeyEvent> events;
        std::uint32_t flags = 0;
        for (const auto& group : chord) {
            if (group.empty())
                continue;
            flags |= modifierflags::ofKey(group.front());
            events.push_back({ KeyEvent::Kind::flagsChanged, group.front(), flags });
        }
        return events;
    }
    static std::vector<KeyEvent> chordReleaseEvents(const KeyChord& chord)
    {
        std::vector<KeyEvent> events = chordPressEvents(chord);
        std::uint32_t flags = events.empty() ? 0 : events.back().modifiers;
        for (auto event = events.rbegin(); event != events.rend(); ++event) {
            flags &= ~modifierflags::ofKey(event->keysym);
            event->modifiers = flags;
        }
        return { events.rbegin(), events.rend() };
    }
};

} // namespace vell
