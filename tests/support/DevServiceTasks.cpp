// The development service's routes for comparisons of inbox items, the
// action items found in recordings, and reminders, kept per account in
// memory.
#include "Client/RequestBodies.h"
#include "Models/ActionItem.h"
#include "Models/ComparisonSet.h"
#include "Models/Item.h"
#include "Models/Reminder.h"
#include "support/DevServiceShared.h"

#include <QUuid>
#include <algorithm>

namespace vell::test {

using namespace devservice;

// Answers requests for comparisons, action items and reminders from lists held in memory under the
// account id. Each handler first resolves the signed-in account and then reaches its lists through
// mineOf, which creates and seeds them on first use. A comparison is computed in full when it is
// posted and stored as a snapshot, so later reads return the stored rows without looking at the
// items again. Reminders are put in their sorted place on insertion, and the list route relies on
// that order instead of sorting.
struct DevService::TasksState {
    struct PerAccount {
        std::vector<ComparisonSet> comparisons; // newest first
        std::vector<ActionItem> actionItems;
        std::vector<Reminder> reminders; // by due time
        bool seeded = false;
    };
    std::map<std::string, PerAccount> accounts; // by account id
};

namespace {

// Appends the first eight hex digits of a random UUID, so ids carry no order; the lists keep their
// order by position.
std::string newId(const char* prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toStdString();
}

ActionItem actionItem(const std::optional<std::string>& recordingId, const char* task, const char* owner,
    std::optional<std::string> due, ActionItemPriority priority)
{
    ActionItem a;
    a.id = newId("ai-");
    a.recordingId = recordingId;
    a.task = task;
    a.owner = owner;
    a.dueDate = std::move(due);
    a.priority = priority;
    a.status = ActionItemStatus::pending;
    a.source = "recording";
    a.createdAt = nowIso();
    return a;
}

// Columns every comparison has, and the values an item gives them.
std::vector<ComparisonColumn> comparisonColumns()
{
    return { { "Kind", "text" }, { "Length", "number" }, { "Main point", "text" } };
}

// A null item still gives a full row: the title "Untitled", a length of 0, and no kind or main
// point. The keys set here have to match the names in comparisonColumns.
ComparisonRow comparisonRow(const std::string& itemId, const Item* item)
{
    ComparisonRow row;
    row.itemId = itemId;
    row.title = item && item->title ? *item->title : "Untitled";
    const std::string text = item && item->body ? *item->body : std::string();
    row.values["Kind"] = item ? std::optional<std::string>(item->kind) : std::nullopt;
    // Length is the number of words, sent as text: "Ship it. Then rest." gives "4". Only spaces
    // separate words, and runs of spaces add nothing to the count.
    row.values["Length"] = std::to_string(QString::fromStdString(text).split(u' ', Qt::SkipEmptyParts).size());
    // The main point is what stands before the first full stop, "Ship it" in that example, or the
    // whole text when there is none.
    row.values["Main point"] = text.empty()
        ? std::nullopt
        : std::optional<std::string>(QString::fromStdString(text).section(u'.', 0, 0).toStdString());
    return row;
}

} // namespace

void DevService::installTasksRoutes()
{
    m_tasks = std::make_shared<TasksState>();
    TasksState& state = *m_tasks;
    // The account's lists; its first look seeds the action items from its
    // recordings, as the service finds them in transcripts.
    auto mineOf = [&state](const Account& account) -> TasksState::PerAccount& {
        // The reference stays valid while other accounts are added, because std::map does not move
        // its elements. Handlers copy mineOf, but the copies still refer to the one shared state.
        TasksState::PerAccount& mine = state.accounts[account.user.id];
        if (!mine.seeded) {
            // A flag is used instead of testing for an empty list, so seeded items do not come
            // back after the user has deleted them all.
            mine.seeded = true;
            // The newest state of the recordings is read just once, at this first look; recordings
            // added afterwards do not change the seeded items.
            const auto first
                = account.recordings.empty() ? std::nullopt : std::optional<std::string>(account.recordings.front().id);
            // A date without a time, counted in UTC: on 2025-01-31 this is "2025-02-01".
            const std::string tomorrow
                = QDateTime::currentDateTimeUtc().addDays(1).date().toString(Qt::ISODate).toStdString();
            mine.actionItems = {
                actionItem(
                    first, "Send the planning notes to the team", "Dev User", tomorrow, ActionItemPriority::high),
                actionItem(first, "Book a room for the review", "Ann", std::nullopt, ActionItemPriority::medium),
                actionItem(
                    std::nullopt, "Read the onboarding survey", "Dev User", std::nullopt, ActionItemPriority::low),
            };
        }
        return mine;
    };

    // Comparisons.
    m_http.on("POST", QStringLiteral("/api/comparisons")).handle([this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<CreateComparisonRequest>(request);
        if (!form)
            return detail(422, "Malformed request");
        // The ids are counted as sent, so the same id given twice passes this check.
        if (form->itemIds.size() < 2)
            return detail(400, "Choose at least two items to compare");
        ComparisonSet set;
        set.id = newId("cmp-");
        set.title = form->title;
        set.itemIds = form->itemIds;
        set.status = "ready";
        set.createdAt = nowIso();
        set.columns = comparisonColumns();
        // rows is optional and has to hold a vector before the loop can push into it.
        set.rows.emplace();
        for (const std::string& id : form->itemIds) {
            const Item* item = findItem(*account, id);
            // One unknown id ends the whole request. Nothing has been stored by then, because the
            // set joins the list only after the loop.
            if (!item)
                return detail(404, "Item not found");
            set.rows->push_back(comparisonRow(id, item));
        }
        set.schemaRationale = form->intent ? "Columns chosen for: " + *form->intent
                                           : std::string("What the items are, how long, and their main point.");
        // Inserting at the front keeps the newest first, the order in which the list route pages.
        mineOf(*account).comparisons.insert(mineOf(*account).comparisons.begin(), set);
        return reply(200, set);
    });
    m_http.on("GET", QStringLiteral("/api/comparisons")).handle([this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto& all = mineOf(*account).comparisons;
        // A missing or unreadable offset becomes 0. Negative values are raised to 0 because the
        // conversion to size_t below would turn them into a huge index.
        const int offset = std::max(0, queryValue(request, "offset").toInt());
        bool limited = false;
        // limited stays false when the limit is missing or not a number, and then the rest of the
        // list is returned; a negative limit does the same, while 0 gives an empty page. With five
        // sets, offset 1 and limit 2 return the entries at indexes 1 and 2.
        const int limit = queryValue(request, "limit").toInt(&limited);
        std::vector<ComparisonListEntry> page;
        for (std::size_t i = std::size_t(offset); i < all.size(); ++i) {
            if (limited && limit >= 0 && page.size() >= std::size_t(limit))
                break;
            // The values are matched to the entry's fields by position, so their order has to
            // follow the declaration of ComparisonListEntry.
            page.push_back(
                { all[i].id, all[i].title, std::int64_t(all[i].itemIds.size()), all[i].status, all[i].createdAt });
        }
        return reply(200, page);
    });
    auto comparisonRoute = [this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/comparisons/"));
        auto& all = mineOf(*account).comparisons;
        // The size test comes first, so parts[0] is read only when it exists. A path with further
        // segments matches nothing and ends in the 404.
        const auto found = std::find_if(all.begin(), all.end(),
            [&](const ComparisonSet& c) { return parts.size() == 1 && c.id == parts[0].toStdString(); });
        if (found == all.end())
            return detail(404, "Comparison not found");
        if (request.method == "DELETE") {
            all.erase(found);
            return message("Comparison deleted");
        }
        return reply(200, *found);
    };
    m_http.on("GET", QStringLiteral("/api/comparisons/*")).handle(comparisonRoute);
    m_http.on("DELETE", QStringLiteral("/api/comparisons/*")).handle(comparisonRoute);

    // Action items.
    m_http.on("GET", QStringLiteral("/api/action-items")).handle([this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const std::string status = queryValue(request, "status").toStdString();
        const std::string priority = queryValue(request, "priority").toStdString();
        std::vector<ActionItem> matching;
        for (const ActionItem& item : mineOf(*account).actionItems) {
            if (!status.empty() && json::enumToString(item.status) != status)
                continue;
            // Once a priority is asked for, items without one are left out.
            if (!priority.empty() && (!item.priority || json::enumToString(*item.priority) != priority))
                continue;
            matching.push_back(item);
        }
        return reply(200, matching);
    });
    auto actionItemRoute = [this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/action-items/"));
        auto& all = mineOf(*account).actionItems;
        const auto found = std::find_if(all.begin(), all.end(),
            [&](const ActionItem& a) { return parts.size() == 1 && a.id == parts[0].toStdString(); });
        if (found == all.end())
            return detail(404, "Action item not found");
        if (request.method == "DELETE") {
            all.erase(found);
            return message("Action item deleted");
        }
        // Only the "status" key is used. A body that does not decode, lacks the key or names an
        // unknown status leaves the item unchanged and gets a 422.
        const auto change = body<std::map<std::string, std::string>>(request);
        const auto status = change && change->count("status")
            ? json::enumFromString<ActionItemStatus>(change->at("status"))
            : std::nullopt;
        if (!status)
            return detail(422, "Malformed request");
        found->status = *status;
        return reply(200, *found);
    };
    m_http.on("PATCH", QStringLiteral("/api/action-items/*")).handle(actionItemRoute);
    m_http.on("DELETE", QStringLiteral("/api/action-items/*")).handle(actionItemRoute);

    // Reminders.
    m_http.on("GET", QStringLiteral("/api/reminders")).handle([this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const std::string status = queryValue(request, "status").toStdString();
        bool limited = false;
        const int limit = queryValue(request, "limit").toInt(&limited);
        ReminderListResponse list;
        // The limit counts matching reminders, not those looked at. If the earliest is cancelled,
        // a request for scheduled ones with limit 1 skips it and returns the next scheduled one.
        for (const Reminder& reminder : mineOf(*account).reminders) {
            if (!status.empty() && reminder.status != status)
                continue;
            if (limited && limit >= 0 && list.reminders.size() >= std::size_t(limit))
                break;
            list.reminders.push_back(reminder);
        }
        return reply(200, list);
    });
    m_http.on("POST", QStringLiteral("/api/reminders")).handle([this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const auto form = body<ReminderCreateRequest>(request);
        // Trimming serves only this check; the text is stored as it was sent.
        if (!form || QString::fromStdString(form->text).trimmed().isEmpty())
            return detail(422, "A reminder needs a text");
        Reminder reminder;
        reminder.id = newId("rem-");
        reminder.text = form->text;
        reminder.dueAt = form->dueAt;
        reminder.status = "scheduled";
        reminder.source = form->source.value_or("desktop");
        reminder.metadata = form->metadata.value_or(std::map<std::string, JSONValue> {});
        reminder.createdAt = stampNow();
        reminder.updatedAt = reminder.createdAt;
        auto& all = mineOf(*account).reminders;
        // upper_bound needs the list already sorted by due time and places the new reminder after
        // those due at the same moment. With reminders due at 9:00 and 10:00, another for 9:00
        // goes between them.
        all.insert(std::upper_bound(all.begin(), all.end(), reminder,
                       [](const Reminder& a, const Reminder& b) { return a.dueAt < b.dueAt; }),
            reminder);
        return reply(200, reminder);
    });
    m_http.on("POST", QStringLiteral("/api/reminders/*")).handle([this, mineOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QStringList parts = segmentsAfter(request, QStringLiteral("/api/reminders/"));
        // The size is tested first, so parts[1] and the later parts[0] are there to read.
        if (parts.size() != 2 || parts[1] != QLatin1String("cancel"))
            return detail(404, "Not Found");
        auto& all = mineOf(*account).reminders;
        const auto found
            = std::find_if(all.begin(), all.end(), [&](const Reminder& r) { return r.id == parts[0].toStdString(); });
        if (found == all.end())
            return detail(404, "Reminder not found");
        // Cancelling again still succeeds but changes nothing, so updatedAt keeps the time of the
        // first cancellation.
        if (found->status == "scheduled") {
            found->status = "cancelled";
            found->updatedAt = stampNow();
        }
        return reply(200, *found);
    });
}

} // namespace vell::test
