/*
 * Fills a table with one entry per keycode from the server's keyboard mapping. load() fetches the
 * whole mapping in one request, takes the first keysym of each keycode and passes it through
 * keyFor(), which settles the modifier role. Looking up a key afterwards is a plain array read
 * that doesn't ask the server.
 */
#include "Platform/X11Keyboard.h"

#include "Platform/KeyEventMonitor.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vell {

namespace {

X11Keyboard::Key keyFor(KeySym sym)
{
    using namespace keycodes;
    using namespace modifierflags;
    switch (sym) {
    case XK_Shift_L:
        return { leftShift, shift, true };
    case XK_Shift_R:
        return { rightShift, shift, true };
    case XK_Control_L:
        return { leftControl, control, true };
    case XK_Control_R:
        return { rightControl, control, true };
    case XK_Alt_L:
    case XK_Meta_L:
        return { leftOption, option, true };
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: // AltGr in the layouts that have one
        return { rightOption, option, true };
    case XK_Super_L:
    case XK_Hyper_L:
        return { leftCommand, command, true };
    case XK_Super_R:
    case XK_Hyper_R:
        // Right Super also stands for the Fn key, which this keyboard lacks.
        return { rightCommand, command | modifierflags::function, true };
    case XK_Escape:
        return { escape, 0, false };
    case XK_space:
        return { space, 0, false };
    default:
        // An ordinary key is known by its X keysym number, with no modifier flag.
        return { sym == NoSymbol ? unknown : static_cast<std::uint32_t>(sym), 0, false };
    }
}

} // namespace

void X11Keyboard::load(_XDisplay* display)
{
    int minCode = 8, maxCode = 255;
    XDisplayKeycodes(display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    // Every slot is rewritten, even outside the server's range or after a failed request, so
    // nothing of the previous layout survives a reload.
    for (unsigned code = 0; code < m_keys.size(); ++code) {
        KeySym sym = NoSymbol;
        // Each keycode has a row of perCode keysyms: with minCode 8 and perCode 7, keycode 38 is
        // read at (38 - 8) * 7 = 210.
        if (syms && perCode > 0 && static_cast<int>(code) >= minCode && static_cast<int>(code) <= maxCode)
            sym = syms[(static_cast<int>(code) - minCode) * perCode];
        m_keys[code] = keyFor(sym);
    }
    if (syms)
        XFree(syms);
}

} // namespace vell
