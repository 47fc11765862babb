/*
 * Acts as the clipboard manager that an application hands its clipboard to before it quits. The
 * constructor claims the manager selection and starts a thread; run then serves each hand-over in
 * steps driven by X events: the save request, the list of targets, the text, and the reply.
 * Results pass to the test's thread through two fields under a mutex.
 */
#include "support/MiniClipboardManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace vell::test {

MiniClipboardManager::MiniClipboardManager(const QByteArray& displayName)
{
    m_display = XOpenDisplay(displayName.constData());
    if (!m_display)
        return;
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD_MANAGER", False), m_window, CurrentTime);
    // Ownership is settled on the server before the constructor returns. The thread starts after
    // this, so the connection is used by one thread at a time.
    XSync(m_display, False);
    m_thread = std::thread([this] { run(); });
}

MiniClipboardManager::~MiniClipboardManager()
{
    // The thread must have ended before the connection is closed, since run uses it until its loop
    // exits.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_display)
        XCloseDisplay(m_display);
}

QByteArray MiniClipboardManager::savedText() const
{
    std::lock_guard lock(m_mutex);
    return m_saved;
}

QStringList MiniClipboardManager::offeredTargets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

void MiniClipboardManager::run()
{
    Display* display = m_display;
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", False);
    const Atom saveTargets = XInternAtom(display, "SAVE_TARGETS", False);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "MINI_MANAGER_COPY", False);
    XSelectionRequestEvent pending {};
    bool saving = false;
    while (!m_stopping) {
        while (XPending(display) > 0) {
            XEvent event {};
            XNextEvent(display, &event);
            if (event.type == SelectionRequest && event.xselectionrequest.selection == manager
                && event.xselectionrequest.target == saveTargets && !saving) {
                // The request is kept because its requestor, property and time are needed for the
                // reply, two round trips later. There is room for one, so `saving` keeps another
                // from overwriting it.
                pending = event.xselectionrequest;
                saving = true;
                XConvertSelection(display, clipboard, targets, property, m_window, CurrentTime);
                XFlush(display);
            } else if (event.type == SelectionNotify && saving && event.xselection.selection == clipboard) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, remaining = 0;
                unsigned char* data = nullptr;
                // A refused conversion arrives with property None. Then data stays null and count
                // 0, the step stores an empty result, and the exchange still goes on to its reply.
                // The length is in 32-bit units, so 1 << 20 reads up to 4 MiB; True deletes the
                // property once it is read to the end, leaving it free for the next step.
                if (event.xselection.property != None)
                    XGetWindowProperty(display, m_window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                        &count, &remaining, &data);
                if (event.xselection.target == targets) {
                    QStringList names;
                    // Xlib hands back format 32 data as an array of longs, even where a long has
                    // 64 bits, so it can be read as Atoms.
                    const auto* atoms = reinterpret_cast<const Atom*>(data);
                    for (unsigned long i = 0; data && format == 32 && i < count; ++i) {
                        char* name = XGetAtomName(display, atoms[i]);
                        names << QString::fromLatin1(name);
                        XFree(name);
                    }
                    {
                        std::lock_guard lock(m_mutex);
                        m_targets = names;
                    }
                    XConvertSelection(display, clipboard, utf8, property, m_window, CurrentTime);
                    XFlush(display);
                } else {
                    {
                        std::lock_guard lock(m_mutex);
                        // Stored before the reply is sent, so whoever acts on the reply finds the
                        // text already in savedText.
                        m_saved = data ? QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count))
                                       : QByteArray();
                    }
                    XEvent reply {};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.display = display;
                    reply.xselection.requestor = pending.requestor;
                    reply.xselection.selection = manager;
                    reply.xselection.target = saveTargets;
                    // Naming the requested property, rather than None, is what tells the requestor
                    // that the save was done.
                    reply.xselection.property = pending.property;
                    reply.xselection.time = pending.time;
                    XSendEvent(display, pending.requestor, False, NoEventMask, &reply);
                    XFlush(display);
                    saving = false;
                }
                if (data)
                    XFree(data);
            }
        }
        // Wakes at least every 20 ms, so the destructor's stop flag is noticed even when no event
        // comes.
        pollfd wait { ConnectionNumber(display), POLLIN, 0 };
        ::poll(&wait, 1, 20);
    }
}

} // namespace vell::test
