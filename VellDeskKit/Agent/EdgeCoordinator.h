#pragma once

#include "Agent/DesktopActionExecutor.h"
#include "Agent/DesktopActuator.h"
#include "Client/EdgeTransport.h"

#include <QObject>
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
    // only when the heartbeat or the fetch of the queue fails.
    QCoro::Task<std::vector<DesktopActuationOutcome>> runCycle();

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

    EdgeTransport& m_transport;
    DesktopActionExecutor m_executor;
    std::string m_platform;
    std::optional<std::string> m_deviceName;
    std::optional<std::string> m_deviceId;
    std::map<std::string, DesktopActuationOutcome> m_unreported;
    bool m_inCycle = false;
};

} // namespace vell
