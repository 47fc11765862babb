#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QLoggingCategory>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

struct _GMainContext;
struct _GMainLoop;

namespace vell {

// The one thread that talks to the accessibility bus. libatspi keeps global
// state and is not thread-safe, so every call of the process goes through
// this worker. Each call to another application waits at most
// `kCallTimeout`; a job that makes many calls also checks its own budget.
//
//     worker.post([] { /* atspi_... calls */ });
//
// libatspi hands the connections it opens to GLib's default main context,
// whatever context it was given: the accessibility bus's at its start, and
// every direct connection to a GTK 3 application (which offers one to each
// of its readers) always. Whichever thread runs that context runs
// libatspi's handlers, and two threads doing so wait on each other for good.
// So this worker owns the default context and runs it, for the life of the
// process, and Qt's main thread must not: the process makes its
// QApplication inside a `QtOwnEventLoop` (below), so that Qt uses its own
// event loop instead of GLib's. Where the main thread runs GLib's loop all
// the same, the worker stays off the bus (isConnected() is false, with a
// log line) and runs its jobs on a context of its own.
//
// Readers built on it (the dictation context, the desktop agent's snapshots)
// hand their results back with callOnWorker (WorkerCall.h).
class AtspiWorker final {
public:
    static constexpr std::chrono::milliseconds kCallTimeout { 500 };

    // The process's worker. Its thread starts, and libatspi is opened and
    // connects to the bus, on the first post() or isConnected(), not when the
    // worker is made. False from isConnected() when there is no
    // accessibility bus; jobs then still run.
    static AtspiWorker& shared();

    AtspiWorker(const AtspiWorker&) = delete;
    AtspiWorker& operator=(const AtspiWorker&) = delete;
    ~AtspiWorker();

    // Waits until the worker has tried to connect (at once on the worker's
    // own thread and after the first time): jobs ask it there, so that the
    // main thread never waits on the bus.
    bool isConnected();
    // Whether the thread has started (no job has run before it).
    bool hasStarted() const { return m_hasStarted.load(std::memory_order_acquire); }
    // Runs `job` on the worker's thread, in order; never on the calling thread.
    void post(std::function<void()> job);

private:
    AtspiWorker() = default;
    void start();
    void run();

    _GMainContext* m_context = nullptr;
    _GMainLoop* m_loop = nullptr;
    bool m_onDefaultContext = false;
    std::once_flag m_startOnce;
    std::atomic<bool> m_hasStarted { false };
    std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_owned = false;
    bool m_started = false;
    bool m_connected = false;
    std::thread m_thread;
};

// Made just before the process's QApplication and let go once it exists:
// while it lives, QT_NO_GLIB tells Qt to give its main thread Qt's own event
// loop rather than GLib's (which runs GLib's default main context, the
// accessibility worker's). It also keeps GTK out of the process: Qt's GTK 3
// theme, wherever it is installed, runs GTK here (GTK's own accessibility
// bridge on libatspi beside the worker, and GTK's sources on the worker's
// context). Qt tries a theme plugin for every name it has, the one asked for
// first and then its own list for the desktop, which on a GTK desktop holds
// "gtk3" ahead of Qt's built-in GNOME theme; so there the built-in GNOME
// theme is asked for and Qt is told, while the application is made, not to
// follow the desktop's settings, which leaves "gtk3" out of its list. A
// QT_QPA_PLATFORMTHEME of "gtk3" is refused with a log line. Letting go
// restores the variables and the setting, so that the programs the
// application starts later inherit nothing of them; Qt reads them only as
// the application is made. The worker must not have started before.
// (Inline: every test and benchmark program's main makes one, with or
// without the platform library and Qt's GUI module.) `setDesktopSettingsAware`
// is QGuiApplication::setDesktopSettingsAware where a QGuiApplication is made.
class QtOwnEventLoop final {
public:
    using DesktopSettingsSwitch = std::function<void(bool)>;

    explicit QtOwnEventLoop(DesktopSettingsSwitch setDesktopSettingsAware = {})
    {
        set("QT_NO_GLIB", "1");
        const QByteArray theme = qgetenv("QT_QPA_PLATFORMTHEME");
        // Plugin keys are matched without regard to case.
        const bool gtkTheme = theme.toLower().startsWith("gtk");
        if (gtkTheme) {
            static const QLoggingCategory category("is.dumari.velldesk.kit.accessibility");
            qCWarning(category,
                "QT_QPA_PLATFORMTHEME=%s is not used: GTK inside this process can stop the accessibility worker; "
                "Qt's GNOME theme is used instead",
                theme.constData());
        }
        const bool gtkDesktop = isGtkDesktop();
        if (gtkTheme || (theme.isEmpty() && gtkDesktop))
            set("QT_QPA_PLATFORMTHEME", "gnome");
        // Whatever theme is asked for, a GTK desktop puts "gtk3" in Qt's own
        // list after it, for when that one has no plugin.
        if ((gtkDesktop || gtkTheme) && setDesktopSettingsAware) {
            m_setDesktopSettingsAware = std::move(setDesktopSettingsAware);
            m_setDesktopSettingsAware(false);
        }
    }
    ~QtOwnEventLoop() { restore(); }
    QtOwnEventLoop(const QtOwnEventLoop&) = delete;
    QtOwnEventLoop& operator=(const QtOwnEventLoop&) = delete;

    // Puts the variables and the setting back as they were (once).
    void restore()
    {
        for (auto& [name, previous] : m_previous) {
            if (previous)
                qputenv(name, *previous);
            else
                qunsetenv(name);
        }
        m_previous.clear();
        if (auto setAware = std::exchange(m_setDesktopSettingsAware, nullptr))
            setAware(true);
    }

    // Whether Qt takes the session for one whose theme is GTK's (its own
    // list of such desktops).
    static bool isGtkDesktop()
    {
        QByteArray desktops = qgetenv("XDG_CURRENT_DESKTOP");
        if (desktops.isEmpty())
            desktops = qgetenv("DESKTOP_SESSION");
        for (const QByteArray& desktop : desktops.toUpper().split(':')) {
            for (const char* gtk : { "GNOME", "X-CINNAMON", "UNITY", "MATE", "XFCE", "LXDE" })
                if (desktop == gtk)
                    return true;
        }
        return false;
    }

private:
    void set(const char* name, const char* value)
    {
        m_previous.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_previous;
    DesktopSettingsSwitch m_setDesktopSettingsAware;
};

} // namespace vell
