// Recording transcripts: saving the transcript gathered live.
#include "Client/APIClient.h"
#include "Client/PathSegment.h"
#include "Client/RequestBodies.h"

namespace vell {

QCoro::Task<RecordingDetail> APIClient::saveTranscript(
    QString recordingId, std::vector<LiveTranscriptSegment> segments, std::int64_t durationSeconds)
{
    QString path = QStringLiteral("/api/recordings/") + pathSegment(recordingId) + QStringLiteral("/transcript");
    SaveTranscriptRequest transcript;
    transcript.durationSeconds = durationSeconds;
    transcript.segments.reserve(segments.size());
    for (auto& segment : segments)
        transcript.segments.push_back(TranscriptSegmentRequest {
            std::move(segment.text), std::move(segment.speaker), segment.startMs, segment.endMs, segment.confidence });
    std::optional<AnyEncodable> body = AnyEncodable(std::move(transcript));
    std::optional<QList<QueryItem>> query;
    std::optional<double> timeout = 60.0;
    co_return co_await request<RecordingDetail>(HTTPMethod::POST, path, body, query, timeout);
}

} // namespace vell
