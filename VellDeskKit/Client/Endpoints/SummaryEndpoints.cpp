// A recording's summary, summary-generation job, spoken summary with its
// audio file, and the export as a text document.
#include "Client/APIClientCalls.h"
#include "Client/ClientFailures.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/NetworkTransfer.h"
#include "Client/PathSegment.h"
#include "Client/RecordingsClient.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <QUtf8StringView>

namespace vell {

// Reads and generates a recording's summary and its spoken form, and exports the recording as
// text. generateSummary returns the Summary itself, while startSummaryGeneration returns a state
// that getSummaryGeneration can read again later. The spoken summary has a state too, with its
// bytes fetched by a separate call. exportRecording awaits sendBare and sorts the outcome itself,
// where the other calls leave that to request or requestData.
QCoro::Task<Summary> RecordingsClient::getSummary(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary"));
    co_return co_await request<Summary>(std::move(spec));
}

QCoro::Task<Summary> RecordingsClient::generateSummary(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/generate-summary"));
    co_return co_await request<Summary>(std::move(spec));
}

QCoro::Task<SummaryGenerationState> RecordingsClient::getSummaryGeneration(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary-generation"));
    co_return co_await request<SummaryGenerationState>(std::move(spec));
}

QCoro::Task<SummaryGenerationState> RecordingsClient::startSummaryGeneration(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/summary-generation"));
    co_return co_await request<SummaryGenerationState>(std::move(spec));
}

QCoro::Task<SummaryAudioState> RecordingsClient::getSummaryAudio(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary/audio"));
    co_return co_await request<SummaryAudioState>(std::move(spec));
}

QCoro::Task<SummaryAudioState> RecordingsClient::generateSummaryAudio(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/summary/audio"));
    co_return co_await request<SummaryAudioState>(std::move(spec));
}

QCoro::Task<QByteArray> RecordingsClient::downloadSummaryAudio(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary/audio/file"));
    spec.deadline(APIClient::kLargeDownloadDeadlineSeconds);
    co_return co_await requestData(std::move(spec));
}

// Its own road: straight to the session, without the send step's log
// lines, breadcrumbs or token refresh; each failure is reported once here.
QCoro::Task<QString> RecordingsClient::exportRecording(
    QString recordingId, QString format, std::optional<QString> locale)
{
    // Kept without the query because failure reports use it too; the format reaches them through
    // extras.
    const QString path = recordingPath(recordingId, "/export");
    const QString method = QStringLiteral("GET");
    const QVariantMap extras { { QStringLiteral("format"), format } };
    APIRequest spec(HTTPMethod::GET, path);
    spec.query(QueryList().add("format", format).addIf("locale", locale).items())
        .road(RequestRoad::bare)
        .deadline(APIClient::kLargeDownloadDeadlineSeconds);
    BuiltRequest built = m_client.makeRequest(spec);

    APIClient::BareOutcome outcome = co_await m_client.sendBare(std::move(built));
    // These refer into outcome, which lives in the coroutine frame to the end, so they stay valid
    // through the checks below.
    const std::optional<HTTPReply>& reply = outcome.reply;
    const std::exception_ptr& failure = outcome.failure;
    // Reports an error and hands it back by value, so that "throw fail(...)" does both in one
    // step.
    auto fail = [&](const APIError& error) {
        CrashReporting::reportRequestFailure(method, path, error, extras);
        return error;
    };
    // A transport failure is checked first, so its cause is kept; a missing reply counts as a bad
    // server response only when no failure explains it.
    if (failure)
        throw fail(clientfailures::networkErrorFrom(failure));
    // Must come before the checks below, which dereference the reply.
    if (!reply)
        throw fail(APIError::networkError(clientfailures::badServerResponse()));
    // Exactly 200 passes; another success code such as 204 is reported as an error too.
    if (reply->statusCode != 200)
        throw fail(APIError::httpError(reply->statusCode, QStringLiteral("Export failed")));
    // QString::fromUtf8 does not fail on invalid bytes but puts replacement characters in their
    // place, so without this check a damaged export would pass for a good one. A body that ends in
    // a lone 0xC3 is refused; an empty body is valid and gives an empty text.
    if (!QUtf8StringView(reply->body).isValidUtf8()) {
        const json::DecodeError corrupted(json::DecodeError::Kind::invalidValue, std::string(), "Invalid UTF-8 data");
        throw fail(APIError::decodingError(std::make_exception_ptr(corrupted)));
    }
    co_return QString::fromUtf8(reply->body);
}

} // namespace vell
