// A recording's summary, summary-generation job, spoken summary with its
// audio file, and the export as a text document.
#include "Client/APIClientCalls.h"
#include "Client/ClientFailures.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/NetworkTransfer.h"
#include "Client/PathSegment.h"
#include "Foundation/Json/JsonDecodeError.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <QUtf8StringView>

namespace vell {

QCoro::Task<Summary> APIClient::getSummary(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary"));
    co_return co_await request<Summary>(std::move(spec));
}

QCoro::Task<Summary> APIClient::generateSummary(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/generate-summary"));
    co_return co_await request<Summary>(std::move(spec));
}

QCoro::Task<SummaryGenerationState> APIClient::getSummaryGeneration(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary-generation"));
    co_return co_await request<SummaryGenerationState>(std::move(spec));
}

QCoro::Task<SummaryGenerationState> APIClient::startSummaryGeneration(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/summary-generation"));
    co_return co_await request<SummaryGenerationState>(std::move(spec));
}

QCoro::Task<SummaryAudioState> APIClient::getSummaryAudio(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary/audio"));
    co_return co_await request<SummaryAudioState>(std::move(spec));
}

QCoro::Task<SummaryAudioState> APIClient::generateSummaryAudio(QString recordingId)
{
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/summary/audio"));
    co_return co_await request<SummaryAudioState>(std::move(spec));
}

QCoro::Task<QByteArray> APIClient::downloadSummaryAudio(QString recordingId)
{
    APIRequest spec(HTTPMethod::GET, recordingPath(recordingId, "/summary/audio/file"));
    spec.deadline(kLargeDownloadDeadlineSeconds);
    co_return co_await requestData(std::move(spec));
}

// Its own road: straight to the session, without the send step's log
// lines, breadcrumbs or token refresh; each failure is reported once here.
QCoro::Task<QString> APIClient::exportRecording(QString recordingId, QString format, std::optional<QString> locale)
{
    const QString path = recordingPath(recordingId, "/export");
    const QString method = QStringLiteral("GET");
    const QVariantMap extras { { QStringLiteral("format"), format } };
    APIRequest spec(HTTPMethod::GET, path);
    spec.query(QueryList().add("format", format).addIf("locale", locale).items())
        .road(RequestRoad::bare)
        .deadline(kLargeDownloadDeadlineSeconds);
    BuiltRequest built = makeRequest(spec);

    const auto alive = m_lifetime.alive();
    std::optional<HTTPReply> reply;
    std::exception_ptr failure;
    try {
        CancellationToken never;
        reply = co_await NetworkTransfer::send(m_session.data(), std::move(built), std::move(never));
    } catch (...) {
        failure = std::current_exception();
    }
    throwIfClosed(alive, this);
    auto fail = [&](const APIError& error) {
        CrashReporting::reportRequestFailure(method, path, error, extras);
        return error;
    };
    if (failure)
        throw fail(clientfailures::networkErrorFrom(failure));
    if (!reply)
        throw fail(APIError::networkError(clientfailures::badServerResponse()));
    if (reply->statusCode != 200)
        throw fail(APIError::httpError(reply->statusCode, QStringLiteral("Export failed")));
    if (!QUtf8StringView(reply->body).isValidUtf8()) {
        const json::DecodeError corrupted(json::DecodeError::Kind::invalidValue, std::string(), "Invalid UTF-8 data");
        throw fail(APIError::decodingError(std::make_exception_ptr(corrupted)));
    }
    co_return QString::fromUtf8(reply->body);
}

} // namespace vell
