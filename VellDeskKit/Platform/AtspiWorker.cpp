#include "Platform/AtspiWorker.h"

#include "Platform/PlatformLog.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <atspi/atspi.h>
#include <pthread.h>

namespace vell {

namespace {

// Whether Qt's main thread runs GLib's event loop, and with it GLib's
// default main context.
bool mainThreadRunsGlib()
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(application->thread());
    return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
}

} // namespace

AtspiWorker& AtspiWorker::shared()
{
    static AtspiWorker worker;
    return worker;
}

void AtspiWorker::start()
{
    std::call_once(m_startOnce, [this] {
        m_onDefaultContext = !mainThreadRunsGlib();
        if (m_onDefaultContext) {
            m_context = g_main_context_ref(g_main_context_default());
        } else {
            qCWarning(loggers::accessibility,
                "The accessibility bus is not used: the main thread runs GLib's event loop, where libatspi would "
                "put its connections (the application is made inside QtOwnEventLoop to avoid that)");
            m_context = g_main_context_new();
        }
        m_loop = g_main_loop_new(m_context, FALSE);
        m_thread = std::thread([this] { run(); });
        // Until the thread owns its context: nothing posted before can run elsewhere.
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_owned; });
        m_hasStarted.store(true, std::memory_order_release);
    });
}

AtspiWorker::~AtspiWorker()
{
    if (!m_loop)
        return;
    g_main_loop_quit(m_loop);
    if (m_thread.joinable())
        m_thread.join();
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

void AtspiWorker::run()
{
    pthread_setname_np(pthread_self(), "vell-atspi");
    // Held from here to the thread's end: no other thread can iterate the
    // context meanwhile, nor run a job inline by acquiring it.
    if (!g_main_context_acquire(m_context)) {
        qCWarning(loggers::accessibility,
            "The accessibility bus is not used: another thread runs GLib's default main context");
        // Nothing is posted yet: the jobs go to a context of the worker's own.
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_onDefaultContext = false;
        g_main_context_acquire(m_context);
    }
    if (!m_onDefaultContext)
        g_main_context_push_thread_default(m_context);
    {
        std::lock_guard lock(m_mutex);
        m_owned = true;
    }
    m_ready.notify_all();

    bool connected = false;
    if (m_onDefaultContext) {
        // 0: initialised now, 1: already initialised; anything else: no bus.
        const int init = atspi_init();
        connected = init == 0 || init == 1;
        if (connected) {
            atspi_set_main_context(m_context);
            atspi_set_timeout(static_cast<int>(kCallTimeout.count()), static_cast<int>(kCallTimeout.count()) * 2);
        } else {
            qCWarning(loggers::accessibility, "No accessibility bus (atspi_init returned %d)", init);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_connected = connected;
        m_started = true;
    }
    m_ready.notify_all();
    g_main_loop_run(m_loop);
    // Jobs posted after the loop stopped still run, so nobody waits for ever.
    while (g_main_context_iteration(m_context, FALSE)) { }
    if (!m_onDefaultContext)
        g_main_context_pop_thread_default(m_context);
    g_main_context_release(m_context);
}

bool AtspiWorker::isConnected()
{
    start();
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return m_started; });
    return m_connected;
}

void AtspiWorker::post(std::function<void()> job)
{
    start();
    // A source of its own rather than g_main_context_invoke, which runs the
    // job at once on a thread that can acquire the context.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(job)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, m_context);
    g_source_unref(source);
}

} // namespace vell
