/*
 * Connects to the Wayland display as a client of its own and types Ctrl+V through the
 * virtual-keyboard protocol. The constructor does the slow work once: it binds the seat and the
 * keyboard manager, creates the keyboard and uploads a compiled keymap. Parts carries the
 * connection and the readiness flag from there to pressControlV, which sends nothing unless that
 * setup went through to its end. Each stage ends in a roundtrip, so the compositor has handled the
 * requests before the code goes on.
 */
#include "WaylandInput/BareVirtualKeyboard.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace vell::bench {

namespace {

// Evdev codes of the "us" map.
constexpr std::uint32_t kLeftControl = 29;
constexpr std::uint32_t kV = 47;

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t);
void onGlobalRemoved(void*, wl_registry*, std::uint32_t)
{
}
const wl_registry_listener registryListener { onGlobal, onGlobalRemoved };

std::uint32_t milliseconds()
{
    using namespace std::chrono;
    // Only differences between stamps matter: the 32-bit value wraps about every 49.7 days.
    return static_cast<std::uint32_t>(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

struct BareVirtualKeyboard::Parts {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::uint32_t controlMask = 0;
    bool ready = false;
};

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    auto& parts = *static_cast<BareVirtualKeyboard::Parts*>(data);
    // The first seat announced is kept; later ones are ignored.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !parts.seat)
        parts.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        parts.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

} // namespace

// A failed step leaves ready false instead of throwing, so callers ask isReady() first.
BareVirtualKeyboard::BareVirtualKeyboard()
    : m_parts(std::make_unique<Parts>())
{
    Parts& p = *m_parts;
    p.display = wl_display_connect(nullptr);
    if (!p.display)
        return;
    p.registry = wl_display_get_registry(p.display);
    wl_registry_add_listener(p.registry, &registryListener, &p);
    // The globals are announced during this roundtrip; before it, seat and manager are still null.
    wl_display_roundtrip(p.display);
    if (!p.seat || !p.manager)
        return;
    p.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(p.manager, p.seat);
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text) {
        // The index becomes a bit: Control is modifier 2 in the usual order, which gives 1 << 2 =
        // 4.
        p.controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        // The terminating NUL counts as part of the keymap's size.
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("bare-keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::write(fd, text, size) == static_cast<ssize_t>(size)) {
            zwp_virtual_keyboard_v1_keymap(p.keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, static_cast<std::uint32_t>(size));
            p.ready = wl_display_roundtrip(p.display) >= 0;
        }
        // libwayland duplicates a descriptor when it queues the request, so ours can be closed.
        if (fd >= 0)
            ::close(fd);
        std::free(text);
    }
    if (keymap)
        xkb_keymap_unref(keymap);
    if (context)
        xkb_context_unref(context);
}

BareVirtualKeyboard::~BareVirtualKeyboard()
{
    Parts& p = *m_parts;
    if (!p.display)
        return;
    if (p.keyboard)
        zwp_virtual_keyboard_v1_destroy(p.keyboard);
    // Frees the client's proxy only; no request is sent.
    if (p.manager)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(p.manager));
    if (p.seat)
        wl_seat_destroy(p.seat);
    if (p.registry)
        wl_registry_destroy(p.registry);
    // Gets the destroy requests to the compositor before the connection closes.
    wl_display_roundtrip(p.display);
    wl_display_disconnect(p.display);
}

bool BareVirtualKeyboard::isReady() const
{
    return m_parts->ready;
}

bool BareVirtualKeyboard::pressControlV()
{
    Parts& p = *m_parts;
    if (!p.ready)
        return false;
    const std::uint32_t time = milliseconds();
    zwp_virtual_keyboard_v1_key(p.keyboard, time, kLeftControl, 1);
    // Key requests carry no modifier state, so Control is announced before V goes down and cleared
    // after the release.
    zwp_virtual_keyboard_v1_modifiers(p.keyboard, p.controlMask, 0, 0, 0);
    zwp_virtual_keyboard_v1_key(p.keyboard, time, kV, 1);
    zwp_virtual_keyboard_v1_key(p.keyboard, time + 1, kV, 0);
    zwp_virtual_keyboard_v1_key(p.keyboard, time + 1, kLeftControl, 0);
    zwp_virtual_keyboard_v1_modifiers(p.keyboard, 0, 0, 0, 0);
    // True means the compositor handled the keys, not that the text has landed.
    return wl_display_roundtrip(p.display) >= 0;
}

} // namespace vell::bench
