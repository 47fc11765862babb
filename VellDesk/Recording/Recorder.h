#pragma once

#include "Core/RecorderOperations.h"
#include "Core/RecordingPhase.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/CancellationToken.h"
#include "Foundation/Async/Clock.h"
#include "Foundation/Async/LifetimeGuard.h"
#include "Models/LiveTranscriptSegment.h"
#include "Models/Recording.h"
#include "Models/RecordingType.h"
#include "Platform/ProcessActivity.h"
#include "Realtime/RealtimeEnvironment.h"
#include "Realtime/WebSocketEvent.h"
#include "Recording/Completion.h"
#include "Recording/LiveTranscript.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vell {

class APIClient;
class AudioCaptureSource;
class AudioDeviceBackend;
class AudioFileWriter;
class AppSettings;
class DualAudioCapture;
class LanguageManager;
class RecorderState;
class PermissionProbe;
class RecordingAudioPipeline;
class RecordingBackups;
class WebSocketManager;

// Runs one recording at a time from the record button to the local backup
// and the hand-over to the background sync: microphone permission, the
// recording on the service, the capture, the live-transcription socket, the
// local WAV file in the recording's backup folder, the audio pipeline that
// writes and streams every buffer, the live transcript, pause and resume,
// stop with its bounded wait for the last results, and discard.
//
// Everything it shows lives in the RecorderState it drives (phase,
// texts, duration, error, warnings) and is announced by that object's
// signals. Lives on the main thread; every operation keeps its own phase
// guards and reports failures through the view model, never by throwing.
//
// The audio is safe whatever the socket does: the file is written on a
// worker in capture order and never waits for the network, and a failed
// disk write stops the recording as the Stop command does, keeping what was
// written.
class Recorder final : public QObject, public RecorderOperations {
    Q_OBJECT
public:
    // What the recorder is built on. Every service is required (a recorder
    // made without one ends the process with its name) unless its comment
    // says why it may be absent.
    struct Services {
        AppSettings* appSettings = nullptr;
        Clock* clock = nullptr;
        LanguageManager* language = nullptr;
        PermissionProbe* permissions = nullptr;
        ProcessActivity* activity = nullptr;
        // The audio server the captures record from and the system-audio
        // check asks; may be absent only when `makeCapture` is given.
        std::shared_ptr<AudioDeviceBackend> audio;
        // In place of the captures on `audio` (tests).
        std::function<std::unique_ptr<AudioCaptureSource>(RecordingInputSource)> makeCapture;
        // In place of asking `audio` whether system audio can be captured.
        std::function<QCoro::Task<bool>()> systemAudioSupported;
        // The live-transcription socket's clock and transports.
        RealtimeEnvironment realtime;
        // Where each recording's local copy is kept, and the upload it wakes.
        RecordingBackups* backups = nullptr;
    };

    // The outcome of persisting a finished recording.
    struct PersistenceResult {
        // The sentence for the user when the backup could not be written.
        std::optional<QString> failure;
    };

    static constexpr auto finalizeTimeout = std::chrono::seconds(5);
    // Of the stop's limit, what closing the audio file and saving the backup
    // keep for themselves after the network has had its turn.
    static constexpr auto stopFileReserve = std::chrono::milliseconds(500);
    static constexpr double minimumUploadSeconds = 0.1;
    static constexpr double durationMismatchSeconds = 5.0;

    Recorder(RecorderState& state, Services services, QObject* parent = nullptr);
    ~Recorder() override;

    RecorderState& state() const { return m_state; }

    // RecorderOperations.
    QCoro::Task<void> startRecording(
        APIClient& client, RecordingType type, RecordingInputSource source, std::optional<QString> folderId) override;
    QCoro::Task<void> stopRecording() override;
    QCoro::Task<void> pauseRecording() override;
    QCoro::Task<void> resumeRecording() override;
    QCoro::Task<void> discardRecording() override;
    void resetSession() override;

    // The live transcript behind the view model's texts.
    const LiveTranscript& transcript() const { return m_transcript; }
    bool isCleaningUp() const { return m_isCleaningUp; }
    const std::optional<Recording>& recording() const { return m_recording; }

    // A socket event while recording or preparing; applied in order by the
    // recording's transcript task.
    QCoro::Task<void> handleWebSocketEvent(WebSocketEvent event);

    // The capture for a source (microphone, system audio, or both mixed to
    // one channel); throws when system audio cannot be captured here.
    std::unique_ptr<AudioCaptureSource> makeAudioCapture(RecordingInputSource source, bool systemAudioSupported);
    // The sentence for a start that failed with `error`, in the interface language.
    QString captureStartErrorMessage(const std::exception_ptr& error, RecordingInputSource source) const;

    // Persistence rules of a stop.
    static int persistedDuration(std::optional<double> audioSeconds, double timerSeconds);
    // The WAV file to keep, when it holds at least the upload minimum;
    // otherwise the local file is deleted from `backups` and none is returned.
    static std::optional<QString> uploadableAudioFile(RecordingBackups& backups,
        const std::optional<QString>& recordingId, const AudioFileWriter* writer, std::optional<double> audioSeconds,
        std::int64_t audioBytes);
    // The segments with the pending interim text as a last final segment,
    // unless the finalized stream already committed it.
    std::vector<LiveTranscriptSegment> segmentsWithInterim(
        std::vector<LiveTranscriptSegment> segments, bool finalized) const;
    static QString transcriptText(const std::vector<LiveTranscriptSegment>& segments);
    QString transcriptForPersistence(const std::vector<LiveTranscriptSegment>& segments) const;

    // The language of a recording: "transcriptionLanguage" normalised, else "multi".
    QString recordingLanguage() const;

Q_SIGNALS:
    // The recorder itself decided to stop (a full disk, a lost input): whoever
    // keeps the stopped recording's context stops it (AppState::stopRecording).
    // Without a receiver, the recorder calls stopRecording itself.
    void stopAfterFailureRequested();

private:
    struct Detached;
    struct Start;

    Clock& clock() const;
    SupportedLanguage interfaceLanguage() const;
    RecordingInputSource defaultInputSource() const;
    QCoro::Task<bool> isSystemAudioSupported();

    QCoro::Task<void> runStart(QPointer<APIClient> client, RecordingType type, RecordingInputSource requested,
        std::optional<QString> folderId);
    // The steps of a start, in order.
    QCoro::Task<bool> chooseInputSource(Start& start);
    QCoro::Task<bool> waitForIdle(Start& start);
    void beginSession(const Start& start);
    QCoro::Task<bool> checkStartPermission(Start& start);
    QCoro::Task<bool> createServiceRecording(Start& start);
    void holdRecording(Start& start);
    QCoro::Task<bool> startCapture(Start& start);
    void chooseChannels(Start& start);
    void openTranscriptSocket(Start& start);
    QCoro::Task<bool> connectLiveTranscription(Start& start);
    QCoro::Task<bool> prepareAudioFile(Start& start);
    void startAudioPipeline(Start& start);
    void beginRunning(const Start& start);
    QCoro::Task<bool> checkMicrophone(RecordingInputSource source);
    QCoro::Task<void> failStart(std::exception_ptr error, RecordingInputSource source);
    QCoro::Task<void> abortFailedStart();
    QCoro::Task<void> runTranscriptTask(AsyncStream<WebSocketEvent> events, CancellationToken token);
    QCoro::Task<void> disableLiveTranscription(QString reason, std::optional<std::exception_ptr> error);
    void refreshTranscriptTexts();

    QCoro::Task<void> setCapturePaused(bool paused);
    // A breadcrumb with the recording's id and duration.
    void sessionCrumb(const QString& message) const;
    // Stop (persist) or discard the recording under way, and wait for the clean-up.
    QCoro::Task<void> endSession(bool discard);
    // Stops the capture and waits until the pipeline has written and sent its last buffers.
    QCoro::Task<bool> drainCapture(const Detached& values);
    Detached detach();
    void beginFinalizing();
    QCoro::Task<void> runStopCleanup(Detached values, std::shared_ptr<Completion> done);
    QCoro::Task<void> runDiscardCleanup(Detached values, std::shared_ptr<Completion> done);
    QCoro::Task<bool> finalizeRealtimeTranscription(std::shared_ptr<WebSocketManager> manager, Clock::Duration timeout);
    PersistenceResult saveRecordingForBackgroundSync(QString recordingId, QPointer<APIClient> client,
        std::vector<LiveTranscriptSegment> segments, int durationSeconds, std::optional<QString> audioFile);
    void applyPersistenceResult(const PersistenceResult& result);
    void finishCleanup();
    void finishDiscard();
    // The audio pipeline ended the recording early (a full disk, a lost input).
    void requestStopAfterFailure();

    void startTimer();
    void stopTimer();
    void scheduleTick(std::uint64_t generation, Clock::Duration deadline);
    // Tells the user when the recording has had no audio at all for a few seconds.
    void checkAudioArriving();
    void startSystemAudioMonitor(DualAudioCapture& capture);
    void stopSystemAudioMonitor();
    void scheduleMonitorCheck(std::uint64_t generation, Clock::Duration deadline, bool reported);
    void beginRecordingActivity();
    void endRecordingActivity(const QString& reason);

    RecorderState& m_state;
    Services m_services;
    LiveTranscript m_transcript;
    // How the live texts were last shown, so the next refresh knows what stayed.
    QString m_lastDisplayMode;
    bool m_systemAudioSupported = true;

    bool m_isCleaningUp = false;
    std::shared_ptr<Completion> m_cleanup;
    std::optional<Recording> m_recording;
    QPointer<APIClient> m_apiClient;
    std::shared_ptr<AudioCaptureSource> m_audioCapture;
    std::shared_ptr<AudioFileWriter> m_audioFileWriter;
    std::shared_ptr<WebSocketManager> m_webSocketManager;
    std::shared_ptr<RecordingAudioPipeline> m_audioPipeline;
    std::optional<CancellationSource> m_transcriptCancel;
    std::unique_ptr<ProcessActivity::Token> m_recordingActivity;

    std::uint64_t m_timerGeneration = 0;
    std::optional<Clock::TimerId> m_timer;
    std::uint64_t m_monitorGeneration = 0;
    std::optional<Clock::TimerId> m_monitor;
    QPointer<DualAudioCapture> m_monitoredCapture;

    bool m_stopRequested = false;
    bool m_noAudioReported = false; // for the recording running now
    // Why the recording ended itself; shown once it is saved.
    std::optional<QString> m_stopReasonMessage;
    LifetimeGuard m_lifetime;
};

} // namespace vell
