// The inbox's routes of the development service: the unified inbox over the
// account's recordings and items (cursor pages), items made from links,
// pasted texts and uploaded files, an item's reading and summarising (one
// step per fetch), and its spoken summary (a job, then a short WAV tone).

#include "Models/InboxResponse.h"
#include "Models/Item.h"
#include "Models/ItemListResponse.h"
#include "support/DevServiceShared.h"
#include "support/ToneWav.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace vell::test {

using namespace devservice;

// Items by account id, newest first, with how far each has come.
struct DevService::InboxState {
    // The creation time is kept here as a Timestamp for sorting the inbox, next to the text form
    // in the item itself.
    struct Entry {
        Item item;
        Timestamp created {};
        // Asking for audio sets this to 0, and the second poll after that, when it reaches 2,
        // finishes the job.
        int summaryAudioFetches = -1; // -1: no job asked for
    };
    std::map<QString, std::vector<Entry>> items;
};

namespace {

// "/api/items/42/summary/audio" returns "42" and sets rest to "/summary/audio", with its leading
// slash; "/api/items/42" leaves rest empty. With another prefix the function returns before it
// touches rest, so callers pass in a fresh string.
QString itemPathId(const RecordedRequest& request, QString* rest)
{
    const QString path = QUrl::fromPercentEncoding(request.path);
    const QString prefix = QStringLiteral("/api/items/");
    if (!path.startsWith(prefix))
        return {};
    const QString tail = path.mid(prefix.size());
    const qsizetype slash = tail.indexOf(u'/');
    *rest = slash < 0 ? QString() : tail.mid(slash);
    return slash < 0 ? tail : tail.left(slash);
}

std::string nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// One step of the service's work on an item: fetching, summarizing, ready.
void advance(Item& item)
{
    // The else-if keeps a call to a single step, so a new link needs two calls to become ready.
    // Any other status is left alone, which keeps the summary of a ready item as it is.
    if (item.status == "fetching") {
        item.status = "summarizing";
    } else if (item.status == "summarizing") {
        item.status = "ready";
        ItemSummary summary;
        // The second key point comes from the body, else from the link, else it is an empty
        // string, for which substr(0, 60) is still valid.
        const std::string text = item.body.value_or(item.url.value_or(std::string()));
        summary.summary = "A short summary of " + (item.title ? *item.title : std::string("this material")) + ".";
        summary.keyPoints = std::vector<std::string> { "Saved to the inbox", text.substr(0, 60) };
        // A topic as the service names one: words about the material.
        summary.topics = std::vector<std::string> { item.kind == "note" ? "Notes to self" : "Reading list" };
        item.summary = std::move(summary);
    }
}

// Any status other than "succeeded" counts as work in progress, at 10 percent. The status is
// wrapped in a std::string because comparing two C strings with == would compare their addresses.
SummaryAudioState audioState(const Item& item, const char* status)
{
    SummaryAudioState state;
    state.sourceKind = "item";
    state.sourceId = item.id;
    state.status = status;
    state.stage = status;
    state.progressPercent = std::string(status) == "succeeded" ? 100 : 10;
    state.message = std::string(status) == "succeeded" ? "Summary audio is ready." : "Creating summary audio...";
    return state;
}

// The parts of a multipart body by name: the file part's file name and bytes.
struct UploadForm {
    // An unset optional means the form had no such part; an empty contentType means the file part
    // named no type.
    QString fileName;
    QByteArray contentType;
    QByteArray bytes;
    std::optional<QString> folderId;
    std::optional<QString> title;
};

// Walks the body from one delimiter to the next. The result is nullopt when the header has no
// boundary or no part is named "file"; a body that breaks off keeps the parts read up to then.
std::optional<UploadForm> parseUpload(const RecordedRequest& request)
{
    const QByteArray type = request.header("Content-Type");
    const qsizetype at = type.indexOf("boundary=");
    if (at < 0)
        return std::nullopt;
    // Skips the 9 characters of "boundary=" and takes the rest of the header, so the boundary has
    // to be its last parameter. A quoted one loses its first and last character: "abc" with quotes
    // is 5 long, and mid(1, 3) leaves abc.
    QByteArray boundary = type.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    UploadForm form;
    bool hasFile = false;
    qsizetype position = request.body.indexOf(delimiter);
    while (position >= 0) {
        // The 2 steps over the line break after the delimiter. After the closing delimiter it
        // steps over the two dashes instead, and as no further header block follows, the loop ends
        // at the next check.
        const qsizetype headerStart = position + delimiter.size() + 2;
        const qsizetype headerEnd = request.body.indexOf("\r\n\r\n", headerStart);
        if (headerEnd < 0)
            break;
        const QByteArray headers = request.body.mid(headerStart, headerEnd - headerStart);
        // The line break before a delimiter belongs to the delimiter, so it is part of the search
        // and stays out of the content. The search starts right behind the blank line, so an empty
        // field is found with length 0.
        const qsizetype next = request.body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        const QByteArray content = request.body.mid(headerEnd + 4, next - headerEnd - 4);
        const auto value = [&headers](const QByteArray& key) -> QByteArray {
            // Takes the first match, and name=" also occurs inside filename=", so this relies on
            // name standing before filename in the part's header.
            const qsizetype start = headers.indexOf(key + "=\"");
            if (start < 0)
                return {};
            const qsizetype from = start + key.size() + 2;
            return headers.mid(from, headers.indexOf('"', from) - from);
        };
        const QByteArray name = value("name");
        if (name == "file") {
            hasFile = true;
            form.fileName = QString::fromUtf8(value("filename"));
            form.bytes = content;
            // Splitting at the line feed leaves a carriage return on the line, which trimmed()
            // removes. The lower case is used for the comparison alone; the 13 is the length of
            // "content-type:".
            for (const QByteArray& line : headers.split('\n')) {
                if (line.toLower().startsWith("content-type:"))
                    form.contentType = line.mid(13).trimmed();
            }
        } else if (name == "folder_id") {
            form.folderId = QString::fromUtf8(content);
        } else if (name == "title") {
            form.title = QString::fromUtf8(content);
        }
        // Steps over the line break so that position is at the delimiter again, as the top of the
        // loop expects.
        position = next + 2;
    }
    if (!hasFile)
        return std::nullopt;
    return form;
}

} // namespace

void DevService::installInboxRoutes()
{
    // findItem reads the same state, so these routes have to be installed before it is called.
    m_inbox = std::make_shared<InboxState>();
    // The reference leads into the stored list, so changes through it last. An account without
    // items gets an empty list on first use.
    auto itemsOf = [this](const Account& account) -> std::vector<InboxState::Entry>& {
        return m_inbox->items[QString::fromStdString(account.user.id)];
    };
    // The pointer holds until an item is added to or erased from the account's list, since both
    // can move the entries.
    auto find = [itemsOf](Account& account, const QString& id) -> InboxState::Entry* {
        for (InboxState::Entry& entry : itemsOf(account)) {
            if (QString::fromStdString(entry.item.id) == id)
                return &entry;
        }
        return nullptr;
    };
    // Fills in the id, the creation time and the state; the caller has to set the status, which
    // decides where advance() starts. Inserting at the front keeps the list newest first. The
    // returned reference is good until the list changes, so the callers answer with it at once.
    auto addItem = [itemsOf](Account& account, Item item) -> Item& {
        item.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        item.createdAt = nowText();
        item.state = "ready";
        auto& items = itemsOf(account);
        items.insert(
            items.begin(), InboxState::Entry { std::move(item), timestampOf(QDateTime::currentDateTimeUtc()) });
        return items.front().item;
    };

    m_http.on("GET", QStringLiteral("/api/inbox")).handle([this, itemsOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QUrlQuery query(QString::fromUtf8(request.rawQuery()));
        const QString kind = query.queryItemValue(QStringLiteral("source_kind"));
        const QString folder = query.queryItemValue(QStringLiteral("folder_id"));
        bool limitOk = false;
        // A limit is required here: a missing or non-numeric one is refused. A missing cursor
        // reads as 0, the first page.
        const int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&limitOk);
        const int offset = query.queryItemValue(QStringLiteral("cursor")).toInt();
        if (!limitOk || limit < 1 || offset < 0)
            return detail(422, "Malformed request");
        std::vector<InboxRow> rows;
        if (kind.isEmpty() || kind == QLatin1String("item")) {
            // Statuses are shown as they stand: listing the inbox does not move an item on, unlike
            // the item routes.
            for (const InboxState::Entry& entry : itemsOf(*account)) {
                // An item without a folder differs from any folder asked for, so a folder filter
                // drops it too.
                if (!folder.isEmpty() && entry.item.folderId != folder.toStdString())
                    continue;
                InboxRow row;
                // The prefix keeps the row ids of the two sources apart, while sourceId holds the
                // bare id for later requests.
                row.id = "item:" + entry.item.id;
                row.sourceKind = InboxSourceKind::item;
                row.sourceId = entry.item.id;
                row.detail = { InboxSourceKind::item, entry.item.id };
                row.title = entry.item.title;
                row.sourceLabel = "Material";
                row.sublabel = entry.item.kind;
                row.activityAt = entry.created;
                row.createdAt = entry.created;
                // Whatever is not ready yet, fetching or summarizing, shows as processing.
                row.status = entry.item.status == "ready" ? InboxStatus::ready : InboxStatus::processing;
                row.folderId = entry.item.folderId;
                rows.push_back(std::move(row));
            }
        }
        if (kind.isEmpty() || kind == QLatin1String("recording")) {
            for (const Recording& recording : account->recordings) {
                // Deleted recordings are still in the account's list, marked by deletedAt, and
                // must be left out here.
                if (recording.deletedAt || (!folder.isEmpty() && recording.folderId != folder.toStdString()))
                    continue;
                InboxRow row;
                row.id = "recording:" + recording.id;
                row.sourceKind = InboxSourceKind::recording;
                row.sourceId = recording.id;
                row.detail = { InboxSourceKind::recording, recording.id };
                row.title = recording.title;
                row.sourceLabel = "Recording";
                row.activityAt = recording.createdAt;
                row.createdAt = recording.createdAt;
                row.status = recording.status == RecordingStatus::ready ? InboxStatus::ready
                    : recording.status == RecordingStatus::failed       ? InboxStatus::failed
                                                                        : InboxStatus::processing;
                row.durationSeconds = recording.durationSeconds;
                row.folderId = recording.folderId;
                rows.push_back(std::move(row));
            }
        }
        // The rows arrive as two blocks, items and then recordings, and are merged by time here.
        // This must come before the page is cut. At equal times items stay ahead of recordings.
        std::stable_sort(
            rows.begin(), rows.end(), [](const InboxRow& a, const InboxRow& b) { return a.activityAt > b.activityAt; });
        InboxResponse page;
        // The cursor is the index of the next row. With 5 rows and a limit of 2, cursor 2 gives
        // rows 2 and 3 and the next cursor "4"; cursor 4 gives the last row and no further cursor.
        // A cursor past the end is held to the row count and gives an empty page.
        const auto from = std::min<std::size_t>(static_cast<std::size_t>(offset), rows.size());
        const auto to = std::min<std::size_t>(from + static_cast<std::size_t>(limit), rows.size());
        page.rows.assign(
            rows.begin() + static_cast<std::ptrdiff_t>(from), rows.begin() + static_cast<std::ptrdiff_t>(to));
        page.hasMore = to < rows.size();
        if (page.hasMore)
            page.nextCursor = std::to_string(to);
        return reply(200, page);
    });

    m_http.on("POST", QStringLiteral("/api/items")).handle([this, addItem](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        // Unreadable JSON becomes an empty object, and a value of another type reads as an empty
        // string, so the check on source and kind catches both.
        const QJsonObject object = QJsonDocument::fromJson(request.body).object();
        const QString source = object.value(QStringLiteral("source")).toString();
        const QString kind = object.value(QStringLiteral("kind")).toString();
        if (source.isEmpty() || kind.isEmpty())
            return detail(422, "Malformed request");
        Item item;
        item.source = source.toStdString();
        item.kind = kind.toStdString();
        // The type check keeps a missing field unset, so that it does not turn into an empty
        // string; the same goes for the three below.
        if (object.value(QStringLiteral("url")).isString())
            item.url = object.value(QStringLiteral("url")).toString().toStdString();
        if (object.value(QStringLiteral("body")).isString())
            item.body = object.value(QStringLiteral("body")).toString().toStdString();
        if (object.value(QStringLiteral("title")).isString())
            item.title = object.value(QStringLiteral("title")).toString().toStdString();
        if (object.value(QStringLiteral("folder_id")).isString())
            item.folderId = object.value(QStringLiteral("folder_id")).toString().toStdString();
        // The first step, so the item takes two advancing fetches to become ready.
        item.status = "fetching";
        return reply(201, addItem(*account, std::move(item)));
    });

    m_http.on("POST", QStringLiteral("/api/items/upload")).handle([this, addItem](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const std::optional<UploadForm> form = parseUpload(request);
        if (!form || form->fileName.isEmpty())
            return detail(422, "Malformed request");
        // Audio and video become a recording that the service transcribes.
        if (form->contentType.startsWith("audio/") || form->contentType.startsWith("video/")) {
            // The recording goes to the account's recordings and not to the items, so it turns up
            // in the inbox but not under /api/items. It is stored as ready at once, although the
            // answer says "processing"; recording_id tells the client which one to open.
            Recording recording;
            recording.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            recording.title = form->title ? form->title->toStdString() : form->fileName.toStdString();
            recording.status = RecordingStatus::ready;
            recording.createdAt = timestampOf(QDateTime::currentDateTimeUtc());
            if (form->folderId)
                recording.folderId = form->folderId->toStdString();
            account->recordings.insert(account->recordings.begin(), recording);
            return FakeResponse::json(202,
                QByteArray::fromStdString(
                    nlohmann::json { { "status", "processing" }, { "recording_id", recording.id } }.dump()));
        }
        Item item;
        item.source = "upload";
        item.kind = "document";
        item.title = form->title ? form->title->toStdString() : form->fileName.toStdString();
        item.sourceRef = form->fileName.toStdString();
        // Other documents, such as a PDF, get no body, and their summary is built without any of
        // their text.
        if (form->contentType.startsWith("text/") || form->contentType == "application/json")
            item.body = QString::fromUtf8(form->bytes).toStdString();
        if (form->folderId)
            item.folderId = form->folderId->toStdString();
        // The bytes are already here, so the fetching step is skipped and a single advancing fetch
        // makes the item ready.
        item.status = "summarizing";
        return reply(201, addItem(*account, std::move(item)));
    });

    m_http.on("GET", QStringLiteral("/api/items")).handle([this, itemsOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const std::string source = queryValue(request, "source").toStdString();
        const std::string kind = queryValue(request, "kind").toStdString();
        const QString folder = queryValue(request, "folder_id");
        bool limited = false;
        // Unlike in the inbox, the limit is optional; without a valid one, the whole list from the
        // offset on is returned.
        const int limit = queryValue(request, "limit").toInt(&limited);
        const int offset = std::max(0, queryValue(request, "offset").toInt());
        ItemListResponse list;
        for (InboxState::Entry& entry : itemsOf(*account)) {
            // Runs before the filters, so one list request moves on every item of the account,
            // including those it does not return.
            advance(entry.item);
            if ((!source.empty() && entry.item.source != source) || (!kind.empty() && entry.item.kind != kind)
                || (!folder.isEmpty() && entry.item.folderId != folder.toStdString()))
                continue;
            // Total counts each match before the page is applied. With three matches, offset 1 and
            // limit 1, the first is skipped (0 < 1), the second is kept, the third finds the page
            // full, and total ends at 3.
            if (list.total++ < offset || (limited && limit >= 0 && list.items.size() >= std::size_t(limit)))
                continue;
            const Item& item = entry.item;
            ItemListEntry row;
            row.id = item.id;
            row.source = item.source;
            row.url = item.url;
            row.kind = item.kind;
            row.title = item.title;
            row.state = item.state;
            row.status = item.status;
            row.error = item.error;
            row.folderId = item.folderId;
            row.occurredAt = item.occurredAt;
            row.createdAt = item.createdAt;
            // The list tells that a summary exists without sending it; opening the item gives the
            // whole of it.
            row.hasSummary = item.summary.has_value();
            list.items.push_back(std::move(row));
        }
        return reply(200, list);
    });

    m_http.on("GET", QStringLiteral("/api/items/*")).handle([this, find](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        QString rest;
        // This call also fills rest, which the branches below depend on.
        InboxState::Entry* entry = find(*account, itemPathId(request, &rest));
        if (!entry)
            return detail(404, "Item not found");
        if (rest.isEmpty()) {
            advance(entry->item);
            // The first test keeps the counter at -1 while no job was asked for. After a request
            // it starts at 0: the first fetch makes it 1, the second makes it 2 and the audio
            // succeeds. Opening the item and polling the audio route share this counter, so one of
            // each is enough.
            if (entry->summaryAudioFetches >= 0 && ++entry->summaryAudioFetches >= 2)
                entry->item.summaryAudio = audioState(entry->item, "succeeded");
            return reply(200, entry->item);
        }
        if (rest == QLatin1String("/summary/audio")) {
            // Polled while the audio is made, as the item itself is.
            if (entry->summaryAudioFetches >= 0 && ++entry->summaryAudioFetches >= 2)
                entry->item.summaryAudio = audioState(entry->item, "succeeded");
            return entry->item.summaryAudio ? reply(200, *entry->item.summaryAudio) : detail(404, "No summary audio");
        }
        if (rest == QLatin1String("/summary/audio/file")) {
            // The file is served only once the job has succeeded. This branch does not count as a
            // poll, so a client has to poll one of the two routes above first.
            if (!entry->item.summaryAudio || entry->item.summaryAudio->status != "succeeded")
                return detail(404, "No summary audio");
            FakeResponse response;
            response.status = 200;
            response.header("Content-Type", "audio/wav");
            response.body = toneWav(1.5, 0.5);
            return response;
        }
        return detail(404, "Not Found");
    });

    m_http.on("POST", QStringLiteral("/api/items/*")).handle([this, find](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        QString rest;
        InboxState::Entry* entry = find(*account, itemPathId(request, &rest));
        if (!entry || rest != QLatin1String("/summary/audio"))
            return detail(404, "Item not found");
        // Asking again restarts the job: the counter goes back to 0 and "queued" replaces a
        // finished state, so the file is refused until two more polls.
        entry->summaryAudioFetches = 0;
        entry->item.summaryAudio = audioState(entry->item, "queued");
        return reply(202, *entry->item.summaryAudio);
    });

    m_http.on("DELETE", QStringLiteral("/api/items/*")).handle([this, itemsOf](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        QString rest;
        const std::string id = itemPathId(request, &rest).toStdString();
        // The rest is tested first, so a path such as "/api/items/42/summary/audio" erases
        // nothing. An erase count of 0 means the account has no such item.
        if (!rest.isEmpty()
            || !std::erase_if(itemsOf(*account), [&](const InboxState::Entry& entry) { return entry.item.id == id; }))
            return detail(404, "Item not found");
        return message("Item deleted");
    });
}

// Looks the account up with find(), so a query does not add an empty list as operator[] would, and
// it leaves the item's status where it is. The pointer holds until the account's items change.
const Item* DevService::findItem(const Account& account, const std::string& itemId) const
{
    const auto mine = m_inbox->items.find(QString::fromStdString(account.user.id));
    if (mine == m_inbox->items.end())
        return nullptr;
    for (const InboxState::Entry& entry : mine->second) {
        if (entry.item.id == itemId)
            return &entry.item;
    }
    return nullptr;
}

} // namespace vell::test
