#include "Platform/AtspiWorker.h"

#include "Platform/PlatformLog.h"

#include <atspi/atspi.h>
#include <pthread.h>

namespace vell {

AtspiWorker& AtspiWorker::shared()
{
    static AtspiWorker worker;
    return worker;
}

void AtspiWorker::start()
{
    std::call_once(m_startOnce, [this] {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_started; });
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
    g_main_context_push_thread_default(m_context);
    // 0: initialised now, 1: already initialised; anything else: no bus.
    const int init = atspi_init();
    bool connected = init == 0 || init == 1;
    if (connected) {
        atspi_set_main_context(m_context);
        atspi_set_timeout(static_cast<int>(kCallTimeout.count()), static_cast<int>(kCallTimeout.count()) * 2);
    } else {
        qCWarning(loggers::accessibility, "No accessibility bus (atspi_init returned %d)", init);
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
    g_main_context_pop_thread_default(m_context);
}

bool AtspiWorker::isConnected()
{
    start();
    return m_connected;
}

void AtspiWorker::post(std::function<void()> job)
{
    start();
    auto* owned = new std::function<void()>(std::move(job));
    g_main_context_invoke_full(
        m_context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace vell
