#pragma once

#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class DesktopActuator;
class EdgeCoordinator;
class EdgeTransport;

// Keeps the desktop agent going: while started it runs the coordinator's
// cycle, pauses `pollInterval` after each one and runs it again. It builds the
// agent (policy, router, actuator, executor, coordinator) at its first start
// and keeps that coordinator, and so the device id, for its whole life.
// Destroying the runner ends its loop.
class DesktopAgentRunner final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
public:
    // Our own application id: the agent never acts on our window.
    static constexpr const char* kOwnBundleId = "is.dumari.velldesk";

    // Makes the actuator the agent drives (the platform's, or a test's).
    using ActuatorFactory = std::function<std::shared_ptr<DesktopActuator>()>;

    DesktopAgentRunner(std::optional<QString> deviceName, Clock::Duration pollInterval, ActuatorFactory actuators,
        Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~DesktopAgentRunner() override;

    // Starts the loop; no effect while it runs. The coordinator keeps the
    // transport of the first start.
    void start(EdgeTransport& transport);
    // Ends the loop at its next check; a cycle under way finishes first.
    void stop();

    std::shared_ptr<EdgeCoordinator> makeCoordinator(
        EdgeTransport& transport, std::optional<std::string> deviceName) const;

    bool isRunning() const { return m_isRunning; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    const std::shared_ptr<EdgeCoordinator>& coordinator() const { return m_coordinator; }

Q_SIGNALS:
    void isRunningChanged(bool running);
    void lastErrorChanged();

private:
    void setRunning(bool running);
    void setLastError(std::optional<QString> error);

    std::optional<QString> m_deviceName;
    Clock::Duration m_pollInterval;
    ActuatorFactory m_actuators;
    Clock& m_clock;
    std::shared_ptr<EdgeCoordinator> m_coordinator;
    std::optional<CancellationSource> m_task;
    bool m_isRunning = false;
    std::optional<QString> m_lastError;
};

} // namespace vell
