/*
 * Runs the desktop agent's polling as a coroutine that nobody awaits. start() builds the
 * coordinator once, makes a fresh cancellation source and launches runLoop(), which alternates a
 * cycle with a pause and hands the cycle's result to setLastError(). stop() and the destructor
 * cancel the source, and the loop notices at its next check. The loop owns a share of the
 * coordinator but holds the runner through a QPointer, so it can outlast the runner.
 */
#include "Agent/DesktopAgentRunner.h"

#include "Agent/EdgeCoordinator.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/ServicePlatform.h"

#include <QPointer>

namespace vell {

namespace {

// Parameters are taken by value because the coroutine frame outlives start(). `clock` is a raw
// pointer, used only after the runner was found alive.
QCoro::Task<void> runLoop(std::shared_ptr<EdgeCoordinator> coordinator, Clock::Duration pollInterval,
    QPointer<DesktopAgentRunner> runner, CancellationToken token, Clock* clock,
    std::function<void(DesktopAgentRunner&, std::optional<QString>)> publish)
{
    while (!token.isCancelled() && runner) {
        std::optional<QString> error;
        try {
            co_await coordinator->runCycle(token);
        } catch (const CancelledError&) {
            co_return;
        } catch (const std::exception& failure) {
            error = describeException(failure);
        } catch (...) {
            error = QStringLiteral("unknown error");
        }
        // A cycle can end long after its runner stopped or went (its request
        // ends when the client goes): then the runner's clock may be gone too.
        if (!runner || token.isCancelled())
            co_return;
        // A cycle without a failure publishes nullopt, which clears the error of an earlier one.
        publish(*runner, std::move(error));
        try {
            // The pause follows the cycle: with a 5 s interval, cycles that take 3 s start 8 s
            // apart.
            co_await sleepFor(pollInterval, token, *clock);
        } catch (const CancelledError&) {
            co_return;
        }
    }
}

} // namespace

DesktopAgentRunner::DesktopAgentRunner(std::optional<QString> deviceName, Clock::Duration pollInterval,
    ActuatorFactory actuators, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_deviceName(std::move(deviceName))
    , m_pollInterval(pollInterval)
    , m_actuators(std::move(actuators))
    , m_clock(clock)
{
}

DesktopAgentRunner::~DesktopAgentRunner()
{
    if (m_task)
        m_task->cancel();
}

void DesktopAgentRunner::start(EdgeTransport& transport)
{
    if (m_task)
        return;
    if (!m_coordinator) {
        std::optional<std::string> name;
        if (m_deviceName)
            name = m_deviceName->toStdString();
        m_coordinator = makeCoordinator(transport, std::move(name));
    }
    setRunning(true);
    // A new source for each run: the previous token stays cancelled, so an old loop still inside a
    // cycle cannot come back to life.
    m_task.emplace();
    // Runs on by itself; the token and the runner's pointer end it.
    runLoop(m_coordinator, m_pollInterval, QPointer<DesktopAgentRunner>(this), m_task->token(), &m_clock,
        [](DesktopAgentRunner& runner, std::optional<QString> error) { runner.setLastError(std::move(error)); });
}

void DesktopAgentRunner::stop()
{
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
    setRunning(false);
}

std::shared_ptr<EdgeCoordinator> DesktopAgentRunner::makeCoordinator(
    EdgeTransport& transport, std::optional<std::string> deviceName) const
{
    DesktopSafetyPolicy policy { kOwnBundleId, {}, DesktopSafetyPolicy::defaultRefusedVerbs() };
    DesktopActionRouter router { std::move(policy), DesktopActionRouter::defaultAllowedURLSchemes() };
    DesktopActionExecutor executor(std::move(router), m_actuators());
    return std::make_shared<EdgeCoordinator>(
        transport, std::move(executor), kServicePlatformName, std::move(deviceName));
}

void DesktopAgentRunner::setRunning(bool running)
{
    const bool changed = m_isRunning != running;
    // Set before the signal, so that slots read the new value.
    m_isRunning = running;
    if (changed)
        Q_EMIT isRunningChanged(running);
}

void DesktopAgentRunner::setLastError(std::optional<QString> error)
{
    // The same failure in cycle after cycle is signalled once.
    if (m_lastError == error)
        return;
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged();
}

} // namespace vell
