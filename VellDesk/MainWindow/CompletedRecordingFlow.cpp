/*
 * Takes a stopped recording from the recorder to the main view in a detached coroutine.
 * handleCompletedRecordingContext ends the earlier run, selects the recording and starts finish,
 * which waits for the recorder and then dismisses the context, either directly or after fetching
 * the detail. The context belongs to the application state and may change during any wait, so up
 * to the dismissal finish goes on only while this object lives, its token is not cancelled and the
 * context still names its recording.
 */
#include "MainWindow/CompletedRecordingFlow.h"

#include "Client/RecordingsClient.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Core/RecorderState.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "MainWindow/MainView.h"

namespace vell {

CompletedRecordingFlow::CompletedRecordingFlow(
    MainView& view, AppState& appState, Clock& clock, std::function<bool()> isServerComplete)
    : QObject(&view)
    , m_view(view)
    , m_appState(appState)
    , m_recorder(appState.recordingViewModel())
    , m_clock(clock)
    , m_isServerComplete(std::move(isServerComplete))
{
}

// Only signals the run: the coroutine stops at its next check of the token. The start folder is
// kept for the run that may follow.
void CompletedRecordingFlow::cancel()
{
    if (m_task)
        m_task->cancel();
    m_task.reset();
}

void CompletedRecordingFlow::handleCompletedRecordingContext()
{
    cancel();
    const auto& context = m_appState.completedRecordingContext();
    if (!context)
        return;
    // A copy, since the reference points into the application state, which can change while the
    // coroutine is suspended.
    const CompletedRecordingContext current = *context;
    m_view.selectRecording(current.recordingId,
        m_recordingStartFolderId ? SidebarSection::folder(*m_recordingStartFolderId)
                                 : SidebarSection::of(SidebarSection::Kind::inbox));
    m_task.emplace();
    startDetached(finish(current, m_task->token()));
}

// False both when the context is gone and when it names another recording.
bool CompletedRecordingFlow::contextHolds(const QString& recordingId) const
{
    const auto& context = m_appState.completedRecordingContext();
    return context && context->recordingId == recordingId;
}

// Checks the phase before each pause, so an idle recorder gives true without waiting. 60 pauses of
// 500 ms give up after about 30 seconds with false.
QCoro::Task<bool> CompletedRecordingFlow::waitForUploadToFinish(CancellationToken token)
{
    // The detached coroutine can outlive this object, so the flag is tested after each wait before
    // any member is used.
    auto alive = m_lifetime.alive();
    for (int attempt = 0; attempt < kUploadPollAttempts; ++attempt) {
        if (m_recorder.phase() == RecordingPhase::idle)
            co_return true;
        // A cancelled pause returns at once; the remaining checks still run.
        co_await sleepFor(kUploadPollInterval, token, m_clock);
        if (!alive)
            co_return false;
    }
    qWarning("[Recording] waitForUploadToFinish timed out after 30s — phase is still %s",
        qUtf8Printable(phaseName(m_recorder.phase())));
    co_return false;
}

// A failed fetch is logged and gives no value; finish then hands the view an empty detail and
// completes as usual.
QCoro::Task<std::optional<RecordingDetail>> CompletedRecordingFlow::fetchCompletedRecording(QString recordingId)
{
    auto alive = m_lifetime.alive();
    co_await m_view.refreshLibrary();
    if (!alive)
        co_return std::nullopt;
    auto fetched = co_await captured(m_appState.apiClient().recordings().getRecording(recordingId));
    if (fetched.failed()) {
        qWarning("[Recording] Failed to fetch completed recording %s: %s", qUtf8Printable(recordingId),
            qUtf8Printable(describeExceptionPtr(fetched.error())));
        co_return std::nullopt;
    }
    co_return std::move(fetched).value();
}

QCoro::Task<void> CompletedRecordingFlow::finish(CompletedRecordingContext context, CancellationToken token)
{
    auto alive = m_lifetime.alive();
    const QString recordingId = context.recordingId;
    // The result is not used: after a timeout, too, the server check below picks the path.
    co_await waitForUploadToFinish(token);
    if (!alive || token.isCancelled() || !contextHolds(recordingId))
        co_return;
    const bool serverComplete = m_isServerComplete && m_isServerComplete();
    if (!serverComplete) {
        // Saved as a local backup: the background sync takes it from here.
        co_await m_view.refreshLibrary();
        if (!alive || token.isCancelled() || !contextHolds(recordingId))
            co_return;
        m_appState.dismissCompletedRecording(recordingId);
        m_recordingStartFolderId.reset();
        co_return;
    }
    std::optional<RecordingDetail> detail = co_await fetchCompletedRecording(recordingId);
    if (!alive || token.isCancelled() || !contextHolds(recordingId))
        co_return;
    // No single selection does not count as another choice, so the flow continues in that case.
    const std::optional<QString> single = m_view.singleSelectedRecordingId();
    if (single && *single != recordingId) {
        // The user picked another recording meanwhile: theirs stays.
        m_appState.dismissCompletedRecording(recordingId);
        m_recordingStartFolderId.reset();
        co_return;
    }
    m_view.setPrefetchedRecordingDetail(std::move(detail));
    m_appState.dismissCompletedRecording(recordingId);
    co_await sleepFor(kShowFetchedPause, token, m_clock);
    // The context was dismissed above, so contextHolds no longer applies here.
    if (!alive || token.isCancelled())
        co_return;
    co_await m_view.refreshLibrary();
    if (!alive)
        co_return;
    m_recordingStartFolderId.reset();
}

} // namespace vell

#include "moc_CompletedRecordingFlow.cpp"
