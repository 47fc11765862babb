/*
 * Turns path updates from a network source into a restored callback and two Qt signals. Updates
 * pass from the source to an executor, by default a serial queue the monitor owns, where
 * handlePath compares each with the one before; signals then hop to the main thread. Jobs hold
 * only a weak reference to the shared Core, so they can outlive the monitor. Calling start again
 * has no effect until stop has run.
 */
#include "Foundation/NetworkMonitor.h"

#include "Foundation/Async/SerialQueue.h"
#include "Foundation/FoundationLog.h"
#include "Foundation/InterfaceScanPathSource.h"
#include "Foundation/ProcessWide.h"
#include "Foundation/QtNetworkPathSource.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace vell {

namespace {

ProcessWide<std::unique_ptr<NetworkPathSource>>& sharedPathSource()
{
    static ProcessWide<std::unique_ptr<NetworkPathSource>> source("the path source of NetworkMonitor::shared()");
    return source;
}

} // namespace

NetworkMonitor& NetworkMonitor::shared()
{
    // The source is moved out when the instance is first built, so a source installed after that
    // never reaches it. A null one is replaced in start.
    static NetworkMonitor instance(std::move(sharedPathSource().use()));
    return instance;
}

void NetworkMonitor::installSharedPathSource(std::unique_ptr<NetworkPathSource> source)
{
    sharedPathSource().install(std::move(source));
}

std::unique_ptr<NetworkPathSource> makeSystemNetworkPathSource()
{
    if (auto qt = QtNetworkPathSource::create())
        return qt;
    return std::make_unique<InterfaceScanPathSource>();
}

NetworkMonitor::NetworkMonitor(std::unique_ptr<NetworkPathSource> source, Executor executor, QObject* parent)
    : QObject(parent)
    , m_core(std::make_shared<Core>())
    , m_executor(std::move(executor))
    , m_source(std::move(source))
{
    m_core->owner = this;
    if (!m_executor) {
        m_queue = std::make_unique<SerialQueue>("is.dumari.velldesk.network-monitor");
        // The executor holds a plain pointer to the queue, so the source has to be cancelled
        // before the queue is destroyed, as the destructor does.
        m_executor = [queue = m_queue.get()](std::function<void()> job) { queue->post(std::move(job)); };
    }
}

NetworkMonitor::~NetworkMonitor()
{
    if (m_source)
        m_source->cancel();
    if (m_retired)
        m_retired->store(true);
    m_core->owner = nullptr;
    // The queue finishes what is queued; those jobs find the core gone.
    m_core.reset();
    m_queue.reset();
}

void NetworkMonitor::start(Callback onChange)
{
    if (m_core->started.exchange(true)) {
        qCCritical(loggers::network(), "NetworkMonitor.start() called more than once — ignored");
        return;
    }
    // Stored behind a shared pointer so that a job which has loaded the callback keeps it alive
    // while calling it.
    m_core->callback.store(onChange ? std::make_shared<const Callback>(std::move(onChange)) : nullptr);
    if (!m_source)
        m_source = makeSystemNetworkPathSource();

    // Both flags belong to this one start. A later start makes new ones, so jobs left from a
    // stopped run still see their own retired flag set and cannot disturb the new run's state.
    auto previousSatisfied = std::make_shared<SendableAtomic<bool>>(false);
    auto retired = std::make_shared<SendableAtomic<bool>>(false);
    m_retired = retired;
    const std::weak_ptr<Core> core = m_core;
    const Executor executor = m_executor;
    m_source->start([core, previousSatisfied, retired, executor](const NetworkPath& path) {
        executor([core, previousSatisfied, retired, path] {
            // Updates still queued when their start was stopped are dropped.
            if (retired->load())
                return;
            handlePath(core, *previousSatisfied, path);
        });
    });
    qCInfo(loggers::network(), "NetworkMonitor started");
}

void NetworkMonitor::stop()
{
    if (m_source)
        m_source->cancel();
    if (m_retired)
        m_retired->store(true);
    m_core->started.store(false);
    qCInfo(loggers::network(), "NetworkMonitor stopped");
}

void NetworkMonitor::handlePath(
    const std::weak_ptr<Core>& weakCore, SendableAtomic<bool>& previousSatisfied, const NetworkPath& path)
{
    const auto core = weakCore.lock();
    if (!core)
        return;
    const bool satisfied = path.satisfied;
    // Starts as false, so a first satisfied update counts as restored. Updates of satisfied,
    // satisfied, unsatisfied, satisfied give restored, nothing, lost, restored.
    const bool wasSatisfied = previousSatisfied.exchange(satisfied);
    core->connected.store(satisfied);

    if (!satisfied) {
        qCInfo(loggers::network(), "Network connectivity lost");
        CrashReporting::addBreadcrumb(QStringLiteral("network"), QStringLiteral("connectivity lost"), CrashLevel::info);
        emitOnMainThread(core, &NetworkMonitor::connectivityLost);
        return;
    }
    if (wasSatisfied)
        return;

    qCInfo(loggers::network(), "Network connectivity restored");
    const NetworkInterfaceType type = path.interfaces.empty() ? NetworkInterfaceType::other : path.interfaces.front();
    CrashReporting::addBreadcrumb(QStringLiteral("network"), QStringLiteral("connectivity restored"), CrashLevel::info,
        QVariantMap { { QStringLiteral("interface"), networkInterfaceTypeName(type) } });
    // Runs directly on the executor, not on the main thread, and before the signal is queued.
    if (const auto callback = core->callback.load())
        (*callback)();
    emitOnMainThread(core, &NetworkMonitor::connectivityRestored);
}

void NetworkMonitor::emitOnMainThread(const std::weak_ptr<Core>& core, void (NetworkMonitor::*signal)())
{
    // The owner is looked up when the queued call runs, not when it is posted, so a monitor
    // destroyed in between emits nothing.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [core, signal] {
            if (const auto strong = core.lock(); strong && strong->owner)
                Q_EMIT(strong->owner->*signal)();
        },
        Qt::QueuedConnection);
}

} // namespace vell
