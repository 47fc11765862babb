// Reminders: list by status, create for a due time, cancel.
#include "Client/APIClientCalls.h"
#include "Client/AgentClient.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"

namespace vell {

// Lists, creates and cancels reminders. Status and limit are both optional in the listing, and
// with neither given the query list is empty. Cancelling is a POST to the reminder's "/cancel"
// path, not a DELETE, and returns the reminder from the reply.
QCoro::Task<ReminderListResponse> AgentClient::listReminders(std::optional<QString> status, std::optional<int> limit)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/reminders"));
    spec.query(QueryList().addIf("status", status).addNumberIf("limit", limit).items());
    co_return co_await request<ReminderListResponse>(std::move(spec));
}

QCoro::Task<Reminder> AgentClient::createReminder(ReminderCreateRequest reminder)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/reminders"));
    // The record goes out as the caller filled it; nothing is added or defaulted here.
    spec.body(std::move(reminder));
    co_return co_await request<Reminder>(std::move(spec));
}

QCoro::Task<Reminder> AgentClient::cancelReminder(QString reminderId)
{
    APIRequest spec(
        HTTPMethod::POST, QStringLiteral("/api/reminders/") + pathSegment(reminderId) + QStringLiteral("/cancel"));
    co_return co_await request<Reminder>(std::move(spec));
}

} // namespace vell
