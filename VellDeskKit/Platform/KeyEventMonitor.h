#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vell {

// Key codes and modifier bits of the key events the hotkey watcher reads. The
// modifier and special keys keep the numbers the hotkey settings were written
// for; every other key is `kOtherKeyBase` plus the system's own key code.
namespace keycodes {
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t rightCommand = 54; // right Super
inline constexpr std::uint16_t leftCommand = 55; // left Super
inline constexpr std::uint16_t leftShift = 56;
inline constexpr std::uint16_t leftOption = 58; // left Alt
inline constexpr std::uint16_t leftControl = 59;
inline constexpr std::uint16_t rightShift = 60;
inline constexpr std::uint16_t rightOption = 61; // right Alt, or AltGr where the layout makes it one
inline constexpr std::uint16_t rightControl = 62;
inline constexpr std::uint16_t function = 63;
inline constexpr std::uint16_t kOtherKeyBase = 0x1000;
} // namespace keycodes

namespace modifierflags {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
// Set with `command` by the right Super key, which stands for Fn here.
inline constexpr std::uint64_t function = 0x800000;
} // namespace modifierflags

// One key event as the watcher sees it: a modifier key going down or up
// (`flagsChanged`, with the modifiers held after it), or another key going
// down. Auto-repeats and the releases of other keys are not reported.
struct KeyEvent {
    enum class Kind { flagsChanged, keyDown };
    Kind kind = Kind::keyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t modifierFlags = 0;

    bool operator==(const KeyEvent&) const = default;
};

// A system-wide watcher of the keyboard: it sees every key, also those that go
// to other applications and to this one's own windows, and swallows none but
// the Space it was told to claim.
class KeyEventMonitor {
public:
    using Handler = std::function<void(const KeyEvent&)>;
    // Key codes: a chord is held while one key of each group is down.
    using KeyChord = std::vector<std::vector<std::uint16_t>>;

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
};

} // namespace vell
