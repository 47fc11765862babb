// Recordings: create, list (library, trash, starred), read, rename, move,
// trash or delete, restore, bulk operations, share links, the transcript
// alone, and stars. The operations send what they are given.
#include "Client/APIClientCalls.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/PathSegment.h"
#include "Client/RecordingsClient.h"
#include "Client/RequestBodies.h"
#include "Models/CreateRecordingRequest.h"

namespace vell {

namespace {

// Carries out operations on recordings, one HTTP request each, with filters in the query, new
// values in the body and a single recording's id in the path. Renaming and moving are the same
// PATCH with the same body type and differ in the fields they fill. typeText serves that body,
// which takes the type as text where CreateRecordingRequest takes the enumeration itself; an
// absent type stays nullopt.
std::optional<std::string> typeText(const std::optional<RecordingType>& type)
{
    return type ? std::optional<std::string>(json::enumToString(*type)) : std::nullopt;
}

} // namespace

// skip, limit and trashed are sent each time, so the request states outright whether it wants the
// trash. With skip 0, limit 50 and no filters the items are skip=0, limit=50 and trashed=false.
QCoro::Task<std::vector<Recording>> RecordingsClient::listRecordings(int skip, int limit,
    std::optional<RecordingType> type, std::optional<QString> folderId, bool trashed, CancellationToken cancel)
{
    QueryList query;
    query.addNumber("skip", skip).addNumber("limit", limit).addBool("trashed", trashed);
    query.addRawIf("type", type).addIf("folder_id", folderId);
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/recordings"));
    spec.query(query.items());
    spec.cancellation(std::move(cancel));
    co_return co_await request<std::vector<Recording>>(std::move(spec));
}

QCoro::Task<Recording> RecordingsClient::createRecording(
    std::optional<QString> title, RecordingType type, QString language, std::optional<QString> folderId)
{
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/recordings"));
    spec.body(CreateRecordingRequest { stdText(title), type, language.toStdString(), stdText(folderId) });
    co_return co_await request<Recording>(std::move(spec));
}

QCoro::Task<RecordingDetail> RecordingsClient::getRecording(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId));
    co_return co_await request<RecordingDetail>(std::move(spec));
}

QCoro::Task<Recording> RecordingsClient::updateRecording(
    QString recordingId, std::optional<QString> title, std::optional<RecordingType> type)
{
    APIRequest spec(HTTPMethod::PATCH, recordingPath(recordingId));
    // The last two fields concern the folder. The flag must stay false here: nullopt with true is
    // what moveRecording sends for a recording that is to have no folder, so a rename would also
    // ask for a move.
    spec.body(UpdateRecordingRequestBody { stdText(title), typeText(type), std::nullopt, false });
    co_return co_await request<Recording>(std::move(spec));
}

QCoro::Task<Recording> RecordingsClient::moveRecording(QString recordingId, std::optional<QString> folderId)
{
    APIRequest spec(HTTPMethod::PATCH, recordingPath(recordingId));
    // The flag is true even when folderId is absent, which sets "no folder" apart from "folder not
    // mentioned", the nullopt with false of updateRecording. Title and type stay nullopt, as a
    // move does not change them.
    spec.body(UpdateRecordingRequestBody { std::nullopt, std::nullopt, stdText(folderId), true });
    co_return co_await request<Recording>(std::move(spec));
}

QCoro::Task<void> RecordingsClient::deleteRecording(QString recordingId, bool permanent, CancellationToken cancel)
{
    APIRequest spec(HTTPMethod::DELETE, recordingPath(recordingId));
    // The query item is added only for a permanent deletion; otherwise the DELETE goes out without
    // a query and not with permanent=false.
    if (permanent)
        spec.query(QueryList().addBool("permanent", true).items());
    spec.cancellation(std::move(cancel));
    co_await requestVoid(std::move(spec));
}

QCoro::Task<Recording> RecordingsClient::restoreRecording(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/restore"));
    co_return co_await request<Recording>(std::move(spec));
}

// One request covers the whole list, with the ids in the given order and duplicates kept; an empty
// list still results in a request. The folder is passed on whatever the action is, so the caller
// supplies it where the action needs one.
QCoro::Task<BulkRecordingOperationResponse> RecordingsClient::performBulkRecordingOperation(
    QStringList recordingIds, BulkRecordingAction action, std::optional<QString> folderId)
{
    BulkRecordingOperationRequest body;
    for (const QString& id : recordingIds)
        body.recordingIds.push_back(id.toStdString());
    body.action = action;
    body.folderId = stdText(folderId);
    APIRequest spec(HTTPMethod::POST, QStringLiteral("/api/recordings/bulk"));
    // The body is moved into the spec, so its fields must be complete before this line.
    spec.body(std::move(body));
    co_return co_await request<BulkRecordingOperationResponse>(std::move(spec));
}

QCoro::Task<RecordingShareLink> RecordingsClient::shareRecording(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/share"));
    co_return co_await request<RecordingShareLink>(std::move(spec));
}

QCoro::Task<std::vector<Segment>> RecordingsClient::getTranscript(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/transcript"));
    co_return co_await request<std::vector<Segment>>(std::move(spec));
}

QCoro::Task<Recording> RecordingsClient::starRecording(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/star"));
    co_return co_await request<Recording>(std::move(spec));
}

// Only the "/star" suffix keeps this DELETE apart from the one that deletes the recording. The
// reply is decoded as a Recording, so it goes through request and not requestVoid as in
// deleteRecording.
QCoro::Task<Recording> RecordingsClient::unstarRecording(QString recordingId)
{
    APIRequest spec(HTTPMethod::DELETE, recordingPath(recordingId, "/star"));
    co_return co_await request<Recording>(std::move(spec));
}

QCoro::Task<std::vector<Recording>> RecordingsClient::listStarredRecordings()
{
    APIRequest spec(HTTPMethod::GET, QStringLiteral("/api/recordings"));
    // Uses the path of listRecordings, but starred=true is the only item: no skip, limit or
    // trashed goes along, so the extent of the list is left to the service.
    spec.query(QueryList().addBool("starred", true).items());
    co_return co_await request<std::vector<Recording>>(std::move(spec));
}

} // namespace vell
