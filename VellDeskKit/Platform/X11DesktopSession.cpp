/*
 * Puts text into the X11 window that has the focus by owning the CLIPBOARD selection and faking
 * the paste keys with XTest. Each public operation packs its work into a job, which onConnection()
 * runs on the connection's thread and whose result goes back to the awaiting coroutine. State
 * belongs to that thread once the connection is made, so it needs no lock. A paste calls
 * setClipboardText() first, then postPasteKeystroke(), and awaitClipboardRequest() can then tell
 * whether the text was asked for. Requests are normally served through handleEvent(); jobs that
 * wait serve them themselves, because the thread's loop stands still meanwhile.
 */
#include "Platform/X11DesktopSession.h"

#include "Platform/PlatformLog.h"
#include "Platform/WorkerCall.h"
#include "Platform/X11Connection.h"
#include "Platform/X11Keyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <cstring>
#include <iterator>
#include <poll.h>
#include <vector>

namespace vell {

// Lives on the connection's thread once the connection is made.
struct X11DesktopSession::State {
    // The unmapped window that owns our selections. It stays 0 without a display, and
    // setClipboardText() then refuses.
    Window owner = 0;
    Atom clipboard = 0, primary = XA_PRIMARY, targets = 0, utf8 = 0, textPlain = 0, plainText = 0, text = 0,
         timestampProperty = 0;
    Atom activeWindow = 0, wmPid = 0, gtkApplicationId = 0, kdeDesktopFile = 0, supportingWmCheck = 0, supported = 0;
    X11Keyboard keyboard;
    // UTF-8, shared by both selections: it may be cleared only when neither of them is ours any
    // more.
    QByteArray clipboardText;
    bool ownsClipboard = false;
    // Server time at which CLIPBOARD was taken. Requests stamped earlier were meant for the
    // previous owner and are refused.
    Time ownedSince = CurrentTime;
    // Requests served for the CLIPBOARD taken last (its TARGETS or its text).
    int clipboardRequests = 0;
    // PRIMARY too, with the same text, while pasting into the xterm family.
    bool ownsPrimary = false;
    Time primarySince = CurrentTime;
    // The longest text setClipboardText() accepts, because a reply is written with a single
    // XChangeProperty.
    std::size_t maxPropertyBytes = 0;
    // Stays -1 without the XKB extension, and handleEvent() then leaves XKB events alone.
    int xkbEventBase = -1;
};

namespace {

// Reads a property of 32-bit items, at most 1024 of them. Xlib hands such items over as longs,
// eight bytes each on 64-bit Linux, hence the element type. A missing property, another type or a
// window that has just gone gives an empty list, so callers need no error path of their own.
std::vector<unsigned long> readLongs(Display* display, Window window, Atom property, Atom type)
{
    std::vector<unsigned long> result;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(
            display, window, property, 0, 1024, False, type, &actualType, &format, &count, &remaining, &data)
            == Success
        && data && format == 32 && actualType == type) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        result.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return result;
}

// Reads at most 1024 four-byte units, that is 4096 bytes, of a property of any type with 8-bit
// items, and takes them as UTF-8. Anything else gives an empty string.
QString readText(Display* display, Window window, Atom property)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    QString result;
    if (XGetWindowProperty(
            display, window, property, 0, 1024, False, AnyPropertyType, &actualType, &format, &count, &remaining, &data)
            == Success
        && data && format == 8)
        result = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    if (data)
        XFree(data);
    return result;
}

Window activeWindowOf(Display* display, const X11DesktopSession::State& state)
{
    // 0 stands both for a missing property and for a window manager that says no window is active.
    const auto values = readLongs(display, DefaultRootWindow(display), state.activeWindow, XA_WINDOW);
    return values.empty() ? 0 : static_cast<Window>(values.front());
}

std::pair<QString, QString> classOf(Display* display, Window window)
{
    // The two names are separate allocations of Xlib's, and either may be null. They are copied
    // into the result before they are freed.
    XClassHint hint {};
    std::pair<QString, QString> result;
    if (XGetClassHint(display, window, &hint)) {
        result = { QString::fromUtf8(hint.res_name ? hint.res_name : ""),
            QString::fromUtf8(hint.res_class ? hint.res_class : "") };
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
    }
    return result;
}

// A window manager that follows EWMH and takes activation requests.
bool hasEwmhActivation(Display* display, const X11DesktopSession::State& state)
{
    const Window root = DefaultRootWindow(display);
    const auto check = readLongs(display, root, state.supportingWmCheck, XA_WINDOW);
    if (check.empty() || check.front() == 0)
        return false;
    // The root's property can outlive the window manager that set it. A running one also sets it
    // on its own check window, pointing to itself: if the root says 0x400001, window 0x400001 must
    // say 0x400001 too. For a window that is gone the read comes back empty.
    const auto self = readLongs(display, static_cast<Window>(check.front()), state.supportingWmCheck, XA_WINDOW);
    if (self.empty() || self.front() != check.front())
        return false;
    for (unsigned long atom : readLongs(display, root, state.supported, XA_ATOM)) {
        if (atom == state.activeWindow)
            return true;
    }
    return false;
}

// The key that carries a Latin V in any group of the layout; none when no
// group has one (a Cyrillic-only layout): the toolkits then see no Ctrl+V in
// whatever is pressed, so the paste is reported as impossible and the words kept.
KeyCode pasteKeycode(Display* display)
{
    int minCode = 8, maxCode = 255, perCode = 0;
    XDisplayKeycodes(display, &minCode, &maxCode);
    KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    KeyCode found = 0;
    // The first group first: with several layouts the Latin one usually is.
    for (int column = 0; syms && column < perCode && !found; ++column) {
        for (int code = minCode; code <= maxCode; ++code) {
            // The table holds perCode symbols for each key in turn. With minCode 8 and perCode 7,
            // column 0 of key 55 is at (55 - 8) * 7 = 329. Walking the columns outside and the
            // keys inside makes a V in the first column of any key win over one in a later column.
            const KeySym sym = syms[(code - minCode) * perCode + column];
            if (sym == XK_v || sym == XK_V) {
                found = static_cast<KeyCode>(code);
                break;
            }
        }
    }
    if (syms)
        XFree(syms);
    return found;
}

// Needs XInput 2 and XTest. XIQueryVersion is told the version we want and writes back the one the
// server offers, so both its result and the major number are checked. The paste keys are sent
// through XTest.
bool hasInputExtensions(Display* display)
{
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error))
        return false;
    int major = 2, minor = 0;
    if (XIQueryVersion(display, &major, &minor) != 0 || major < 2)
        return false;
    int testMajor = 0, testMinor = 0;
    return XTestQueryExtension(display, &event, &error, &testMajor, &testMinor);
}

// Answers one request for a selection: the data is written to a property on the asking window,
// then a SelectionNotify names that property. A request we cannot meet gets the same notice with
// property None, so that the asking client does not wait in vain. `reads` counts texts served from
// either selection, while clipboardRequests counts every request for the CLIPBOARD we own,
// whatever its target.
void serveSelectionRequest(
    Display* display, X11DesktopSession::State& state, const XSelectionRequestEvent& request, std::atomic<int>& reads)
{
    XEvent event {};
    XSelectionEvent& reply = event.xselection;
    reply.type = SelectionNotify;
    reply.display = display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = None;
    reply.time = request.time;
    // Older clients send no property name; the convention is then to use the target as the name.
    const Atom property = request.property == None ? request.target : request.property;
    // With the selection taken at 5000, a request stamped 5000 or later is met and one stamped
    // 4900 is refused. CurrentTime is 0 and means no stamp, so it is let through on either side.
    const auto since = [&request](Time owned) {
        return request.time == CurrentTime || owned == CurrentTime || request.time >= owned;
    };
    const bool ownedClipboard = state.ownsClipboard && request.selection == state.clipboard && since(state.ownedSince);
    const bool owned
        = ownedClipboard || (state.ownsPrimary && request.selection == state.primary && since(state.primarySince));
    if (ownedClipboard)
        ++state.clipboardRequests;
    // XGetAtomName asks the server and waits for the answer, so the name is fetched only when it
    // will be logged.
    if (loggers::x11().isDebugEnabled()) {
        char* target = XGetAtomName(display, request.target);
        qCDebug(loggers::x11, "Clipboard: %s asked by window 0x%lx%s", target ? target : "?",
            static_cast<unsigned long>(request.requestor), owned ? "" : " (not ours)");
        if (target)
            XFree(target);
    }
    if (owned && request.target == state.targets) {
        const Atom offered[] = { state.targets, state.utf8, state.textPlain, state.plainText, XA_STRING, state.text };
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
        reply.property = property;
    } else if (owned && request.target == XA_STRING) {
        // STRING is Latin-1 by definition: what it cannot carry becomes "?".
        const QByteArray latin1 = QString::fromUtf8(state.clipboardText).toLatin1();
        XChangeProperty(display, request.requestor, property, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(latin1.constData()), static_cast<int>(latin1.size()));
        reply.property = property;
        ++reads;
    } else if (owned
        && (request.target == state.utf8 || request.target == state.textPlain || request.target == state.plainText
            || request.target == state.text)) {
        // TEXT lets the owner choose the encoding: UTF-8. A bare text/plain
        // is read as UTF-8 by the toolkits that ask for it (Qt, Chromium).
        const Atom type = request.target == state.text ? state.utf8 : request.target;
        XChangeProperty(display, request.requestor, property, type, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(state.clipboardText.constData()),
            static_cast<int>(state.clipboardText.size()));
        reply.property = property;
        ++reads;
        qCDebug(loggers::x11, "Clipboard: served %lld bytes", static_cast<long long>(state.clipboardText.size()));
    }
    // Sent after the property is written, since the client reads it on this notice. The flush is
    // needed because a job that is waiting may be the caller, and the thread's own flush comes
    // only after that job.
    XSendEvent(display, request.requestor, False, NoEventMask, &event);
    XFlush(display);
}

// Everything the connection's thread hears from the server.
void handleEvent(Display* display, X11DesktopSession::State& s, XEvent& event, std::atomic<int>& reads)
{
    switch (event.type) {
    case SelectionRequest:
        serveSelectionRequest(display, s, event.xselectionrequest, reads);
        break;
    case SelectionClear:
        if (event.xselectionclear.selection == s.clipboard) {
            s.ownsClipboard = false;
            if (!s.ownsPrimary)
                s.clipboardText.clear();
        } else if (event.xselectionclear.selection == s.primary) {
            s.ownsPrimary = false;
            if (!s.ownsClipboard)
                s.clipboardText.clear();
        }
        break;
    case MappingNotify:
        // Xlib's cached map goes first: XKeysymToKeycode reads it when the paste looks up Control,
        // Shift and Insert. The table loaded next is the one isModifierHeld() uses.
        XRefreshKeyboardMapping(&event.xmapping);
        s.keyboard.load(display);
        break;
    default:
        // A new keyboard map reaches a client that uses XKB (as Xlib
        // does) as XKB's notices, not as MappingNotify.
        if (s.xkbEventBase >= 0 && event.type == s.xkbEventBase) {
            // XKB sends its events under a single event number, and xkb_type tells them apart.
            auto& xkb = reinterpret_cast<XkbEvent&>(event);
            if (xkb.any.xkb_type == XkbMapNotify)
                XkbRefreshKeyboardMapping(&xkb.map);
            if (xkb.any.xkb_type == XkbMapNotify || xkb.any.xkb_type == XkbNewKeyboardNotify)
                s.keyboard.load(display);
        }
        break;
    }
}

// Asks the clipboard manager (the owner of CLIPBOARD_MANAGER) to take a copy
// of the clipboard we own (SAVE_TARGETS), serving its reads until it says it
// is done or a second has passed.
void handClipboardToManager(Display* display, X11DesktopSession::State& state, std::atomic<int>& reads)
{
    // The display is null when the connection was lost, and there is nothing to hand over when
    // another client has taken the clipboard.
    if (!display || !state.ownsClipboard || state.owner == 0)
        return;
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    if (XGetSelectionOwner(display, manager) == 0)
        return;
    const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    const Atom property = XInternAtom(display, "VELL_SAVE_TARGETS", False);
    // The formats the manager is asked to keep. They are left in a property on our own window, and
    // the conversion request names that property.
    const Atom saved[] = { state.utf8, state.textPlain, state.plainText, XA_STRING, state.text };
    XChangeProperty(display, state.owner, property, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(saved), static_cast<int>(std::size(saved)));
    XConvertSelection(display, manager, saveTargets, property, state.owner, state.ownedSince);
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        // The manager fetches the text by sending us ordinary selection requests, so they have to
        // be answered here or it could not finish. The SelectionNotify for its own selection ends
        // the exchange.
        while (XPending(display) > 0) {
            XEvent event {};
            XNextEvent(display, &event);
            if (event.type == SelectionRequest)
                serveSelectionRequest(display, state, event.xselectionrequest, reads);
            else if (event.type == SelectionNotify && event.xselection.selection == manager) {
                qCInfo(loggers::x11, "Clipboard: handed to the clipboard manager");
                return;
            }
        }
        // Waits in slices of 20 ms so that the deadline is looked at even when the server sends
        // nothing.
        pollfd wait { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&wait, 1, 20);
    }
    qCInfo(loggers::x11, "Clipboard: the clipboard manager did not answer");
}

} // namespace

X11DesktopSession::X11DesktopSession(QByteArray displayName)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    // Set before the connection's thread starts, so that no event goes unserved.
    auto onEvent = [this](Display* display, XEvent& event) { handleEvent(display, *m_state, event, m_clipboardReads); };
    // The set-up function runs on this thread inside the connection's constructor, so it may
    // capture local variables by reference. The event handler lives on in the thread and captures
    // only `this`.
    m_connection = std::make_unique<X11Connection>(
        "vell-x11-desk", displayName,
        [&](Display* display) {
            m_trusted = hasInputExtensions(display);
            const Window root = DefaultRootWindow(display);
            XSetWindowAttributes attributes {};
            // setClipboardText() learns the server's time from a property notice on this window;
            // without this mask it would wait for an event that never comes.
            attributes.event_mask = PropertyChangeMask;
            state.owner = XCreateWindow(
                display, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
            // Asked for together: one wait for the server's answers, not one per name.
            static constexpr struct {
                const char* name;
                Atom State::*member;
            } atoms[] = {
                { "CLIPBOARD", &State::clipboard },
                { "TARGETS", &State::targets },
                { "UTF8_STRING", &State::utf8 },
                { "text/plain;charset=utf-8", &State::textPlain },
                { "text/plain", &State::plainText },
                { "TEXT", &State::text },
                { "VELL_CLIPBOARD_TIME", &State::timestampProperty },
                { "_NET_ACTIVE_WINDOW", &State::activeWindow },
                { "_NET_WM_PID", &State::wmPid },
                { "_GTK_APPLICATION_ID", &State::gtkApplicationId },
                { "_KDE_NET_WM_DESKTOP_FILE", &State::kdeDesktopFile },
                { "_NET_SUPPORTING_WM_CHECK", &State::supportingWmCheck },
                { "_NET_SUPPORTED", &State::supported },
            };
            constexpr int count = int(std::size(atoms));
            char* names[count];
            for (int i = 0; i < count; ++i)
                names[i] = const_cast<char*>(atoms[i].name);
            Atom values[count] = {};
            // False creates names the server does not know yet, so the atoms can be compared and
            // used without a check for None. The table's order ties each value to its member.
            // PRIMARY is not in it, being predefined.
            XInternAtoms(display, names, count, False, values);
            for (int i = 0; i < count; ++i)
                state.*atoms[i].member = values[i];
            state.keyboard.load(display);
            int xkbOpcode = 0, xkbEvent = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
            if (XkbQueryExtension(display, &xkbOpcode, &xkbEvent, &xkbError, &xkbMajor, &xkbMinor)) {
                state.xkbEventBase = xkbEvent;
                // The same mask is given twice: once for the events to change, once for their new
                // setting, which is on.
                const unsigned mask = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
                XkbSelectEvents(display, XkbUseCoreKbd, mask, mask);
            }
            // 0 means that the server has no extended requests, and the ordinary limit then
            // counts. A limit of 65535 units, for example, leaves 65535 * 4 - 1024 = 261116 bytes
            // for the text.
            long maxRequest = XExtendedMaxRequestSize(display);
            if (maxRequest == 0)
                maxRequest = XMaxRequestSize(display);
            // Four-byte units; leave room for the request's own header.
            state.maxPropertyBytes = static_cast<std::size_t>(maxRequest) * 4 - 1024;
        },
        std::move(onEvent));
}

X11DesktopSession::~X11DesktopSession()
{
    // The dictated text outlives us where a clipboard manager runs: it is
    // handed over before the connection (and with it the selection) goes.
    State* state = m_state.get();
    std::atomic<int>* reads = &m_clipboardReads;
    m_connection->post([state, reads](Display* display) { handClipboardToManager(display, *state, *reads); });
    // Waits for the thread, which runs the hand-over job before it ends. m_state and
    // m_clipboardReads must still exist at that point, so the connection goes first, ahead of the
    // members' own destruction.
    m_connection.reset();
}

namespace {

// callOnWorker() wraps the job so that its result ends up in a future, and the lambda passes the
// wrapper on to the connection. The job also runs when there is no display, with null, so the
// awaiting coroutine still gets its answer; each job therefore starts with a null check.
template <class T, class F> QCoro::Task<T> onConnection(X11Connection& connection, F job)
{
    return callOnWorker<T>([&connection](auto posted) { connection.post(std::move(posted)); }, std::move(job));
}

} // namespace

QCoro::Task<std::optional<DesktopWindow>> X11DesktopSession::activeWindow()
{
    State* state = m_state.get();
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state](Display* display) -> std::optional<DesktopWindow> {
        if (!display)
            return std::nullopt;
        const Window window = activeWindowOf(display, *state);
        if (window == 0)
            return std::nullopt;
        DesktopWindow result;
        result.windowId = window;
        // The window may close between these reads. The failed ones then leave their fields empty,
        // and the X error is logged without ending the process.
        const auto pid = readLongs(display, window, state->wmPid, XA_CARDINAL);
        if (!pid.empty() && pid.front() > 0)
            result.processId = static_cast<std::int64_t>(pid.front());
        std::tie(result.classInstance, result.className) = classOf(display, window);
        // GTK's application id is preferred, and KDE's desktop file name is read only where that
        // one is missing.
        result.applicationId = readText(display, window, state->gtkApplicationId);
        if (result.applicationId.isEmpty())
            result.applicationId = readText(display, window, state->kdeDesktopFile);
        return result;
    };
    co_return co_await onConnection<std::optional<DesktopWindow>>(*m_connection, std::move(job));
}

QCoro::Task<bool> X11DesktopSession::isWindowActive(std::uint64_t windowId)
{
    State* state = m_state.get();
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state, windowId](Display* display) { return display && activeWindowOf(display, *state) == windowId; };
    co_return co_await onConnection<bool>(*m_connection, std::move(job));
}

// Asks the window manager to activate the window, and only if it announces support for such
// requests. True means the request went out, not that the window has the focus; isWindowActive()
// answers that.
QCoro::Task<bool> X11DesktopSession::activateWindow(std::uint64_t windowId)
{
    State* state = m_state.get();
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state, windowId](Display* display) {
        if (!display || !hasEwmhActivation(display, *state))
            return false;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(windowId);
        event.xclient.message_type = state->activeWindow;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager-like tool: the user asked for it
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        // Sent to the root with the substructure masks, since that is where a window manager
        // listens for requests.
        const Status sent = XSendEvent(
            display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        // Returns once the server has processed the message, so a question asked next comes after
        // it in the server's order.
        XSync(display, False);
        return sent != 0;
    };
    co_return co_await onConnection<bool>(*m_connection, std::move(job));
}

// Takes CLIPBOARD with the new text and returns whether we own it. Nothing is handed to the server
// but the ownership: the text stays here and is sent when a client asks, so this connection must
// live on for it to be pasted.
QCoro::Task<bool> X11DesktopSession::setClipboardText(QString text)
{
    State* state = m_state.get();
    QByteArray bytes = text.toUtf8();
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state, bytes](Display* display) {
        if (!display || state->owner == 0)
            return false;
        // Checked before anything is changed, so after a refusal the earlier text is still owned
        // and served.
        if (static_cast<std::size_t>(bytes.size()) > state->maxPropertyBytes) {
            qCWarning(loggers::x11, "Clipboard: %lld bytes are more than one property can carry",
                static_cast<long long>(bytes.size()));
            return false;
        }
        // The owner's time stamp comes from the server: a zero-length append
        // to our own window reports the current server time.
        XChangeProperty(display, state->owner, state->timestampProperty, XA_ATOM, 32, PropModeAppend, nullptr, 0);
        XEvent notify {};
        // Blocks until the notice for our window is there and leaves other events in the queue, so
        // a selection request that arrives meanwhile is served later.
        XWindowEvent(display, state->owner, PropertyChangeMask, &notify);
        const Time now = notify.xproperty.time;
        state->clipboardText = QByteArray(bytes.constData(), bytes.size());
        state->ownedSince = now;
        // awaitClipboardRequest() waits for this to rise above 0; a count left from the previous
        // text would let it return at once.
        state->clipboardRequests = 0;
        // A new text: PRIMARY is taken again only for an xterm's paste.
        if (state->ownsPrimary && XGetSelectionOwner(display, state->primary) == state->owner)
            XSetSelectionOwner(display, state->primary, 0, now);
        state->ownsPrimary = false;
        XSetSelectionOwner(display, state->clipboard, state->owner, now);
        // XSetSelectionOwner reports no result, and the server ignores a claim older than the
        // selection's last change, so the owner is asked for afterwards.
        state->ownsClipboard = XGetSelectionOwner(display, state->clipboard) == state->owner;
        if (!state->ownsClipboard)
            state->clipboardText.clear();
        return state->ownsClipboard;
    };
    co_return co_await onConnection<bool>(*m_connection, std::move(job));
}

// True once the CLIPBOARD taken last has been asked for, false when time runs out or another
// client takes it. The count starts at setClipboardText(), so a request that the thread's loop
// served before this call counts too. The job occupies the connection's thread while it waits, so
// other jobs are held up for as long as `bound`.
QCoro::Task<bool> X11DesktopSession::awaitClipboardRequest(std::chrono::milliseconds bound)
{
    State* state = m_state.get();
    std::atomic<int>* reads = &m_clipboardReads;
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state, reads, bound](Display* display) {
        if (!display)
            return false;
        XFlush(display);
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            // Every event is handled as the connection's thread would: the
            // requests are served, a SelectionClear ends the wait.
            while (state->clipboardRequests == 0 && state->ownsClipboard && XPending(display) > 0) {
                XEvent event {};
                XNextEvent(display, &event);
                handleEvent(display, *state, event, *reads);
            }
            if (state->clipboardRequests > 0)
                return true;
            // Rounded down to whole milliseconds, so poll below gets one more: with 7.6 ms to go
            // this is 7 and poll waits up to 8, instead of waking early. With a bound of 0, events
            // that have already arrived are still handled before the answer is false.
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (!state->ownsClipboard || left.count() <= 0)
                return false;
            pollfd wait { ConnectionNumber(display), POLLIN, 0 };
            ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
        }
    };
    co_return co_await onConnection<bool>(*m_connection, std::move(job));
}

QCoro::Task<bool> X11DesktopSession::isModifierHeld()
{
    State* state = m_state.get();
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state](Display* display) {
        if (!display)
            return false;
        char keys[32] = {};
        XQueryKeymap(display, keys);
        for (unsigned code = 0; code < 256; ++code) {
            // The server's answer is one bit per key code, 32 * 8 = 256 in all: key 50 is bit 50 %
            // 8 = 2 of byte 50 / 8 = 6. The loaded keyboard table tells which of the keys held
            // down are modifiers.
            if ((keys[code / 8] & (1 << (code % 8))) && state->keyboard.key(code).modifierFlag != 0)
                return true;
        }
        return false;
    };
    co_return co_await onConnection<bool>(*m_connection, std::move(job));
}

// Chooses the keys by the active window's class: Shift+Insert for Emacs and the xterm family,
// Ctrl+Shift+V for the other known terminals, Ctrl+V for the rest and when no active window is
// known. `posted` means that the server took the key events, not that the window has read the
// text.
QCoro::Task<DesktopSession::PasteResult> X11DesktopSession::postPasteKeystroke()
{
    State* state = m_state.get();
    const bool trusted = m_trusted;
    // Named first: g++ 12 mishandles a temporary in the arguments of an awaited call.
    auto job = [state, trusted](Display* display) {
        if (!display || !trusted)
            return PasteResult::notTrusted;
        const KeyCode v = pasteKeycode(display);
        const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        bool terminal = false;
        bool xterm = false;
        bool emacs = false;
        if (const Window active = activeWindowOf(display, *state)) {
            const auto [instance, className] = classOf(display, active);
            xterm = isXtermClass(instance, className);
            // isTerminalClass() also accepts the xterm family, which needs other keys, so that
            // family is taken out here.
            terminal = !xterm && isTerminalClass(instance, className);
            emacs = isEmacsClass(instance, className);
        }
        if (emacs || xterm) {
            // Shift+Insert: Emacs yanks from the CLIPBOARD, which holds the
            // text already; xterm pastes PRIMARY, so the same text is
            // offered on it too.
            const KeyCode insert = XKeysymToKeycode(display, XK_Insert);
            // Tested before PRIMARY is touched, so a failure here leaves the user's selection as
            // it was.
            if (insert == 0 || shift == 0 || !state->ownsClipboard)
                return PasteResult::failed;
            if (!emacs) {
                // Claimed with the CLIPBOARD's time stamp. If another client has taken PRIMARY
                // since then, the server ignores the claim, the check below finds that owner and
                // no key is sent.
                XSetSelectionOwner(display, state->primary, state->owner, state->ownedSince);
                state->ownsPrimary = XGetSelectionOwner(display, state->primary) == state->owner;
                if (!state->ownsPrimary)
                    return PasteResult::failed;
                state->primarySince = state->ownedSince;
            }
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
            XTestFakeKeyEvent(display, insert, True, CurrentTime);
            XTestFakeKeyEvent(display, insert, False, CurrentTime);
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
            XSync(display, False);
            return PasteResult::posted;
        }
        // Only Ctrl+V and Ctrl+Shift+V need a key with a Latin V, so a layout without one can
        // still paste into Emacs and xterm.
        if (v == 0)
            return PasteResult::noPasteKey;
        if (control == 0)
            return PasteResult::failed;
        if (terminal && shift == 0)
            return PasteResult::failed;
        // Modifiers go down before V and come up after it, in reverse order. Each press needs its
        // release, or the key would stay down for every client; that is why the failing returns
        // all come before the first press.
        XTestFakeKeyEvent(display, control, True, CurrentTime);
        if (terminal)
            XTestFakeKeyEvent(display, shift, True, CurrentTime);
        XTestFakeKeyEvent(display, v, True, CurrentTime);
        XTestFakeKeyEvent(display, v, False, CurrentTime);
        if (terminal)
            XTestFakeKeyEvent(display, shift, False, CurrentTime);
        XTestFakeKeyEvent(display, control, False, CurrentTime);
        // Waits until the server has processed the key events, so that `posted` is not reported
        // while they are still in Xlib's buffer.
        XSync(display, False);
        return PasteResult::posted;
    };
    co_return co_await onConnection<PasteResult>(*m_connection, std::move(job));
}

// Matches whole names without regard to case, and either name is enough: an xterm started under
// another instance name is still known by its class "XTerm".
bool X11DesktopSession::isXtermClass(const QString& instance, const QString& className)
{
    static const char* const xterms[] = { "xterm", "uxterm", "urxvt", "rxvt", "urxvt-unicode", "rxvt-unicode" };
    for (const QString& name : { instance.toLower(), className.toLower() }) {
        for (const char* xterm : xterms) {
            if (!name.isEmpty() && name == QLatin1String(xterm))
                return true;
        }
    }
    return false;
}

// Takes "emacs" itself and names that go on with a hyphen, such as "emacs-gtk"; "emacsclient" does
// not match.
bool X11DesktopSession::isEmacsClass(const QString& instance, const QString& className)
{
    for (const QString& name : { instance.toLower(), className.toLower() }) {
        if (name == QLatin1String("emacs") || name.startsWith(QLatin1String("emacs-")))
            return true;
    }
    return false;
}

bool X11DesktopSession::isTerminalClass(const QString& instance, const QString& className)
{
    if (isXtermClass(instance, className))
        return true;
    // Entries must be in lower case, because the window's names are lowered before they are
    // compared; one with a capital letter would never match.
    static const char* const terminals[]
        = { "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "org.gnome.console", "kgx", "konsole",
              "org.kde.konsole", "org.kde.yakuake", "xfce4-terminal", "mate-terminal", "lxterminal", "qterminal",
              "terminator", "tilix", "com.gexperts.tilix", "alacritty", "kitty", "org.wezfurlong.wezterm", "wezterm",
              "terminology", "guake", "yakuake", "wezterm-gui", "footclient", "tilda", "sakura", "deepin-terminal",
              "io.elementary.terminal", "ptyxis", "org.gnome.ptyxis", "blackbox", "com.raggesilver.blackbox",
              "cool-retro-term", "st-256color", "foot", "ghostty", "com.mitchellh.ghostty", "contour", "rio" };
    for (const QString& name : { instance.toLower(), className.toLower() }) {
        if (name.isEmpty())
            continue;
        for (const char* terminal : terminals) {
            // The whole name must be equal: "foot" matches but "football" does not, so a variant
            // such as "footclient" needs its own entry.
            if (name == QLatin1String(terminal))
                return true;
        }
    }
    return false;
}

} // namespace vell
