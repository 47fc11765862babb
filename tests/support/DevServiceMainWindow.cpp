// The main window's routes of the development service: folders, bulk
// operations on recordings, deleting one, one recording's detail and audio uploads (the
// audio itself is not kept: an uploaded recording is ready at once).

#include "Models/Folder.h"
#include "Models/RecordingDetail.h"
#include "support/DevServiceShared.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace vell::test {

using namespace devservice;

// Folders by account id.
struct DevService::MainWindowState {
    // A first access through operator[] creates an empty list, so an account without folders needs
    // no setup.
    std::map<QString, std::vector<Folder>> folders;
};

namespace {

// The id after `prefix`, one path segment, or empty.
QString pathId(const RecordedRequest& request, const QString& prefix, const QString& suffix = {})
{
    // Decoded before it is compared, so an escaped slash counts as a separator.
    const QString path = QUrl::fromPercentEncoding(request.path);
    if (!path.startsWith(prefix) || !path.endsWith(suffix))
        return {};
    // For "/api/recordings/r1/star" with the suffix "/star" the length is 23 - 16 - 5 = 2, which
    // leaves "r1".
    const QString id = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    // A deeper path is refused rather than cut short: "r1/star" read without the suffix gives an
    // empty id, so it cannot pass for the recording "r1".
    return id.contains(u'/') ? QString() : id;
}

// Unreadable JSON, a body that is not an object, a missing name and one that is not a string all
// turn into an empty string on the way, so the single check for emptiness covers them along with a
// blank name.
std::optional<QString> nameIn(const RecordedRequest& request)
{
    const QJsonObject object = QJsonDocument::fromJson(request.body).object();
    const QString name = object.value(QStringLiteral("name")).toString().trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace

// The state is created first because the `folders` lambda, which the folder routes share, reaches
// through m_mainWindow at each request.
void DevService::installMainWindowRoutes()
{
    m_mainWindow = std::make_shared<MainWindowState>();
    // The explicit return type matters: without it the lambda would return a copy, and added,
    // renamed or removed folders would be lost.
    auto folders = [this](const Account& account) -> std::vector<Folder>& {
        return m_mainWindow->folders[QString::fromStdString(account.user.id)];
    };

    m_http.on("GET", QStringLiteral("/api/folders")).handle([this, folders](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        return account ? reply(200, folders(*account)) : detail(401, "Not authenticated");
    });

    m_http.on("POST", QStringLiteral("/api/folders")).handle([this, folders](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const std::optional<QString> name = nameIn(request);
        if (!name)
            return detail(422, "Malformed request");
        // Filled by position: id, name, creation time. The id is made without braces so that it
        // fits into a path as it is.
        Folder folder { QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), name->toStdString(),
            timestampOf(QDateTime::currentDateTimeUtc()) };
        folders(*account).push_back(folder);
        return reply(201, folder);
    });

    m_http.on("PATCH", QStringLiteral("/api/folders/*")).handle([this, folders](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        // Empty when the path has further segments; no folder made here has an empty id, so the
        // request then ends in the 404.
        const std::string id = pathId(request, QStringLiteral("/api/folders/")).toStdString();
        const std::optional<QString> name = nameIn(request);
        // Checked before the folder is looked up, so a bad name for an unknown folder gets 422,
        // not 404.
        if (!name)
            return detail(422, "Malformed request");
        for (Folder& folder : folders(*account)) {
            if (folder.id == id) {
                // Recordings point to folders by id, so a rename needs no change in them.
                folder.name = name->toStdString();
                return reply(200, folder);
            }
        }
        return detail(404, "Folder not found");
    });

    m_http.on("DELETE", QStringLiteral("/api/folders/*")).handle([this, folders](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const std::string id = pathId(request, QStringLiteral("/api/folders/")).toStdString();
        // erase_if returns how many it removed. Zero means the folder is unknown, and the handler
        // leaves before any recording is touched.
        if (!std::erase_if(folders(*account), [&](const Folder& folder) { return folder.id == id; }))
            return detail(404, "Folder not found");
        // The recordings stay, out of the folder.
        for (Recording& recording : account->recordings) {
            // A recording without a folder has an empty optional, which never equals a string, so
            // it is passed over.
            if (recording.folderId == id)
                recording.folderId.reset();
        }
        return message("Folder deleted");
    });

    m_http.on("POST", QStringLiteral("/api/recordings/bulk")).handle([this](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        const QJsonObject object = QJsonDocument::fromJson(request.body).object();
        const QString action = object.value(QStringLiteral("action")).toString();
        const QJsonValue folder = object.value(QStringLiteral("folder_id"));
        // Checked before the loop, so a refused request changes nothing. Unreadable JSON gives an
        // empty action and is refused here too.
        if (action != QLatin1String("delete") && action != QLatin1String("restore") && action != QLatin1String("move"))
            return detail(422, "Malformed request");
        // Each id in the list raises exactly one of the two counts. For r1, r1 and an unknown id
        // the reply says 2 processed and 1 failed, since a repeated id is handled again.
        int processed = 0;
        int failed = 0;
        for (const QJsonValue& value : object.value(QStringLiteral("recording_ids")).toArray()) {
            const std::string id = value.toString().toStdString();
            auto found = std::find_if(account->recordings.begin(), account->recordings.end(),
                [&](const Recording& recording) { return recording.id == id; });
            if (found == account->recordings.end()) {
                ++failed;
                continue;
            }
            // With the action checked above, whatever is neither delete nor restore is a move. A
            // move whose folder_id is null, missing or not a string takes the recording out of its
            // folder.
            if (action == QLatin1String("delete"))
                found->deletedAt = timestampOf(QDateTime::currentDateTimeUtc());
            else if (action == QLatin1String("restore"))
                found->deletedAt.reset();
            else if (folder.isString())
                found->folderId = folder.toString().toStdString();
            else
                found->folderId.reset();
            ++processed;
        }
        // The status is 200 even when every id failed; callers have to read the counts.
        return FakeResponse::json(200,
            QByteArray(R"({"processed":)") + QByteArray::number(processed) + R"(,"failed":)"
                + QByteArray::number(failed) + "}");
    });
    // Into the trash, or with "permanent=true" for good (the import's failed
    // upload, the detail page and the list delete this way).
    m_http.on("DELETE", QStringLiteral("/api/recordings/*")).handle([this](const RecordedRequest& request) {
        Account* account = bearerAccount(request);
        if (!account)
            return detail(401, "Not authenticated");
        // Unstarring: "/api/recordings/<id>/star".
        const std::string starred
            = pathId(request, QStringLiteral("/api/recordings/"), QStringLiteral("/star")).toStdString();
        // Has to come before the deletion below, as both share this wildcard route. An empty id
        // means the path does not end in "/star", and the request goes on as a delete.
        if (!starred.empty()) {
            for (Recording& recording : account->recordings) {
                if (recording.id == starred) {
                    recording.starredAt.reset();
                    return reply(200, recording);
                }
            }
            return detail(404, "Recording not found");
        }
        const std::string id = pathId(request, QStringLiteral("/api/recordings/")).toStdString();
        auto found = std::find_if(account->recordings.begin(), account->recordings.end(),
            [&](const Recording& recording) { return recording.id == id; });
        if (id.empty() || found == account->recordings.end())
            return detail(404, "Recording not found");
        // Erasing shifts the recordings behind it in the vector, so pointers to them do not
        // survive this; the upload timer looks its recording up by id for that reason. A recording
        // need not be in the trash first to be removed for good.
        if (request.rawQuery().contains("permanent=true"))
            account->recordings.erase(found);
        else
            found->deletedAt = timestampOf(QDateTime::currentDateTimeUtc());
        return message("Recording deleted");
    });
    // A recording's detail and its audio upload ("/upload") are answered by the
    // library routes, which own the paths under /api/recordings/<id>.
}

} // namespace vell::test
