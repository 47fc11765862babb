/*
 * Declares the coroutine calls for running agents, deciding on their actions, keeping reminders
 * and serving a desktop device. AgentClient is a ClientFamily, which gives it the shared client,
 * and also an EdgeTransport, so code that knows only that interface can drive the device side. A
 * run is addressed by agent id and run id together, and resolving one of its actions adds the
 * action id. A device lists its desktop actions by device id and submits each result through the
 * chat or the agent run it belongs to.
 */
#pragma once

#include "Client/ClientFamily.h"
#include "Client/EdgeTransport.h"
#include "Models/AgentAction.h"
#include "Models/AgentCapabilitiesResponse.h"
#include "Models/AgentDefinition.h"
#include "Models/AgentRun.h"
#include "Models/Reminder.h"

#include <QString>
#include <optional>

namespace vell {

// Agents and their runs, reminders, and the desktop agent's transport.
// Reached through APIClient::agent(); every call goes through the client's
// one send step.
class AgentClient final : public ClientFamily, public EdgeTransport {
public:
    using ClientFamily::ClientFamily;

    // The desktop agent's transport.
    QCoro::Task<DeviceHeartbeatResponse> sendDeviceHeartbeat(DeviceHeartbeatRequest request) override;
    QCoro::Task<DesktopActionQueue> listDesktopActions(QString deviceId) override;
    // For an action that belongs to a chat; those of an agent run go through
    // submitAgentRunDesktopResult, which needs the run's two ids.
    QCoro::Task<DesktopResultResponse> submitChatDesktopResult(
        QString chatId, QString actionId, DesktopResultRequest result) override;
    QCoro::Task<DesktopResultResponse> submitAgentRunDesktopResult(
        QString agentId, QString runId, QString actionId, DesktopResultRequest result) override;

    // Agents and runs.
    QCoro::Task<AgentCapabilitiesResponse> getAgentCapabilities();
    QCoro::Task<AgentListResponse> listAgents(std::optional<int> limit);
    QCoro::Task<AgentDefinition> createAgent(AgentCreateRequest agent);
    QCoro::Task<AgentDefinition> updateAgent(QString agentId, AgentUpdateRequest changes);
    QCoro::Task<void> deleteAgent(QString agentId);
    QCoro::Task<AgentRun> startAgentRun(QString agentId, StartAgentRunRequest start);
    QCoro::Task<AgentRunListResponse> listAgentRuns(
        QString agentId, std::optional<QString> status, std::optional<int> limit);
    // Takes no agent id, so unlike listAgentRuns it is not tied to one agent.
    QCoro::Task<AgentRunListResponse> listAllAgentRuns(std::optional<QString> status, std::optional<int> limit);
    QCoro::Task<AgentRun> getAgentRun(QString agentId, QString runId);
    QCoro::Task<AgentStepListResponse> listAgentRunSteps(QString agentId, QString runId);
    // Always sends a JSON object, "{}" without a reason.
    QCoro::Task<AgentRun> cancelAgentRun(QString agentId, QString runId, std::optional<QString> reason);
    QCoro::Task<AgentActionListResponse> listAgentActions(std::optional<QString> status, std::optional<int> limit);
    // Bound to one run, and without the status and limit filters of listAgentActions.
    QCoro::Task<AgentActionListResponse> listAgentRunActions(QString agentId, QString runId);
    QCoro::Task<ResolveAgentActionResponse> resolveAgentAction(
        QString agentId, QString runId, QString actionId, ResolveAgentActionRequest decision);

    // Reminders.
    QCoro::Task<ReminderListResponse> listReminders(std::optional<QString> status, std::optional<int> limit);
    QCoro::Task<Reminder> createReminder(ReminderCreateRequest reminder);
    // A POST without any body.
    QCoro::Task<Reminder> cancelReminder(QString reminderId);
};

} // namespace vell
