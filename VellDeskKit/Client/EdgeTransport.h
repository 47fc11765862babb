#pragma once

#include "Models/DesktopActionQueue.h"

#include <QCoroTask>
#include <QString>

namespace vell {

// What the desktop agent's poll cycle needs of the service. APIClient is the
// implementation; tests may script their own.
class EdgeTransport {
public:
    virtual ~EdgeTransport() = default;

    virtual QCoro::Task<DeviceHeartbeatResponse> sendDeviceHeartbeat(DeviceHeartbeatRequest request) = 0;
    virtual QCoro::Task<DesktopActionQueue> listDesktopActions(QString deviceId) = 0;
    virtual QCoro::Task<DesktopResultResponse> submitChatDesktopResult(
        QString chatId, QString actionId, DesktopResultRequest result)
        = 0;
    virtual QCoro::Task<DesktopResultResponse> submitAgentRunDesktopResult(
        QString agentId, QString runId, QString actionId, DesktopResultRequest result)
        = 0;
};

} // namespace vell
