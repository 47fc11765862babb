#pragma once

#include <array>
#include <cstdint>

struct _XDisplay;

namespace vell {

// How the X keyboard's keys map onto the watcher's keysyms and modifier
// masks, read from the server's keyboard mapping (the first keysym of each
// key; the modifier keys by their role, so Meta and Hyper count as Alt and
// Super, and AltGr as the right Alt).
class X11Keyboard final {
public:
    struct Key {
        std::uint32_t keysym = 0;
        std::uint32_t modifierFlag = 0; // 0 for a key that is no modifier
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
