#include "Platform/X11KeyMonitor.h"

#include "Platform/PlatformLog.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Keyboard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <algorithm>
#include <bitset>

namespace vell {

// What the main thread and the connection's thread share: the handler runs
// on the main thread only, and only for events of the current start.
struct X11KeyMonitor::Shared {
    Handler handler;
    std::atomic<std::uint64_t> generation { 0 };
};

// The connection thread's view of the keyboard.
struct X11KeyState {
    X11Keyboard keyboard;
    std::bitset<256> held;
    int xiOpcode = -1;
    int xkbEventBase = -1;
    KeyEventMonitor::KeyChord spaceChord;
    bool spaceGrabbed = false;
    unsigned grabbedKeycode = 0;
    unsigned grabbedModifiers = 0;

    std::uint32_t flags() const
    {
        std::uint32_t result = 0;
        for (unsigned code = 0; code < held.size(); ++code) {
            if (held[code])
                result |= keyboard.key(code).modifierFlag;
        }
        return result;
    }

    bool isInChord(unsigned code) const
    {
        return std::any_of(spaceChord.begin(), spaceChord.end(), [&](const auto& group) {
            return std::find(group.begin(), group.end(), keyboard.key(code).keysym) != group.end();
        });
    }

    bool isChordHeld() const
    {
        if (spaceChord.empty())
            return false;
        for (const auto& group : spaceChord) {
            bool down = false;
            for (unsigned code = 0; code < held.size() && !down; ++code) {
                if (held[code] && std::find(group.begin(), group.end(), keyboard.key(code).keysym) != group.end())
                    down = true;
            }
            if (!down)
                return false;
        }
        return true;
    }
};

namespace {

using KeyState = X11KeyState;

// The X modifier bits that the chord's held keys set (Space is grabbed with
// exactly those), and the bit of Num Lock.
unsigned heldModifierMask(Display* display, const KeyState& state, unsigned& numLock)
{
    numLock = 0;
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return 0;
    const KeyCode numLockCode = XKeysymToKeycode(display, XK_Num_Lock);
    unsigned mask = 0;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0)
                continue;
            if (code == numLockCode)
                numLock |= 1u << modifier;
            if (state.held[code] && state.isInChord(code))
                mask |= 1u << modifier;
        }
    }
    XFreeModifiermap(map);
    return mask;
}

void ungrabSpace(Display* display, KeyState& state)
{
    if (!state.spaceGrabbed)
        return;
    state.spaceGrabbed = false;
    const unsigned numLock = state.grabbedModifiers >> 8;
    const unsigned base = state.grabbedModifiers & 0xff;
    for (unsigned locks : { 0u, unsigned(LockMask), numLock, unsigned(LockMask) | numLock })
        XUngrabKey(display, int(state.grabbedKeycode), base | locks, DefaultRootWindow(display));
    XFlush(display);
}

// Takes Space from the focused window while the chord is held: a passive grab
// on the root window, for the chord's modifiers with and without the locks.
// Another client's grab of the same combination fails that one alone (the
// error is logged, the Space then goes where it always went).
void updateSpaceGrab(Display* display, KeyState& state)
{
    const bool wanted = state.isChordHeld();
    if (wanted == state.spaceGrabbed)
        return;
    if (!wanted) {
        ungrabSpace(display, state);
        return;
    }
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    if (space == 0)
        return;
    unsigned numLock = 0;
    const unsigned base = heldModifierMask(display, state, numLock);
    for (unsigned locks : { 0u, unsigned(LockMask), numLock, unsigned(LockMask) | numLock })
        XGrabKey(display, space, base | locks, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
    // A round trip, not a flush: the server holds the grab before the chord's
    // event is handed on, so a Space pressed right after it cannot slip past.
    XSync(display, False);
    state.spaceGrabbed = true;
    state.grabbedKeycode = space;
    state.grabbedModifiers = base | (numLock << 8);
}

// Clears every key other than a modifier that the server says is up: a
// release that never reached this connection must not leave its key down.
// Keys are only cleared, never set, and modifiers are left to their own
// events: a press still queued here would otherwise be taken for a repeat.
void forgetReleasedKeys(Display* display, KeyState& state)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (unsigned code = 0; code < 256; ++code) {
        if (state.held[code] && !(keys[code / 8] & (1 << (code % 8))) && !state.keyboard.key(code).isModifier)
            state.held[code] = false;
    }
}

// Reads the keyboard afresh after its map changed (a layout switch, another
// keyboard taking over the core one): the watched keys may sit on other
// keycodes now, Space and the chord's modifiers too.
void reloadKeyboard(Display* display, KeyState& state)
{
    const X11Keyboard before = state.keyboard;
    state.keyboard.load(display);
    // Another keyboard of the same map taking over (each XTest paste does)
    // changes nothing.
    if (state.keyboard == before)
        return;
    ungrabSpace(display, state);
    updateSpaceGrab(display, state);
    qCInfo(loggers::x11, "Key monitor: the keyboard map changed, watched keys read again");
}

// The server's notices of a new keyboard map: XKB's (a client that uses XKB,
// as Xlib does, gets no core MappingNotify for a new keyboard) and XInput2's
// device changes.
void selectMapChanges(Display* display, KeyState& state)
{
    int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (XkbQueryExtension(display, &opcode, &event, &error, &major, &minor)) {
        state.xkbEventBase = event;
        const unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(display, XkbUseCoreKbd, mask, mask);
    }
}

bool selectRawKeys(Display* display, int& opcode)
{
    int event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2, minor = 0;
    if (XIQueryVersion(display, &major, &minor) != 0 || major < 2)
        return false;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_DeviceChanged);
    XIEventMask mask { XIAllMasterDevices, static_cast<int>(sizeof bits), bits };
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask devices { XIAllDevices, static_cast<int>(sizeof hierarchy), hierarchy };
    XIEventMask masks[] = { mask, devices };
    XISelectEvents(display, DefaultRootWindow(display), masks, 2);
    XSync(display, False);
    return true;
}

} // namespace

X11KeyMonitor::X11KeyMonitor(QByteArray displayName)
    : m_displayName(std::move(displayName))
    , m_shared(std::make_shared<Shared>())
{
}

X11KeyMonitor::~X11KeyMonitor()
{
    stop();
}

bool X11KeyMonitor::start(Handler handler)
{
    m_shared->handler = std::move(handler);
    if (m_running)
        return true;
    auto state = std::make_shared<KeyState>();
    bool selected = false;
    const std::uint64_t generation = ++m_shared->generation;
    std::weak_ptr<Shared> weak = m_shared;
    // The connection's from its first event on: an event its thread takes
    // before a handler was set would be lost.
    auto onEvent = [state, weak, generation](Display* display, XEvent& event) {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            reloadKeyboard(display, *state);
            return;
        }
        if (state->xkbEventBase >= 0 && event.type == state->xkbEventBase) {
            auto& xkb = reinterpret_cast<XkbEvent&>(event);
            if (xkb.any.xkb_type == XkbMapNotify)
                XkbRefreshKeyboardMapping(&xkb.map);
            if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify)
                reloadKeyboard(display, *state);
            return;
        }
        // The release of the grabbed Space: the server ends the grab with it
        // and hands it to the grab alone, as a core event, with no raw event.
        // Unseen, the key would stay down here and every later press of it
        // would pass for an auto-repeat.
        if (event.type == KeyRelease) {
            const unsigned code = event.xkey.keycode & 0xff;
            if (!state->keyboard.key(code).isModifier)
                state->held[code] = false;
            return;
        }
        if (event.type != GenericEvent || event.xcookie.extension != state->xiOpcode)
            return;
        if (event.xcookie.evtype == XI_DeviceChanged || event.xcookie.evtype == XI_HierarchyChanged) {
            reloadKeyboard(display, *state);
            return;
        }
        if (!XGetEventData(display, &event.xcookie))
            return;
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        const bool press = event.xcookie.evtype == XI_RawKeyPress;
        const unsigned code = static_cast<unsigned>(raw->detail) & 0xff;
        XFreeEventData(display, &event.xcookie);
        // A press of a key already down is an auto-repeat; a release of a key
        // never seen down changes nothing.
        if (state->held[code] == press)
            return;
        state->held[code] = press;
        const X11Keyboard::Key& key = state->keyboard.key(code);
        // Before anything is handed on: the grab is in place the moment the
        // chord is down.
        if (key.isModifier) {
            forgetReleasedKeys(display, *state);
            updateSpaceGrab(display, *state);
        }
        if (!key.isModifier && !press)
            return;
        KeyEvent out;
        out.kind = key.isModifier ? KeyEvent::Kind::flagsChanged : KeyEvent::Kind::keyDown;
        out.keysym = key.keysym;
        out.modifiers = state->flags();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak, generation, out] {
                auto shared = weak.lock();
                if (shared && shared->generation == generation && shared->handler)
                    shared->handler(out);
            },
            Qt::QueuedConnection);
    };
    auto connection = std::make_unique<X11Connection>(
        "vell-x11-keys", m_displayName,
        [&](Display* display) {
            selected = selectRawKeys(display, state->xiOpcode);
            if (!selected)
                return;
            selectMapChanges(display, *state);
            state->keyboard.load(display);
            char keys[32] = {};
            XQueryKeymap(display, keys);
            for (unsigned code = 0; code < 256; ++code) {
                if (keys[code / 8] & (1 << (code % 8)))
                    state->held[code] = true;
            }
            state->spaceChord = m_spaceChord;
            updateSpaceGrab(display, *state);
        },
        std::move(onEvent));
    if (!connection->isOpen() || !selected) {
        qCWarning(loggers::x11, "Key monitor: the X display has no XInput2 raw key events");
        return false;
    }
    m_connection = std::move(connection);
    m_state = state;
    m_running = true;
    return true;
}

void X11KeyMonitor::claimSpaceWhileHeld(KeyChord chord)
{
    m_spaceChord = chord;
    if (!m_connection)
        return;
    // The state belongs to the connection's thread.
    m_connection->post([state = m_state, chord = std::move(chord)](Display* display) {
        if (display)
            ungrabSpace(display, *state);
        state->spaceChord = chord;
        if (display)
            updateSpaceGrab(display, *state);
    });
}

void X11KeyMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_shared->generation;
    // Closing the connection ends its grabs.
    m_connection.reset();
    m_state.reset();
}

} // namespace vell
