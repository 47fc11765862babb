/*
 * Polls the service for desktop actions, performs them and reports what came of them. runCycle()
 * lets one cycle in at a time and cycle() does the work: heartbeat, queue, then execution and
 * report item by item. m_unreported links the cycles: an outcome stays there until its report
 * succeeds, so a relisted action is reported again but not performed again. Requests go through
 * transport(), which checks that the client still exists.
 */
#include "Agent/EdgeCoordinator.h"

#include "Client/ClientFailures.h"
#include "Foundation/Json/JsonCodec.h"

#include <QCoroSignal>

namespace vell {

namespace {

bool hasReportTarget(const DesktopActionItem& item)
{
    return item.chatId || (item.agentId && item.agentRunId);
}

} // namespace

// m_transportTracked tells a transport that was no QObject from the start, and so cannot be
// watched, from one that has been destroyed; the pointer is null in both cases.
EdgeCoordinator::EdgeCoordinator(EdgeTransport& transport, DesktopActionExecutor executor, std::string platform,
    std::optional<std::string> deviceName)
    : m_transport(transport)
    , m_transportObject(dynamic_cast<QObject*>(&transport))
    , m_transportTracked(m_transportObject != nullptr)
    , m_executor(std::move(executor))
    , m_platform(std::move(platform))
    , m_deviceName(std::move(deviceName))
{
}

EdgeTransport& EdgeCoordinator::transport() const
{
    // At shut-down the client may go while a cycle is between two requests.
    if (m_transportTracked && !m_transportObject)
        throw clientfailures::clientGone();
    return m_transport;
}

// The wait is a loop because one cycleEnded() wakes all waiters, and the first to go on sets
// m_inCycle again.
QCoro::Task<std::vector<DesktopActuationOutcome>> EdgeCoordinator::runCycle(CancellationToken token)
{
    // A new loop may start while the old one's last cycle still runs: the
    // queue it fetched would be performed twice.
    while (m_inCycle)
        co_await qCoro(this, &EdgeCoordinator::cycleEnded);
    // Its loop may have been stopped (or its runner and client destroyed)
    // while it waited: then no cycle begins.
    token.throwIfCancelled();
    m_inCycle = true;
    std::vector<DesktopActuationOutcome> outcomes;
    std::exception_ptr failure;
    try {
        outcomes = co_await cycle();
    } catch (...) {
        // Kept until the flag is cleared and the waiters are woken; otherwise a failed cycle would
        // block the later ones for good.
        failure = std::current_exception();
    }
    // Cleared before the signal, because a woken waiter tests it again at once.
    m_inCycle = false;
    Q_EMIT cycleEnded();
    if (failure)
        std::rethrow_exception(failure);
    co_return outcomes;
}

QCoro::Task<std::vector<DesktopActuationOutcome>> EdgeCoordinator::cycle()
{
    // The first heartbeat carries no device id; later ones send back the id the service gave.
    DeviceHeartbeatRequest heartbeat { m_platform, m_deviceName, m_deviceId };
    const DeviceHeartbeatResponse reply = co_await transport().sendDeviceHeartbeat(std::move(heartbeat));
    m_deviceId = reply.deviceId;
    const std::string deviceId = reply.deviceId;
    const QString queueOf = QString::fromStdString(deviceId);
    DesktopActionQueue queue = co_await transport().listDesktopActions(queueOf);

    std::vector<DesktopActuationOutcome> outcomes;
    outcomes.reserve(queue.actions.size());
    for (DesktopActionItem& item : queue.actions) {
        if (!hasReportTarget(item)) {
            // Not performed, as its result could be reported to nobody.
            outcomes.push_back(DesktopActuationOutcome::refused("action report target missing"));
            continue;
        }
        DesktopActuationOutcome outcome;
        if (const auto held = m_unreported.find(item.actionId); held != m_unreported.end()) {
            outcome = held->second;
        } else {
            outcome = co_await m_executor.execute(item);
            // Recorded before the report is sent. If the report of action "a" fails, the next
            // cycle that lists "a" takes this outcome, sends it and then erases it.
            m_unreported.insert_or_assign(item.actionId, outcome);
        }
        outcomes.push_back(outcome);
        // Copied because the item is moved into the report.
        const std::string actionId = item.actionId;
        try {
            co_await reportOutcome(std::move(outcome), std::move(item), deviceId);
            m_unreported.erase(actionId);
        } catch (...) {
            // Kept in m_unreported: sent again when the action is listed again.
        }
    }
    co_return outcomes;
}

DesktopResultRequest EdgeCoordinator::resultRequest(const DesktopActuationOutcome& outcome, std::string deviceId)
{
    DesktopResultRequest request;
    request.deviceId = std::move(deviceId);
    using K = DesktopActuationOutcome::Kind;
    switch (outcome.kind) {
    // The service has no status of its own for an observation: it counts as executed and differs
    // by its snapshot payload.
    case K::observed:
    case K::executed:
        request.status = DesktopResultStatus::executed;
        break;
    case K::refused:
        request.status = DesktopResultStatus::refused;
        break;
    case K::failed:
        request.status = DesktopResultStatus::failed;
        break;
    }
    if (outcome.kind == K::refused || outcome.kind == K::failed) {
        request.payload = std::map<std::string, CompanionJSONValue> {
            { "reason", CompanionJSONValue::string(outcome.reason) },
        };
    } else if (outcome.kind == K::observed) {
        try {
            // Encoding and decoding again turns the typed snapshot into a generic JSON value.
            CompanionJSONValue snapshot = json::decode<CompanionJSONValue>(json::encode(outcome.snapshot));
            request.payload = std::map<std::string, CompanionJSONValue> { { "snapshot", std::move(snapshot) } };
        } catch (const std::exception&) {
            // Sent as executed without a payload.
        }
    }
    return request;
}

QCoro::Task<void> EdgeCoordinator::reportOutcome(
    DesktopActuationOutcome outcome, DesktopActionItem item, std::string deviceId)
{
    DesktopResultRequest request = resultRequest(outcome, std::move(deviceId));
    const QString actionId = QString::fromStdString(item.actionId);
    // The chat wins when an item names both a chat and an agent run.
    if (item.chatId) {
        const QString chatId = QString::fromStdString(*item.chatId);
        co_await transport().submitChatDesktopResult(chatId, actionId, std::move(request));
    } else if (item.agentId && item.agentRunId) {
        const QString agentId = QString::fromStdString(*item.agentId);
        const QString runId = QString::fromStdString(*item.agentRunId);
        co_await transport().submitAgentRunDesktopResult(agentId, runId, actionId, std::move(request));
    } else {
        // cycle() filters such items out, so this is for direct callers.
        throw clientfailures::badServerResponse();
    }
}

} // namespace vell
