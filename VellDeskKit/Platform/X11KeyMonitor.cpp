#include "Platform/X11KeyMonitor.h"

#include "Platform/PlatformLog.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Keyboard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <bitset>

namespace vell {

// What the main thread and the connection's thread share: the handler runs
// on the main thread only, and only for events of the current start.
struct X11KeyMonitor::Shared {
    Handler handler;
    std::atomic<std::uint64_t> generation { 0 };
};

namespace {

// The connection thread's view of the keyboard.
struct KeyState {
    X11Keyboard keyboard;
    std::bitset<256> held;
    int xiOpcode = -1;

    std::uint64_t flags() const
    {
        std::uint64_t result = 0;
        for (unsigned code = 0; code < held.size(); ++code) {
            if (held[code])
                result |= keyboard.key(code).modifierFlag;
        }
        return result;
    }
};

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
    XIEventMask mask { XIAllMasterDevices, static_cast<int>(sizeof bits), bits };
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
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
            state->keyboard.load(display);
            return;
        }
        if (event.type != GenericEvent || event.xcookie.extension != state->xiOpcode)
            return;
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
        if (!key.isModifier && !press)
            return;
        KeyEvent out;
        out.kind = key.isModifier ? KeyEvent::Kind::flagsChanged : KeyEvent::Kind::keyDown;
        out.keyCode = key.code;
        out.modifierFlags = state->flags();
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
            state->keyboard.load(display);
            char keys[32] = {};
            XQueryKeymap(display, keys);
            for (unsigned code = 0; code < 256; ++code) {
                if (keys[code / 8] & (1 << (code % 8)))
                    state->held[code] = true;
            }
        },
        std::move(onEvent));
    if (!connection->isOpen() || !selected) {
        qCWarning(loggers::x11, "Key monitor: the X display has no XInput2 raw key events");
        return false;
    }
    m_connection = std::move(connection);
    m_running = true;
    return true;
}

void X11KeyMonitor::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_shared->generation;
    m_connection.reset();
}

} // namespace vell
