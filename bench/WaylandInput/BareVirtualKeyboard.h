#pragma once

#include <memory>

namespace vell::bench {

// The fastest paste a wlroots compositor offers a client, as the reference
// of the inserter's: one virtual keyboard made once with the "us" keymap,
// which then sends Ctrl+V and waits until the compositor has read it. The
// text is on the clipboard already (wl-copy). Nothing else is asked of the
// compositor: no focus, no keymap again.
class BareVirtualKeyboard final {
public:
    BareVirtualKeyboard();
    ~BareVirtualKeyboard();
    BareVirtualKeyboard(const BareVirtualKeyboard&) = delete;
    BareVirtualKeyboard& operator=(const BareVirtualKeyboard&) = delete;

    bool isReady() const;
    // Ctrl+V, down and up; false when the compositor did not take it.
    bool pressControlV();

    struct Parts;

private:
    std::unique_ptr<Parts> m_parts;
};

} // namespace vell::bench
