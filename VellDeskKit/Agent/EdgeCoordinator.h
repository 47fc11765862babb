#pragma once

#include "Agent/DesktopActionExecutor.h"
#include "Agent/DesktopActuator.h"
#include "Client/EdgeTransport.h"
#include "Foundation/Async/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// The desktop agent's link to the service. One cycle announces the device,
// fetches the actions queued for it, has each performed and reports each
// outcome to the chat or agent run that asked for it. An outcome whose report
// failed is sent again, without doing the action again, when the service
// lists the action again. Cycles run one at a time: a cycle asked for while
// another runs waits for it.
class EdgeCoordinator final : public QObject {
    Q_OBJECT
public:
    EdgeCoordinator(EdgeTransport& transport, DesktopActionExecutor executor, std::string platform,
        std::optional<std::string> deviceName);

    // The outcomes of the cycle, one per queued item, in queue order. Fails
    // only when the heartbeat or the fetch of the queue fails, when the
    // transport is gone, or with CancelledError when `token` was cancelled
    // while the cycle waited for the one before it (a cycle that has begun
    // runs to its end).
    QCoro::Task<std::vector<DesktopActuationOutcome>> runCycle(CancellationToken token = {});

    // Sends one result to the item's endpoint; fails with the transport's
    // error, or a bad-server-response TransportError for an item without a
    // report target.
    QCoro::Task<void> reportOutcome(DesktopActuationOutcome outcome, DesktopActionItem item, std::string deviceId);

    const std::optional<std::string>& deviceId() const { return m_deviceId; }
    bool isInCycle() const { return m_inCycle; }
    const std::map<std::string, DesktopActuationOutcome>& unreported() const { return m_unreported; }

    static DesktopResultRequest resultRequest(const DesktopActuationOutcome& outcome, std::string deviceId);

Q_SIGNALS:
    void cycleEnded();

private:
    QCoro::Task<std::vector<DesktopActuationOutcome>> cycle();
    // The transport, or a client-gone failure once it no longer exists.
    EdgeTransport& transport() const;

    EdgeTransport& m_transport;
    // Set when the transport is a QObject (the client is): null once it is gone.
    QPointer<QObject> m_transportObject;
    bool m_transportTracked = false;
    DesktopActionExecutor m_executor;
    std::string m_platform;
    std::optional<std::string> m_deviceName;
    std::optional<std::string> m_deviceId;
    std::map<std::string, DesktopActuationOutcome> m_unreported;
    bool m_inCycle = false;
};

} // namespace vell
