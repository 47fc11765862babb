// Recording transcripts: saving the transcript gathered live.
#include "Client/APIClientCalls.h"
#include "Client/Endpoints/EndpointSupport.h"
#include "Client/RecordingsClient.h"
#include "Client/RequestBodies.h"

namespace vell {

// Copies the live segments into a request body and posts it under the recording's path, returning
// the updated RecordingDetail. An empty segment list is still sent.
QCoro::Task<RecordingDetail> RecordingsClient::saveTranscript(
    QString recordingId, std::vector<LiveTranscriptSegment> segments, std::int64_t durationSeconds)
{
    SaveTranscriptRequest transcript;
    transcript.durationSeconds = durationSeconds;
    transcript.segments.reserve(segments.size());
    // The values are matched by position, so their order must follow TranscriptSegmentRequest's
    // members. The strings are moved out, leaving segments not to be read afterwards.
    for (auto& segment : segments)
        transcript.segments.push_back(TranscriptSegmentRequest {
            std::move(segment.text), std::move(segment.speaker), segment.startMs, segment.endMs, segment.confidence });
    APIRequest spec(HTTPMethod::POST, recordingPath(recordingId, "/transcript"));
    spec.body(std::move(transcript)).timeout(APIClient::kDefaultTimeoutSeconds);
    co_return co_await request<RecordingDetail>(std::move(spec));
}

} // namespace vell
