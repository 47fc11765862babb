// Folders of recordings: list, create, rename, delete. Names are sent as
// given; trimming is the caller's.
#include "Client/APIClientCalls.h"
#include "Client/PathSegment.h"
#include "Client/RecordingsClient.h"
#include "Client/RequestBodies.h"

namespace vell {

// Lists, creates, renames and deletes folders, with one request per call. Calls on a single folder
// add its id to /api/folders as one path segment. Only the listing can be cancelled: its token is
// moved into the spec before the request starts.
QCoro::Task<std::vector<Folder>> RecordingsClient::listFolders(CancellationToken cancel)
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/folders"));
    spec.cancellation(std::move(cancel));
    co_return co_await request<std::vector<Folder>>(std::move(spec));
}

QCoro::Task<Folder> RecordingsClient::createFolder(QString name)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/folders"));
    spec.body(FolderNameRequest { name.toStdString() });
    co_return co_await request<Folder>(std::move(spec));
}

// Sends the same FolderNameRequest as createFolder; the PATCH verb and the id in the path are what
// make it a rename.
QCoro::Task<Folder> RecordingsClient::updateFolder(QString folderId, QString name)
{
    APIRequest spec(HTTPMethod::PATCH, QStringLiteral("/api/folders/") + pathSegment(folderId));
    spec.body(FolderNameRequest { name.toStdString() });
    co_return co_await request<Folder>(std::move(spec));
}

QCoro::Task<void> RecordingsClient::deleteFolder(QString folderId)
{
    APIRequest spec(HTTPMethod::DELETE, QStringLiteral("/api/folders/") + pathSegment(folderId));
    co_await requestVoid(std::move(spec));
}

} // namespace vell
