#pragma once

#include <array>
#include <cstdint>

struct _XDisplay;

namespace vell {

// How the X keyboard's keys map onto the watcher's key codes and modifier
// bits, read from the server's keyboard mapping (the first keysym of each key).
class X11Keyboard final {
public:
    struct Key {
        std::uint16_t code = 0;
        std::uint64_t modifierFlag = 0; // 0 for a key that is no modifier
        bool isModifier = false;

        bool operator==(const Key&) const = default;
    };

    // Reads the mapping; again after the layout changed.
    void load(_XDisplay* display);
    const Key& key(unsigned keycode) const { return m_keys[keycode & 0xff]; }

    bool operator==(const X11Keyboard&) const = default;

private:
    std::array<Key, 256> m_keys {};
};

} // namespace vell
