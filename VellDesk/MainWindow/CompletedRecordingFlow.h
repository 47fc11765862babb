#pragma once

#include "Core/AppStateTypes.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/RecordingDetail.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace vell {

class AppState;
class MainView;
class RecorderState;

// The main window's share of a recording that just stopped: it selects the
// recording where it was started (a folder or the inbox), waits for the
// recorder to finish saving, and then either leaves the recording to the
// background sync or fetches it from the service and shows it, unless the
// user picked another recording meanwhile.
class CompletedRecordingFlow final : public QObject {
    Q_OBJECT
public:
    static constexpr auto kUploadPollInterval = std::chrono::milliseconds(500);
    static constexpr int kUploadPollAttempts = 60;
    static constexpr auto kShowFetchedPause = std::chrono::milliseconds(200);

    // `isServerComplete` tells whether the recording just stopped is already
    // stored on the service; none: it is not.
    CompletedRecordingFlow(MainView& view, AppState& appState, Clock& clock, std::function<bool()> isServerComplete);

    // The folder the running recording was started in, if any.
    const std::optional<QString>& recordingStartFolderId() const { return m_recordingStartFolderId; }
    void setRecordingStartFolderId(std::optional<QString> folderId) { m_recordingStartFolderId = std::move(folderId); }

    // Follows the application state's completed recording, anew.
    void handleCompletedRecordingContext();
    void cancel();
    QCoro::Task<bool> waitForUploadToFinish(CancellationToken token);

private:
    QCoro::Task<void> finish(CompletedRecordingContext context, CancellationToken token);
    QCoro::Task<std::optional<RecordingDetail>> fetchCompletedRecording(QString recordingId);
    bool contextHolds(const QString& recordingId) const;

    MainView& m_view;
    AppState& m_appState;
    RecorderState& m_recorder;
    Clock& m_clock;
    std::function<bool()> m_isServerComplete;
    std::optional<QString> m_recordingStartFolderId;
    std::optional<CancellationSource> m_task;
    LifetimeGuard m_lifetime;
};

} // namespace vell
