// Recordings: reading one recording.
#include "Client/APIClient.h"
#include "Client/PathSegment.h"

namespace vell {

QCoro::Task<RecordingDetail> APIClient::getRecording(QString recordingId)
{
    QString path = QStringLiteral("/api/recordings/") + pathSegment(recordingId);
    co_return co_await request<RecordingDetail>(HTTPMethod::GET, path);
}

} // namespace vell
