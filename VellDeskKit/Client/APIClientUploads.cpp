// The client's multipart uploads: the transport's send step for them, and
// voice enrollment, inbox items and recording audio. Bodies are staged on a
// worker thread and streamed from the staging file, which is removed on every
// road.
#include "Client/APIClientCalls.h"
#include "Client/AccountClient.h"
#include "Client/InboxClient.h"
#include "Client/MultipartWriter.h"
#include "Client/NetworkTransfer.h"
#include "Client/PathSegment.h"
#include "Client/RecordingsClient.h"
#include "Client/RequestBodies.h"
#include "Foundation/Async/Captured.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrentRun>

namespace vell {

namespace {

// Handed to spec.timeout() by voice enrollment and item uploads; the overall limit for the
// transfer is set separately through deadline().
constexpr double kUploadTimeoutSeconds = 120.0;
// Ten minutes, five times the value above, for recording audio.
constexpr double kRecordingUploadTimeoutSeconds = 600.0;

// Made locally, without asking the server, yet in the shape of an HTTP 413, so callers handle both
// alike. The text says 200MB as a literal while the checks compare with APIClient::maxUploadBytes;
// change the two together.
APIError fileTooLarge()
{
    return APIError::httpError(413, QStringLiteral("File too large. Maximum size is 200MB."));
}

// Holds one of two results: `staged` when the writer returned, `error` when it threw.
struct StageOutcome {
    std::optional<MultipartWriter::Staged> staged;
    std::exception_ptr error;
};

// Runs a writer on the thread pool (pass a named writer: g++ 12 mishandles
// temporaries built inside a co_await call) so a large copy never blocks the main loop.
template <class Writer> QCoro::Task<MultipartWriter::Staged> stageOnWorker(Writer writer)
{
    // The pool thread works on its own copy of the writer. That copy is const inside this lambda,
    // so a writer needs a const call operator.
    QFuture<StageOutcome> future = QtConcurrent::run([writer] {
        StageOutcome outcome;
        try {
            outcome.staged = writer();
        } catch (...) {
            // QtConcurrent passes on only exceptions derived from QException and replaces others
            // with QUnhandledException. Carrying the exception as a value keeps its real type for
            // the rethrow below.
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    StageOutcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // With no error the writer has returned, so `staged` holds a value here.
    co_return *outcome.staged;
}

} // namespace

// Takes over the staging file: once called, removing it is this method's job and not the caller's.
// The outcome is captured first and unwrapped by take() last, so the removal happens between the
// two.
QCoro::Task<HTTPReply> APIClient::sendUpload(BuiltRequest request, QString path, QString stagingPath, QVariantMap extra)
{
    request.bodyFilePath = stagingPath;
    // A QPointer turns null if the network manager is destroyed while the upload waits, so the
    // lambda never passes on a dangling pointer.
    QPointer<QNetworkAccessManager> session = m_session;
    UploadOperation upload = [session](const BuiltRequest& built) {
        CancellationToken never;
        return NetworkTransfer::send(session.data(), built, never);
    };
    QString method = QStringLiteral("POST");
    // The file has to stay until this finishes, because a retry streams the body again from its
    // start.
    auto reply = co_await captured(
        performUpload(std::move(request), std::move(path), std::move(method), std::move(extra), std::move(upload)));
    QFile::remove(stagingPath);
    co_return std::move(reply).take();
}

QCoro::Task<VoiceEnrollmentResponse> AccountClient::enrollVoice(QByteArray audio, QString fileName, QString mimeType,
    std::optional<QString> displayName, std::optional<QString> personId)
{
    QString path = QStringLiteral("/api/voice-enrollment");
    // One boundary goes to both the request header and the writer. If they differed, the server
    // could not split the body into its parts.
    const QString boundary = MultipartWriter::makeBoundary();
    APIRequest spec(HTTPMethod::POST, path);
    spec.timeout(kUploadTimeoutSeconds).deadline(APIClient::kUploadDeadlineSeconds).multipart(boundary);
    // Built before staging, so a failure here leaves no staging file behind.
    BuiltRequest request = m_client.makeRequest(spec);
    // Captures by value because the writer runs on another thread. Copying `audio` shares its
    // reference-counted buffer and does not duplicate the bytes.
    auto writer = [=] {
        return MultipartWriter::writeVoiceEnrollment(audio, fileName, mimeType, displayName, personId, boundary);
    };
    const MultipartWriter::Staged staged = co_await stageOnWorker(writer);
    QVariantMap noExtras;
    const HTTPReply reply
        = co_await m_client.sendUpload(std::move(request), std::move(path), staged.path, std::move(noExtras));
    co_return APIClient::decodeReply<VoiceEnrollmentResponse>(reply.body);
}

QCoro::Task<ItemUploadOutcome> InboxClient::uploadItem(
    QString localPath, std::optional<QString> folderId, std::optional<QString> title, UploadProgress progress)
{
    QString path = QStringLiteral("/api/items/upload");
    const QString boundary = MultipartWriter::makeBoundary();
    APIRequest spec(HTTPMethod::POST, path);
    spec.timeout(kUploadTimeoutSeconds).deadline(APIClient::kUploadDeadlineSeconds).multipart(boundary);
    BuiltRequest request = m_client.makeRequest(spec);
    request.uploadProgress = std::move(progress);
    auto writer = [=] { return MultipartWriter::writeItemUpload(localPath, folderId, title, boundary); };
    const MultipartWriter::Staged staged = co_await stageOnWorker(writer);
    QVariantMap noExtras;
    const HTTPReply reply
        = co_await m_client.sendUpload(std::move(request), std::move(path), staged.path, std::move(noExtras));
    // A 202 reply carries a processing marker with a recording id, not an item, so the status has
    // to be checked before the body is decoded.
    if (reply.statusCode == 202) {
        const auto marker = APIClient::decodeReply<MediaProcessingMarker>(reply.body);
        co_return ItemUploadOutcome::recording(marker.status, marker.recordingId);
    }
    co_return ItemUploadOutcome::item(APIClient::decodeReply<Item>(reply.body));
}

// Checks the size twice: on the source before any copying, and on the bytes staged, which are what
// would be sent.
QCoro::Task<RecordingDetail> RecordingsClient::uploadRecordingAudio(
    QString recordingId, QString localPath, std::optional<qint64> durationSeconds, UploadProgress progress)
{
    QString path = QStringLiteral("/api/recordings/") + pathSegment(recordingId) + QStringLiteral("/upload");
    const QFileInfo info(localPath);
    if (!info.exists())
        throw StagingFileError(QStringLiteral("Cannot read the recording to upload: ") + info.fileName());
    // A file of exactly maxUploadBytes passes; one byte more is refused before anything is staged.
    if (info.size() > APIClient::maxUploadBytes)
        throw fileTooLarge();
    const QString boundary = MultipartWriter::makeBoundary();
    APIRequest spec(HTTPMethod::POST, path);
    spec.timeout(kRecordingUploadTimeoutSeconds).deadline(APIClient::kUploadDeadlineSeconds).multipart(boundary);
    BuiltRequest request = m_client.makeRequest(spec);
    request.uploadProgress = std::move(progress);
    const QString fileName = info.fileName();
    // suffix() is the text after the last dot: "memo.final.m4a" gives "m4a".
    const QString mimeType = MultipartWriter::recordingUploadMimeType(info.suffix());
    auto writer = [=] {
        return MultipartWriter::writeRecordingUpload(localPath, fileName, mimeType, boundary, durationSeconds);
    };
    const MultipartWriter::Staged staged = co_await stageOnWorker(writer);
    // The source may have grown since `info` read its size. sendUpload has not run yet, so the
    // staging file must be removed here before throwing.
    if (staged.fileBytes > APIClient::maxUploadBytes) {
        QFile::remove(staged.path);
        throw fileTooLarge();
    }
    QVariantMap extras { { QStringLiteral("recordingId"), recordingId } };
    const HTTPReply reply
        = co_await m_client.sendUpload(std::move(request), std::move(path), staged.path, std::move(extras));
    co_return APIClient::decodeReply<RecordingDetail>(reply.body);
}

} // namespace vell
