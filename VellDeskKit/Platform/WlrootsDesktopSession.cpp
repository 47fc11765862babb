/*
 * Pastes text into native Wayland windows by owning the clipboard over wlr-data-control and typing
 * Ctrl+V, or Ctrl+Shift+V for a terminal, on a virtual keyboard; XWayland windows go to the X
 * session passed in, where there is one. The session's coroutines turn native work into jobs for
 * the thread that serves the Wayland connection, and await the result. That thread also answers
 * clipboard readers and follows sway's events, which tell where the focus is and whether the
 * keymap must be sent again. A paste needs `setClipboardText` before `postPasteKeystroke`, as both
 * travel over one connection in order.
 */
#include "Platform/WlrootsDesktopSession.h"

#include "Platform/PlatformLog.h"
#include "Platform/WorkerCall.h"
#include "Platform/X11DesktopSession.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <wlr-data-control-unstable-v1-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

namespace vell {

namespace {

// Evdev key codes of the "us" map this keyboard sends with.
constexpr std::uint32_t kKeyLeftControl = 29;
constexpr std::uint32_t kKeyLeftShift = 42;
constexpr std::uint32_t kKeyV = 47;
constexpr std::uint32_t kPressed = 1;
constexpr std::uint32_t kReleased = 0;

// Loops because a write may take only part of the data. A signal's interruption is retried; any
// other error, a socket's send timeout included, gives up with part of the data possibly written.
bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// True only once all `size` bytes are in. End of file counts as failure, since a message cut short
// is of no use, and so does a receive timeout.
bool readAll(int fd, char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// A connection to sway's IPC (SWAYSOCK); -1 without one.
int swayConnect()
{
    const QByteArray path = qgetenv("SWAYSOCK");
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating NUL, which the zeroed address supplies; a
    // longer one is refused rather than cut.
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Two seconds for each blocking read or write, so that a sway that stops answering cannot hold
    // the connection's thread for good. The limit is per call, not for a whole message.
    const timeval limit { 2, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool swaySend(int fd, std::uint32_t type, const QByteArray& payload)
{
    // The header is the 6-byte magic, then length and type as 4 bytes each in the machine's own
    // byte order. `[con_id=12] focus` has 17 bytes, so its message has 31. The length counts the
    // payload alone.
    QByteArray message("i3-ipc", 6);
    const auto length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), 4);
    message.append(reinterpret_cast<const char*>(&type), 4);
    message += payload;
    return writeAll(fd, message.constData(), static_cast<std::size_t>(message.size()));
}

// The next message on a connection (an answer, or an event with the high
// bit of its type set); nothing when none can be read.
std::optional<std::pair<std::uint32_t, QByteArray>> swayReceive(int fd)
{
    char header[14] = {};
    // After a failure here the place in the stream is lost, so the callers close the connection
    // instead of reading on.
    if (!readAll(fd, header, sizeof header) || std::memcmp(header, "i3-ipc", 6) != 0)
        return std::nullopt;
    std::uint32_t size = 0;
    std::uint32_t type = 0;
    // Copied out rather than read through a pointer, since nothing aligns the bytes at offsets 6
    // and 10 for a 32-bit integer.
    std::memcpy(&size, header + 6, 4);
    std::memcpy(&type, header + 10, 4);
    // A tree of a few hundred windows is well under this.
    if (size > 64u * 1024 * 1024)
        return std::nullopt;
    QByteArray body(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!readAll(fd, body.data(), size))
        return std::nullopt;
    return std::make_pair(type, body);
}

// One message to sway's IPC and its answer; nothing when it does not answer.
std::optional<QByteArray> swayRequest(std::uint32_t type, const QByteArray& payload)
{
    // A connection of its own for each request, so its answer cannot be mixed up with the events
    // arriving on `swayEvents`.
    const int fd = swayConnect();
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> answer;
    if (swaySend(fd, type, payload)) {
        if (auto message = swayReceive(fd))
            answer = std::move(message->second);
    }
    ::close(fd);
    return answer;
}

// Whether one input of sway's is a virtual keyboard on another layout than `layout`.
bool virtualKeyboardDiffers(const QJsonObject& input, const QString& layout)
{
    if (input.value(QLatin1String("type")).toString() != QLatin1String("keyboard")
        || input.value(QLatin1String("name")).toString() != QLatin1String("virtual keyboard"))
        return false;
    // Ours cannot be told from other virtual keyboards: any of them on
    // another layout may be it.
    const QJsonArray layouts = input.value(QLatin1String("xkb_layout_names")).toArray();
    // One layout with exactly our name is the single case that counts as unchanged. A list of two
    // layouts, or none, counts as different, and the cost of being wrong is just a keymap sent
    // once more.
    return layout.isEmpty() || layouts.size() != 1 || layouts.first().toString() != layout;
}

SwayFocus focusOf(const QJsonObject& node)
{
    SwayFocus focus;
    focus.id = node.value(QLatin1String("id")).toInteger();
    // Without a pid in the node the process stays unset, and `programOf` then gives an empty name.
    if (node.contains(QLatin1String("pid")))
        focus.processId = node.value(QLatin1String("pid")).toInteger();
    focus.xwayland = node.value(QLatin1String("shell")).toString() == QLatin1String("xwayland");
    // An XWayland window is named by its X class, a native one by its app id; the two live in
    // different places in sway's node.
    focus.appId = focus.xwayland
        ? node.value(QLatin1String("window_properties")).toObject().value(QLatin1String("class")).toString()
        : node.value(QLatin1String("app_id")).toString();
    return focus;
}

std::optional<SwayFocus> focusUnder(const QJsonObject& node)
{
    // A focused workspace means that no window has the focus, so it is passed over and the search
    // ends with nothing.
    if (node.value(QLatin1String("focused")).toBool()
        && node.value(QLatin1String("type")).toString() != QLatin1String("workspace"))
        return focusOf(node);
    // Depth first, tiled children before floating ones; the first focused node found ends the
    // search.
    for (const char* list : { "nodes", "floating_nodes" }) {
        for (const QJsonValue child : node.value(QLatin1String(list)).toArray()) {
            if (auto found = focusUnder(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

bool WlrootsDesktopSession::virtualKeyboardsDiffer(const QByteArray& inputsJson, const QString& layout)
{
    const QJsonDocument inputs = QJsonDocument::fromJson(inputsJson);
    // An answer that cannot be read, or a layout name that was never learnt, counts as different,
    // so the paste sends the keymap rather than risk a key without V.
    if (!inputs.isArray() || layout.isEmpty())
        return true;
    for (const QJsonValue value : inputs.array()) {
        if (virtualKeyboardDiffers(value.toObject(), layout))
            return true;
    }
    return false;
}

std::optional<SwayFocus> WlrootsDesktopSession::focusOfWindowEvent(const QByteArray& eventJson)
{
    const QJsonObject event = QJsonDocument::fromJson(eventJson).object();
    const QJsonObject container = event.value(QLatin1String("container")).toObject();
    // Nothing here means just that this event names no focus; `windowEventKeepsFocus` then decides
    // whether the focus known before still holds.
    if (event.value(QLatin1String("change")).toString() != QLatin1String("focus") || container.isEmpty())
        return std::nullopt;
    return focusOf(container);
}

bool WlrootsDesktopSession::windowEventKeepsFocus(const QByteArray& eventJson)
{
    // A new title, mark or urgency moves no focus; a window that opens,
    // closes or moves may, and is followed by a focus event where it does.
    const QString change = QJsonDocument::fromJson(eventJson).object().value(QLatin1String("change")).toString();
    return change == QLatin1String("title") || change == QLatin1String("mark") || change == QLatin1String("urgent");
}

bool WlrootsDesktopSession::inputEventReplacesKeymap(const QByteArray& eventJson, const QString& layout)
{
    const QJsonDocument event = QJsonDocument::fromJson(eventJson);
    // An unreadable event errs towards sending the keymap again. A readable one about another kind
    // of input changes nothing.
    if (!event.isObject())
        return true;
    return virtualKeyboardDiffers(event.object().value(QLatin1String("input")).toObject(), layout);
}

namespace {

// Cut to the 32 bits a Wayland timestamp has, so it wraps after about 49.7 days. The steady clock
// keeps it from jumping when the wall clock is set.
std::uint32_t milliseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

// The Wayland connection and everything made on it; after the constructor,
// only its thread touches them.
struct WlrootsDesktopSession::Connection {
    using Job = std::function<void(Connection&)>;

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* dataControl = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_data_control_device_v1* device = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    // The offers held are other clients' current selections, kept just so that they can be
    // destroyed when replaced or when the connection ends.
    zwlr_data_control_offer_v1* selectionOffer = nullptr;
    zwlr_data_control_offer_v1* primaryOffer = nullptr;
    zwlr_data_control_source_v1* source = nullptr;
    // The text `onSend` writes to whoever pastes. It must match what `source` offers, so
    // `setClipboard` replaces the two together.
    QByteArray served;
    // The "us" keymap, compiled once, and the name of its layout as the
    // compositor reports it.
    QByteArray keymapText;
    QString keymapLayout;
    std::uint32_t controlMask = 0;
    std::uint32_t shiftMask = 0;
    // False until a keymap has gone out, and again after a failed attempt, so that the next paste
    // tries once more.
    bool keymapSent = false;
    // Sway's events: its inputs', which tell when an `input` setting gave a
    // virtual keyboard another keymap, and its windows' and workspaces',
    // which tell where the focus went; -1 without them.
    int swayEvents = -1;
    // Set by an input event that may have replaced our keymap, and cleared by `keymapReplaced` as
    // it reports it.
    bool keymapStale = false;
    // The focus the last focus event named, while no other event may have
    // moved it since.
    std::optional<SwayFocus> eventFocus;
    // Tells whether `eventFocus` may be used. With this true, an empty `eventFocus` is an answer
    // in itself: no window has the focus.
    bool focusKnown = false;
    // Both protocols there and accepted, as the connection was made.
    bool nativeInput = false;
    // The clipboard device alone.
    bool clipboard = false;

    // An eventfd that gets the thread out of its poll when a job is queued or the connection is to
    // end.
    int wakeFd = -1;
    // Guards `jobs` and `stopping`, which other threads write. The remaining state needs no lock,
    // as it stays with the connection's thread once that runs.
    std::mutex mutex;
    std::deque<Job> jobs;
    bool stopping = false;
    // Set once the display is unusable and not cleared again; clipboard and paste calls then fail
    // without touching the display.
    bool broken = false;
    // Not started when there is no display; `post` then runs jobs on the caller's thread.
    std::thread thread;

    explicit Connection(const QByteArray& name);
    ~Connection();
    void post(Job job);
    void run();
    bool flushed();
    bool compileKeymap();
    bool sendKeymap();
    bool keymapReplaced();
    void subscribeToEvents();
    void readSwayEvent();
    std::optional<SwayFocus> currentFocus();
    bool setClipboard(const QByteArray& text, bool confirm);
    PasteResult paste(bool shift);
    void dropSource();
};

namespace {

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t)
{
    // Runs during the constructor's first roundtrip, once for each global announced. The first
    // seat is kept and later ones are passed over; what the compositor does not announce stays
    // null, which the constructor checks before using it.
    auto& c = *static_cast<WlrootsDesktopSession::Connection*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !c.seat)
        c.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        c.dataControl = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        c.keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void onGlobalRemoved(void*, wl_registry*, std::uint32_t)
{
}

// The removal handler does nothing but has to be there: libwayland aborts when an event arrives
// for a null listener entry.
const wl_registry_listener registryListener { onGlobal, onGlobalRemoved };

// Nothing to keep yet: the offer comes again with the selection event that makes it current, and
// is held from there.
void onDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*)
{
}

// Another client's offers are never read: each is let go when the next comes.
void replaceOffer(zwlr_data_control_offer_v1*& held, zwlr_data_control_offer_v1* offer)
{
    // The same offer named twice must not be destroyed, or `held` would point at a dead object. A
    // null `offer` just lets the held one go, as the destructor uses it.
    if (held && held != offer)
        zwlr_data_control_offer_v1_destroy(held);
    held = offer;
}

void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    replaceOffer(static_cast<WlrootsDesktopSession::Connection*>(data)->selectionOffer, offer);
}

void onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    replaceOffer(static_cast<WlrootsDesktopSession::Connection*>(data)->primaryOffer, offer);
}

void onDeviceFinished(void* data, zwlr_data_control_device_v1* device)
{
    auto& c = *static_cast<WlrootsDesktopSession::Connection*>(data);
    zwlr_data_control_device_v1_destroy(device);
    // With `device` null, `setClipboard` returns false and the destructor does not destroy the
    // device a second time.
    c.device = nullptr;
    qCWarning(loggers::wayland, "The compositor ended the clipboard device");
}

const zwlr_data_control_device_v1_listener deviceListener { onDataOffer, onSelection, onDeviceFinished,
    onPrimarySelection };

void onSend(void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd)
{
    // Runs on the connection's thread while events are dispatched, once for each reader that asks.
    // The descriptor is ours to close, and closing it is what tells the reader that the text is
    // complete.
    const auto& c = *static_cast<WlrootsDesktopSession::Connection*>(data);
    // The reader may be slow or gone: a failed write only ends this transfer.
    if (!writeAll(fd, c.served.constData(), static_cast<std::size_t>(c.served.size())))
        qCInfo(loggers::wayland, "A clipboard reader went away before it had the text");
    ::close(fd);
}

void onCancelled(void* data, zwlr_data_control_source_v1* source)
{
    auto& c = *static_cast<WlrootsDesktopSession::Connection*>(data);
    // Comes when the compositor replaces our selection, for instance because another client copied
    // something. `dropSource` also clears the pointer, so the source is not destroyed twice; one
    // that is no longer current is just destroyed.
    if (c.source == source)
        c.dropSource();
    else
        zwlr_data_control_source_v1_destroy(source);
}

const zwlr_data_control_source_v1_listener sourceListener { onSend, onCancelled };

} // namespace

WlrootsDesktopSession::Connection::Connection(const QByteArray& name)
{
    // A null name lets libwayland choose the display from the environment. Without a display no
    // thread starts, and the members keep their defaults, so clipboard and paste calls report
    // failure.
    display = wl_display_connect(name.isEmpty() ? nullptr : name.constData());
    if (!display) {
        qCInfo(loggers::wayland, "No Wayland display to connect to");
        return;
    }
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, this);
    // The first roundtrip brings the globals; until it returns, `seat` and the two managers are
    // null and nothing can be made from them.
    wl_display_roundtrip(display);
    if (seat && dataControl) {
        device = zwlr_data_control_manager_v1_get_data_device(dataControl, seat);
        zwlr_data_control_device_v1_add_listener(device, &deviceListener, this);
    }
    if (seat && keyboards)
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
    // A keyboard without a keymap cannot type, so it is given up here, and `paste` then answers
    // `notTrusted`.
    if (keyboard && !sendKeymap()) {
        zwp_virtual_keyboard_v1_destroy(keyboard);
        keyboard = nullptr;
    }
    // The second roundtrip makes the compositor handle the requests above, so that a refusal shows
    // now, before the flags below are set, and not at the first paste.
    if (wl_display_roundtrip(display) < 0) {
        broken = true;
        qCWarning(loggers::wayland, "The compositor refused the clipboard or the virtual keyboard: %s",
            std::strerror(wl_display_get_error(display)));
    }
    // Pasting natively takes both the device and the keyboard; the clipboard alone takes the
    // device.
    nativeInput = device && keyboard && !broken;
    clipboard = device && !broken;
    if (keyboard)
        subscribeToEvents();
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Started last: what was set above is in place before the thread sees it, and from here on the
    // constructor touches nothing of it.
    thread = std::thread([this] { run(); });
}

WlrootsDesktopSession::Connection::~Connection()
{
    // The thread is joined before anything is destroyed, because it uses these objects until it
    // returns. Jobs already queued still run, as `run` takes the queue and `stopping` under the
    // same lock and stops after the jobs.
    if (thread.joinable()) {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
        thread.join();
    }
    if (!display)
        return;
    // What was made from the managers goes before them, and the display goes last, since the
    // proxies belong to it. The flush sends the destroy requests while there is still a
    // connection.
    dropSource();
    replaceOffer(selectionOffer, nullptr);
    replaceOffer(primaryOffer, nullptr);
    if (keyboard)
        zwp_virtual_keyboard_v1_destroy(keyboard);
    if (device)
        zwlr_data_control_device_v1_destroy(device);
    if (keyboards)
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(keyboards));
    if (dataControl)
        zwlr_data_control_manager_v1_destroy(dataControl);
    if (seat)
        wl_seat_destroy(seat);
    if (registry)
        wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
    if (wakeFd >= 0)
        ::close(wakeFd);
    if (swayEvents >= 0)
        ::close(swayEvents);
}

void WlrootsDesktopSession::Connection::post(Job job)
{
    // Without a thread nobody would take the job from the queue, and its caller would wait for
    // good.
    if (!thread.joinable()) {
        job(*this);
        return;
    }
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    // Several posts may add up to a single wake-up; that loses nothing, because `run` takes the
    // whole queue each time.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wakeFd, &one, sizeof one);
}

void WlrootsDesktopSession::Connection::run()
{
    const int fd = wl_display_get_fd(display);
    for (;;) {
        std::deque<Job> pending;
        bool stop = false;
        {
            std::lock_guard lock(mutex);
            // The queue is swapped out so that the jobs run without the lock: a job may block on
            // sway or on a roundtrip, and `post` must not wait for it.
            pending.swap(jobs);
            stop = stopping;
        }
        for (Job& job : pending)
            job(*this);
        if (stop)
            return;
        if (broken) {
            // A broken connection is no longer polled, but the thread lives on for its jobs, so
            // that calls made later still get their answer.
            pollfd wake { wakeFd, POLLIN, 0 };
            ::poll(&wake, 1, -1);
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(wakeFd, &count, sizeof count);
            continue;
        }
        // A protocol error (a compositor that refuses the virtual keyboard)
        // leaves the display unusable: the pastes then fail at once.
        bool prepared = wl_display_get_error(display) == 0;
        // libwayland grants a read only while its queue is empty, so events already queued are
        // dispatched first. Once this returns 0, the read must be either made or cancelled below.
        while (prepared && wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                prepared = false;
        }
        if (!prepared) {
            broken = true;
            qCWarning(loggers::wayland, "The Wayland connection of the paste failed: %s",
                std::strerror(wl_display_get_error(display)));
            continue;
        }
        {
            // Requests the jobs left in the buffer go out before the thread sleeps; otherwise they
            // could wait there until something else woke it.
            wl_display_flush(display);
            pollfd fds[3] = { { fd, POLLIN, 0 }, { wakeFd, POLLIN, 0 }, { swayEvents, POLLIN, 0 } };
            ::poll(fds, swayEvents >= 0 ? 3 : 2, -1);
            if (fds[1].revents & POLLIN) {
                // Reading sets the eventfd back to zero; left unread, it would end each following
                // poll at once.
                std::uint64_t count = 0;
                [[maybe_unused]] const auto got = ::read(wakeFd, &count, sizeof count);
            }
            // An error or hang-up counts as readable too: the read then fails, and `readSwayEvent`
            // closes the connection instead of leaving the poll spinning on it.
            if (swayEvents >= 0 && (fds[2].revents & (POLLIN | POLLERR | POLLHUP)))
                readSwayEvent();
            if (fds[0].revents & POLLIN) {
                if (wl_display_read_events(display) != 0)
                    broken = true;
            } else {
                // The read announced by `wl_display_prepare_read` has to be given up when nothing
                // came for it, before the loop goes round and the jobs use the display.
                wl_display_cancel_read(display);
            }
            if (fds[0].revents & (POLLERR | POLLHUP))
                broken = true;
            if (!broken && wl_display_dispatch_pending(display) < 0)
                broken = true;
            if (broken)
                qCWarning(loggers::wayland, "The Wayland connection of the paste closed");
        }
    }
}

// Waits for the compositor, dispatching events meanwhile, so the listeners above can run inside
// this call: a reader may be served, or `source` and `device` may become null.
bool WlrootsDesktopSession::Connection::flushed()
{
    // The compositor has read every request so far once it answers this.
    if (broken || wl_display_roundtrip(display) < 0) {
        broken = true;
        return false;
    }
    return true;
}

bool WlrootsDesktopSession::Connection::compileKeymap()
{
    // Compiled once and kept. A failure leaves the text empty, so the next call tries again.
    if (!keymapText.isEmpty())
        return true;
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context)
        return false;
    const xkb_rule_names names { "evdev", "pc105", "us", "", "" };
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap) {
        // The protocol takes modifiers as a bit mask, while xkbcommon gives their index: index 2
        // becomes mask 4. `paste` sends these masks, so they must come from the same keymap that
        // was sent.
        controlMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_CTRL);
        shiftMask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
        if (const char* layout = xkb_keymap_layout_get_name(keymap, 0))
            keymapLayout = QString::fromUtf8(layout);
        if (char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)) {
            // With its terminating NUL, as the protocol sends it.
            keymapText = QByteArray(text, static_cast<qsizetype>(std::strlen(text) + 1));
            // xkbcommon hands the string over to the caller, who frees it; `keymapText` holds a
            // copy.
            std::free(text);
        }
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return !keymapText.isEmpty();
}

bool WlrootsDesktopSession::Connection::sendKeymap()
{
    bool sent = false;
    if (compileKeymap()) {
        // The protocol passes a keymap as a file descriptor with a size, so the text goes into an
        // anonymous file in memory. libwayland duplicates the descriptor as it queues the request,
        // which is why ours can be closed below at once.
        const int fd = memfd_create("velldesk-keymap", MFD_CLOEXEC);
        if (fd >= 0 && writeAll(fd, keymapText.constData(), static_cast<std::size_t>(keymapText.size()))) {
            zwp_virtual_keyboard_v1_keymap(
                keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, static_cast<std::uint32_t>(keymapText.size()));
            sent = true;
        }
        if (fd >= 0)
            ::close(fd);
    }
    if (!sent)
        qCWarning(loggers::wayland, "The \"us\" keymap could not be compiled for the paste key");
    return keymapSent = sent;
}

bool WlrootsDesktopSession::Connection::keymapReplaced()
{
    // Sway gives every keyboard, virtual ones too, the layout of an `input`
    // setting made since: then no key of ours may carry V. Its input events
    // say so as it happens, or else its inputs when asked; a compositor that
    // does not answer gets the keymap again each time.
    if (swayEvents >= 0)
        return std::exchange(keymapStale, false);
    // Opens a connection of its own for each paste, which is the price of having no events to
    // follow.
    const auto inputs = swayRequest(100, {}); // GET_INPUTS
    if (!inputs)
        return true;
    return virtualKeyboardsDiffer(*inputs, keymapLayout);
}

void WlrootsDesktopSession::Connection::subscribeToEvents()
{
    // Runs before the thread starts, so `swayEvents` can be set without a lock. Should any step
    // fail it stays -1, and keymap and focus are asked for at each use instead.
    const int fd = swayConnect();
    if (fd < 0)
        return;
    const auto answer
        = swaySend(fd, 2, "[\"input\", \"window\", \"workspace\"]") ? swayReceive(fd) : std::nullopt; // SUBSCRIBE
    if (!answer || !answer->second.contains("true")) {
        ::close(fd);
        return;
    }
    swayEvents = fd;
}

void WlrootsDesktopSession::Connection::readSwayEvent()
{
    // Takes one event per call and buffers nothing, so further events stay in the socket and make
    // the next poll return at once.
    const auto event = swayReceive(swayEvents);
    if (!event) {
        // Asked each time from now on.
        ::close(std::exchange(swayEvents, -1));
        focusKnown = false;
        qCInfo(loggers::wayland, "Sway's events ended");
        return;
    }
    constexpr std::uint32_t kEvent = 0x80000000u;
    // Sway marks events with the high bit; a plain answer on this connection says nothing about
    // focus or keymap.
    if (!(event->first & kEvent))
        return;
    switch (event->first & ~kEvent) {
    case 21: // input
        if (inputEventReplacesKeymap(event->second, keymapLayout))
            keymapStale = true;
        break;
    case 3: // window
        // A focus event settles the focus by itself. Any other change that might move it just
        // makes it unknown, and `currentFocus` then asks for the tree.
        if (const auto focus = focusOfWindowEvent(event->second)) {
            eventFocus = *focus;
            focusKnown = true;
        } else if (!windowEventKeepsFocus(event->second)) {
            focusKnown = false;
        }
        break;
    default: // a workspace's: the focus may be on no window now
        focusKnown = false;
        break;
    }
}

std::optional<SwayFocus> WlrootsDesktopSession::Connection::currentFocus()
{
    // What has come in already counts, then the tree where events do not tell.
    if (swayEvents >= 0) {
        pollfd pending { swayEvents, POLLIN, 0 };
        // The descriptor is looked at afresh each time round, as `readSwayEvent` closes it and
        // sets it to -1 when the events end. The zero timeout takes what is there without waiting
        // for more.
        while (swayEvents >= 0 && ::poll(&pending, 1, 0) > 0 && (pending.revents & (POLLIN | POLLERR | POLLHUP))) {
            readSwayEvent();
            pending.fd = swayEvents;
        }
        if (focusKnown)
            return eventFocus;
    }
    const auto tree = swayRequest(4, {}); // GET_TREE
    std::optional<SwayFocus> focus = tree ? focusInTree(*tree) : std::nullopt;
    // Kept only while events can correct it later, and only when sway answered: a failed request
    // must not be remembered as "no window has the focus".
    if (swayEvents >= 0 && tree) {
        eventFocus = focus;
        focusKnown = true;
    }
    return focus;
}

void WlrootsDesktopSession::Connection::dropSource()
{
    if (source)
        zwlr_data_control_source_v1_destroy(source);
    source = nullptr;
}

bool WlrootsDesktopSession::Connection::setClipboard(const QByteArray& text, bool confirm)
{
    if (!device || broken)
        return false;
    // The old source goes before `served` changes, so that the new text is not handed out under
    // the old offer.
    dropSource();
    served = text;
    source = zwlr_data_control_manager_v1_create_data_source(dataControl);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
    // The types must be offered before the source becomes the selection; the protocol makes a
    // later offer an error. The older X names serve clients that ask for text by those.
    for (const char* type : { "text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT" })
        zwlr_data_control_source_v1_offer(source, type);
    zwlr_data_control_device_v1_set_selection(device, source);
    // Without confirmation a full socket (EAGAIN) still counts as taken: what is left stays
    // buffered and goes out with a later flush, at the latest in the roundtrip that ends `paste`.
    if (confirm)
        return flushed();
    // The paste key follows on this connection, which the compositor reads
    // in order: it has the clipboard by then, and its answer to the key says
    // whether it took both.
    return wl_display_flush(display) >= 0 || errno == EAGAIN;
}

DesktopSession::PasteResult WlrootsDesktopSession::Connection::paste(bool shift)
{
    if (!keyboard)
        return PasteResult::notTrusted;
    if (broken)
        return PasteResult::failed;
    // Sent again only where the compositor may have given this keyboard the
    // user's own layout since, in which no key may carry V: sending it costs
    // the compositor and the focused client a compile of it each.
    if ((!keymapSent || keymapReplaced()) && !sendKeymap())
        return PasteResult::failed;
    // Each press or release of a modifier key is followed by the mask then in force: control,
    // control with shift, control again, and 0 at the end. Without that last one the compositor
    // would go on treating control as held on this keyboard after the paste.
    const std::uint32_t time = milliseconds();
    zwp_virtual_keyboard_v1_key(keyboard, time, kKeyLeftControl, kPressed);
    zwp_virtual_keyboard_v1_modifiers(keyboard, controlMask, 0, 0, 0);
    if (shift) {
        zwp_virtual_keyboard_v1_key(keyboard, time, kKeyLeftShift, kPressed);
        zwp_virtual_keyboard_v1_modifiers(keyboard, controlMask | shiftMask, 0, 0, 0);
    }
    zwp_virtual_keyboard_v1_key(keyboard, time, kKeyV, kPressed);
    zwp_virtual_keyboard_v1_key(keyboard, time + 1, kKeyV, kReleased);
    if (shift) {
        zwp_virtual_keyboard_v1_key(keyboard, time + 1, kKeyLeftShift, kReleased);
        zwp_virtual_keyboard_v1_modifiers(keyboard, controlMask, 0, 0, 0);
    }
    zwp_virtual_keyboard_v1_key(keyboard, time + 1, kKeyLeftControl, kReleased);
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    // `posted` means that the compositor has read the keys and raised no error, not that the
    // focused window took the text.
    return flushed() ? PasteResult::posted : PasteResult::failed;
}

namespace {
// Runs `job` on the connection's thread. Callers name their job first:
// g++ 12 corrupts a temporary built in an awaited call's arguments.
template <class T, class Job> QCoro::Task<T> onConnection(WlrootsDesktopSession::Connection& connection, Job job)
{
    // Holds the connection by reference, so the connection has to outlive the jobs posted through
    // it.
    auto post = [&connection](auto call) { connection.post(std::move(call)); };
    co_return co_await callOnWorker<T>(post, std::move(job));
}
} // namespace

WlrootsDesktopSession::WlrootsDesktopSession(std::unique_ptr<DesktopSession> xClients, QByteArray displayName)
    : m_x(std::move(xClients))
    , m_connection(std::make_unique<Connection>(displayName))
{
    // Copied so that later checks need no trip to the thread; the connection sets its own flag in
    // its constructor and leaves it alone afterwards.
    m_nativeInput = m_connection->nativeInput;
    if (!m_x) {
        // The clipboard alone, beside a paste key sent another way (the desktop portal's).
        qCInfo(loggers::wayland, "The Wayland clipboard for native windows: %s",
            m_connection->clipboard ? "wlr-data-control" : "not offered by this compositor (no wlr-data-control)");
        return;
    }
    qCInfo(loggers::wayland, "Paste into native Wayland windows: %s",
        m_nativeInput ? "wlr-data-control and a virtual keyboard"
                      : "not offered by this compositor (no wlr-data-control or virtual keyboard)");
}

// Defined here, where `Connection` is complete, because the pointer to it has to be able to delete
// it.
WlrootsDesktopSession::~WlrootsDesktopSession() = default;

bool WlrootsDesktopSession::isInputTrusted() const
{
    // Either way of pasting is enough: natively, or through the X session for its windows.
    return m_nativeInput || (m_x && m_x->isInputTrusted());
}

std::optional<SwayFocus> WlrootsDesktopSession::focusInTree(const QByteArray& json)
{
    const QJsonDocument tree = QJsonDocument::fromJson(json);
    if (!tree.isObject())
        return std::nullopt;
    // Nothing comes back both for a tree that cannot be read and for one whose focus is on a
    // workspace.
    return focusUnder(tree.object());
}

QCoro::Task<std::optional<SwayFocus>> WlrootsDesktopSession::focus()
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK"))
        co_return std::nullopt;
    // The steps of one paste ask one after the other: one answer serves them.
    const auto now = std::chrono::steady_clock::now();
    // Tested on the time, not on `m_focus`, so that an answer of "no window" is reused as well.
    if (m_focusAskedAt && now - *m_focusAskedAt < kFocusReuse) {
        std::optional<SwayFocus> reused = m_focus;
        co_return reused;
    }
    auto job = [](Connection& c) -> std::optional<SwayFocus> { return c.currentFocus(); };
    std::optional<SwayFocus> focused = co_await onConnection<std::optional<SwayFocus>>(*m_connection, std::move(job));
    m_focus = focused;
    // The age counts from before the trip to the thread, so time spent waiting there makes the
    // answer older, not fresher.
    m_focusAskedAt = now;
    co_return focused;
}

QCoro::Task<std::optional<DesktopWindow>> WlrootsDesktopSession::activeWindow()
{
    const auto focused = co_await focus();
    // The X session knows its windows by their X ids and can say more about them than sway's node
    // does.
    if (focused && focused->xwayland && m_x)
        co_return co_await m_x->activeWindow();
    if (!focused)
        co_return std::nullopt;
    DesktopWindow window;
    // The bit marks the id as a sway container's. `isWindowActive` and `activateWindow` go by it
    // to choose between sway and the X session, and take it off again before using the id.
    window.windowId = static_cast<std::uint64_t>(focused->id) | kNativeWindowBit;
    window.processId = focused->processId;
    window.classInstance = focused->appId;
    window.className = focused->appId;
    window.applicationId = focused->appId;
    co_return window;
}

QCoro::Task<bool> WlrootsDesktopSession::isWindowActive(std::uint64_t windowId)
{
    if (!(windowId & kNativeWindowBit))
        co_return m_x&& co_await m_x->isWindowActive(windowId);
    const auto focused = co_await focus();
    // An XWayland window does not match a native id here even where the numbers agree.
    co_return focused && !focused->xwayland
        && static_cast<std::uint64_t>(focused->id) == (windowId & ~kNativeWindowBit);
}

QCoro::Task<bool> WlrootsDesktopSession::activateWindow(std::uint64_t windowId)
{
    if (!(windowId & kNativeWindowBit))
        co_return m_x&& co_await m_x->activateWindow(windowId);
    // The focus is about to move, so the remembered answer must not serve the check that follows.
    m_focusAskedAt.reset();
    // Container 12 gives `[con_id=12] focus`. Sway's answer tells whether the command worked,
    // which is what the caller gets.
    const QByteArray command = "[con_id=" + QByteArray::number(windowId & ~kNativeWindowBit) + "] focus";
    auto job = [command](Connection&) {
        const auto answer = swayRequest(0, command); // RUN_COMMAND
        return answer && answer->contains("\"success\": true");
    };
    co_return co_await onConnection<bool>(*m_connection, std::move(job));
}

QCoro::Task<bool> WlrootsDesktopSession::setClipboardText(QString text)
{
    // Without the native pair the paste key goes through X, so the text has to be on the X
    // clipboard.
    if (!m_nativeInput && m_x)
        co_return co_await m_x->setClipboardText(text);
    const QByteArray bytes = text.toUtf8();
    // The clipboard alone, for a paste key sent another way: confirmed
    // before that key can go.
    const bool confirm = !m_x;
    // The focus is asked on the way, in the same trip to the connection's
    // thread: an X window's clipboard is X's.
    const bool askFocus = !qEnvironmentVariableIsEmpty("SWAYSOCK");
    const bool useX = m_x != nullptr;
    struct Taken {
        std::optional<SwayFocus> focus;
        std::optional<bool> taken;
    };
    // Captures copies, `useX` in place of `m_x`, because the job runs on the connection's thread
    // and should not reach into the session.
    auto job = [bytes, confirm, askFocus, useX](Connection& c) {
        Taken result;
        if (askFocus)
            result.focus = c.currentFocus();
        // `taken` stays empty just when an XWayland window has the focus and there is an X session
        // to serve it. Outside sway the focus is unknown, and the Wayland clipboard is set.
        if (!(result.focus && result.focus->xwayland && useX))
            result.taken = c.setClipboard(bytes, confirm);
        return result;
    };
    const auto now = std::chrono::steady_clock::now();
    const Taken result = co_await onConnection<Taken>(*m_connection, std::move(job));
    // Remembered as `focus()` would do it, so that the keystroke that follows soon after need not
    // ask again.
    if (askFocus) {
        m_focus = result.focus;
        m_focusAskedAt = now;
    }
    if (result.taken)
        co_return *result.taken;
    // Reached only when the job left the clipboard to X, which it does only with `m_x` there.
    co_return co_await m_x->setClipboardText(text);
}

QCoro::Task<bool> WlrootsDesktopSession::isModifierHeld()
{
    // A Wayland client sees no keys but those of its own windows.
    const auto focused = co_await focus();
    if (focused && focused->xwayland && m_x)
        co_return co_await m_x->isModifierHeld();
    co_return false;
}

QCoro::Task<DesktopSession::PasteResult> WlrootsDesktopSession::postPasteKeystroke()
{
    const auto focused = co_await focus();
    // The same choice as in `setClipboardText`, so that the key goes where the text went.
    if ((focused && focused->xwayland && m_x) || (!m_nativeInput && m_x))
        co_return co_await m_x->postPasteKeystroke();
    // Terminals get Ctrl+Shift+V, since plain Ctrl+V commonly reaches the program running inside
    // them. With the focus unknown the plain key is sent.
    const bool terminal = focused && isTerminalWindow(focused->appId, programOf(focused->processId));
    auto job = [terminal](Connection& c) { return c.paste(terminal); };
    co_return co_await onConnection<PasteResult>(*m_connection, std::move(job));
}

bool WlrootsDesktopSession::isTerminalWindow(const QString& appId, const QString& program)
{
    // The X session's list decides here too, so a terminal is recognised alike on either side.
    return X11DesktopSession::isTerminalClass(appId, program);
}

QString WlrootsDesktopSession::programOf(std::optional<std::int64_t> processId)
{
    if (!processId || *processId <= 0)
        return {};
    const QString proc = QStringLiteral("/proc/%1/").arg(*processId);
    // `/usr/bin/foot` gives `foot`. The link cannot be read for another user's process, for
    // example; the `comm` file then serves, though the kernel cuts that name to 15 characters and
    // ends it with a newline, which is trimmed.
    const QString executable = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    if (!executable.isEmpty())
        return QFileInfo(executable).fileName();
    QFile command(proc + QStringLiteral("comm"));
    if (!command.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(command.readAll()).trimmed();
}

} // namespace vell
