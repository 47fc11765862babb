#pragma once

#include "Core/RecordingPhase.h"
#include "Models/RecordingType.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vell {

class APIClient;

// What the recorder does, as the shell and the recording views call it:
// start, stop, pause, resume, throw the recording away, and forget the
// finished session. Each keeps its own phase guards and publishes its
// failures on the recorder; none throws.
class RecorderOperations {
public:
    virtual ~RecorderOperations() = default;
    virtual QCoro::Task<void> startRecording(
        APIClient& client, RecordingType type, RecordingInputSource source, std::optional<QString> folderId)
        = 0;
    virtual QCoro::Task<void> stopRecording() = 0;
    virtual QCoro::Task<void> pauseRecording() = 0;
    virtual QCoro::Task<void> resumeRecording() = 0;
    // Ends the recording under way and deletes it: the server recording, the
    // local backup and the live texts. Does nothing unless recording.
    virtual QCoro::Task<void> discardRecording() = 0;
    virtual void resetSession() = 0;
};

} // namespace vell
