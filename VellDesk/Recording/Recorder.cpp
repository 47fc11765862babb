/*
 * Runs one recording from start to save. runStart() takes a Start through steps that end at the
 * first fatal failure: input source, permission, the recording on the service, capture, live
 * transcription, file, pipeline. The pipeline then carries captured audio to the file and the
 * socket, while the socket's events come back into m_transcript and RecorderState. Stop and
 * discard move these objects into a Detached and finish them in a clean-up that later starts wait
 * for. RecorderState's phase decides what may run, and coroutines test m_lifetime after waits,
 * since the recorder may be gone by then.
 */
#include "Recording/Recorder.h"

#include "Audio/AudioCaptureError.h"
#include "Audio/AudioCaptureSource.h"
#include "Audio/AudioEncoder.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/DualAudioCapture.h"
#include "Audio/DualAudioCaptureError.h"
#include "Audio/MicrophoneCapture.h"
#include "Audio/RealtimePCMEncoder.h"
#include "Audio/SystemAudioCapture.h"
#include "Audio/SystemAudioCaptureError.h"
#include "Audio/SystemAudioGate.h"
#include "Client/RecordingsClient.h"
#include "Core/AppSettings.h"
#include "Core/Detached.h"
#include "Core/PermissionProbe.h"
#include "Core/RecorderState.h"
#include "Core/RecordingBackups.h"
#include "Dictation/Stores/DictationLanguageStore.h"
#include "Foundation/APIError.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Error.h"
#include "Foundation/Reporting/CrashReporting.h"
#include "Foundation/RequiredService.h"
#include "Foundation/Text/LanguageManager.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Foundation/WebSocketConnectionError.h"
#include "Realtime/WebSocketManager.h"
#include "Recording/RecorderLog.h"
#include "Recording/RecordingAudioPipeline.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <algorithm>
#include <cmath>

namespace vell {

namespace {

// Keeps the translation context at Recorder, without the namespace.
struct RecorderTr {
    Q_DECLARE_TR_FUNCTIONS(Recorder)
};

} // namespace

namespace {

const QString kCategory = QStringLiteral("recording");

void crumb(const QString& message, CrashReporting::Level level = CrashReporting::Level::info,
    std::optional<CrashReporting::Extras> data = std::nullopt)
{
    CrashReporting::addBreadcrumb(kCategory, message, level, data);
}

QString idOrUnknown(const std::optional<QString>& id)
{
    return id.value_or(QStringLiteral("unknown"));
}

QString typeText(RecordingType type)
{
    switch (type) {
    case RecordingType::meeting:
        return QStringLiteral("meeting");
    case RecordingType::note:
        return QStringLiteral("note");
    case RecordingType::reflection:
        return QStringLiteral("reflection");
    }
    // Reached for a value outside the enum, which a switch without a default lets through.
    return QStringLiteral("note");
}

QString statusText(PermissionProbe::MicrophoneStatus status)
{
    switch (status) {
    case PermissionProbe::MicrophoneStatus::notDetermined:
        return QStringLiteral("notDetermined");
    case PermissionProbe::MicrophoneStatus::restricted:
        return QStringLiteral("restricted");
    case PermissionProbe::MicrophoneStatus::denied:
        return QStringLiteral("denied");
    case PermissionProbe::MicrophoneStatus::authorized:
        // An authorized status ends up as "unknown" below. checkMicrophone() asks for this text
        // after it has dealt with that status, so it does not reach its reports.
        break;
    }
    return QStringLiteral("unknown");
}

// An exception_ptr does not tell its type, so it is thrown again and caught here. Error comes
// before std::exception so that its own type name is used; an absent or null pointer gives "none".
QString errorTypeName(const std::optional<std::exception_ptr>& error)
{
    if (!error || !*error)
        return QStringLiteral("none");
    try {
        std::rethrow_exception(*error);
    } catch (const Error& e) {
        return e.typeName();
    } catch (const std::exception&) {
        return QStringLiteral("std::exception");
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// Tells whether the stored exception is an E or derives from it, by throwing it again. Null
// answers false.
template <class E> bool holds(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isInvalidFormat(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const AudioCaptureError& e) {
        return e.kind() == AudioCaptureErrorKind::invalidFormat;
    } catch (...) {
        return false;
    }
}

// Why a system-audio source cannot be recorded here: the default output has
// no monitor to record.
class SystemAudioUnavailableError final : public Error {
public:
    QString localizedDescription() const override
    {
        return QStringLiteral("System audio capture requires an audio output that can be recorded.");
    }
    // Reports show this name and code, not the name of the class, since errorTypeName() asks the
    // error itself.
    QString typeName() const override { return QStringLiteral("RecorderState"); }
    int code() const override { return 1; }
};

QString trimmedText(const std::string& text)
{
    return QString::fromStdString(text).trimmed();
}

std::optional<QString> toQString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return QString::fromStdString(*text);
}

std::optional<std::string> toStdString(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

} // namespace

// What stop and discard take over from the recorder.
struct Recorder::Detached {
    std::shared_ptr<AudioCaptureSource> capture;
    std::shared_ptr<RecordingAudioPipeline> pipeline;
    std::shared_ptr<AudioFileWriter> writer;
    // A copy of the duration shown at the stop; persistedDuration() falls back on it when the file
    // gives no length.
    double timerDuration = 0;
    std::optional<QString> recordingId;
    std::shared_ptr<WebSocketManager> socket;
    std::optional<CancellationSource> transcriptCancel;
    QPointer<APIClient> client;
};

Recorder::Recorder(RecorderState& state, Services services, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_services(std::move(services))
{
    requireService(m_services.permissions, "Recorder", "permissions");
    requireService(m_services.activity, "Recorder", "activity");
    // An audio backend is needed only when no makeCapture is given, because makeAudioCapture()
    // prefers that function.
    if (!m_services.makeCapture)
        requireService(m_services.audio, "Recorder", "audio");
    requireService(m_services.clock, "Recorder", "clock");
    requireService(m_services.appSettings, "Recorder", "appSettings");
    requireService(m_services.language, "Recorder", "language");
    requireService(m_services.backups, "Recorder", "backups");
    m_state.setOperations(this);

    // A system without a recordable output records the microphone by default.
    auto askGate = [](Recorder* recorder) -> QCoro::Task<void> {
        // The recorder comes in as a parameter, which the coroutine keeps in its frame. A capture
        // would live in the lambda object, which is gone once the constructor returns.
        const auto alive = recorder->m_lifetime.alive();
        const bool supported = co_await recorder->isSystemAudioSupported();
        if (!alive)
            co_return;
        recorder->m_systemAudioSupported = supported;
        // The answer may come after a recording has begun, whose input source must not change
        // under it. The stored flag is updated either way.
        if (recorder->m_state.phase() == RecordingPhase::idle)
            recorder->m_state.setRecordingInputSource(recorder->defaultInputSource());
    };
    // With neither a backend nor an override there is nobody to ask, and m_systemAudioSupported
    // keeps its initial value.
    if (m_services.audio || m_services.systemAudioSupported)
        startDetached(askGate(this));
}

// Stopping both timers also moves their generations on, so a callback already on its way does
// nothing. The state is let go only if it still points here, as another recorder may have
// registered itself since.
Recorder::~Recorder()
{
    stopTimer();
    stopSystemAudioMonitor();
    if (m_transcriptCancel)
        m_transcriptCancel->cancel();
    if (m_state.operations() == this)
        m_state.setOperations(nullptr);
}

Clock& Recorder::clock() const
{
    return *m_services.clock;
}

SupportedLanguage Recorder::interfaceLanguage() const
{
    return m_services.language->current();
}

RecordingInputSource Recorder::defaultInputSource() const
{
    return m_systemAudioSupported ? RecordingInputSource::dual : RecordingInputSource::microphone;
}

QCoro::Task<bool> Recorder::isSystemAudioSupported()
{
    // The override answers first; without it, no backend means no system audio, and otherwise the
    // gate decides.
    if (m_services.systemAudioSupported)
        co_return co_await m_services.systemAudioSupported();
    if (!m_services.audio)
        co_return false;
    // Held by the frame: the recorder may be replaced while the server answers.
    const std::shared_ptr<AudioDeviceBackend> audio = m_services.audio;
    co_return co_await SystemAudioGate::isSupported(*audio);
}

// Falls back to "multi" when the language in the settings has no normalised code.
QString Recorder::recordingLanguage() const
{
    return DictationLanguageStore::normalizedCode(m_services.appSettings->dictation().transcriptionLanguage())
        .value_or(QStringLiteral("multi"));
}

// --- start

QCoro::Task<void> Recorder::startRecording(
    APIClient& client, RecordingType type, RecordingInputSource source, std::optional<QString> folderId)
{
    // The caller's reference may die while the start waits; the QPointer turns null then, and the
    // steps test it before they use it.
    QPointer<APIClient> guarded(&client);
    co_await runStart(guarded, type, source, std::move(folderId));
}

// What the steps of one start share: the request, and what each step has
// made for the steps after it.
struct Recorder::Start {
    // Tested after each wait in the steps before they touch a member of the recorder.
    LifetimeGuard::Alive alive;
    QPointer<APIClient> client;
    RecordingType type;
    RecordingInputSource requested;
    std::optional<QString> folderId;
    bool systemAudioSupported = true;
    RecordingInputSource source = RecordingInputSource::microphone;
    QString language {};
    QString recordingId {};
    std::shared_ptr<AudioCaptureSource> capture {};
    // Points into `capture` and owns nothing; null when the capture is not a dual one.
    DualAudioCapture* dual = nullptr;
    int channels = 1;
    std::shared_ptr<WebSocketManager> socket {};
    // False once the live session has failed: the pipeline is still made with the socket, but is
    // told not to send.
    bool realtimeSendEnabled = true;
    std::optional<RealtimePCMEncoder> realtimeEncoder {};
    std::shared_ptr<AudioFileWriter> writer {};
};

// Each step that can fail reports the failure itself and answers false; the
// start then ends there (the recorder may be gone by then).
QCoro::Task<void> Recorder::runStart(
    QPointer<APIClient> client, RecordingType type, RecordingInputSource requested, std::optional<QString> folderId)
{
    // Lives in this coroutine's frame, so the references handed to the steps stay valid while they
    // wait.
    Start start { .alive = m_lifetime.alive(),
        .client = client,
        .type = type,
        .requested = requested,
        .folderId = std::move(folderId) };
    if (!co_await chooseInputSource(start))
        co_return;
    if (!co_await waitForIdle(start))
        co_return;
    // waitForIdle() has just seen the idle phase, and this sets `preparing` with no wait in
    // between, so a second start is turned away from here on.
    beginSession(start);
    if (!co_await checkStartPermission(start))
        co_return;
    // The one language of the recording, its socket and its session.
    start.language = recordingLanguage();
    if (!co_await createServiceRecording(start))
        co_return;
    // The id is stored before the capture starts, so that a failure in a later step also deletes
    // the recording from the service.
    holdRecording(start);
    if (!co_await startCapture(start))
        co_return;
    // The order matters: the channel count depends on whether system audio really started, and the
    // socket, the session, the file and the encoder all take that count.
    chooseChannels(start);
    openTranscriptSocket(start);
    if (!co_await connectLiveTranscription(start))
        co_return;
    if (!co_await prepareAudioFile(start))
        co_return;
    startAudioPipeline(start);
    beginRunning(start);
}

// Whether system audio can be recorded here, asked once per start.
QCoro::Task<bool> Recorder::chooseInputSource(Start& start)
{
    // A microphone request skips the question and uses the last known answer. Where system audio
    // cannot be recorded, a request for `dual` or `systemAudio` becomes a microphone recording
    // instead of an error.
    start.systemAudioSupported = m_systemAudioSupported;
    if (start.requested != RecordingInputSource::microphone) {
        start.systemAudioSupported = co_await isSystemAudioSupported();
        if (!start.alive)
            co_return false;
        m_systemAudioSupported = start.systemAudioSupported;
    }
    start.source = start.systemAudioSupported ? start.requested : RecordingInputSource::microphone;
    co_return true;
}

// A clean-up under way finishes first, a recording under way stops, and
// any other phase refuses the start.
QCoro::Task<bool> Recorder::waitForIdle(Start& start)
{
    if (m_isCleaningUp) {
        qCInfo(recorderlog::audio(), "Waiting for previous recording cleanup to complete");
        // The phase is read again after this wait: of two starts waiting for the same clean-up,
        // the first to go on sets `preparing`, and the second stops at the next test.
        co_await Completion::wait(m_cleanup);
        if (!start.alive)
            co_return false;
    }

    if (m_state.phase() == RecordingPhase::preparing) {
        qCInfo(recorderlog::audio(), "Ignoring recording start while preparation is in progress");
        co_return false;
    }
    if (m_state.phase() == RecordingPhase::recording || m_state.phase() == RecordingPhase::finalizing) {
        qCInfo(recorderlog::audio(), "Stopping previous recording before starting a new one");
        // Ends a running recording, or waits for one that is already finalizing; stopRecording()
        // handles both.
        co_await stopRecording();
        if (!start.alive)
            co_return false;
    }
    // Needed after the wait above, during which another start may have taken the phase.
    if (m_state.phase() != RecordingPhase::idle) {
        qCInfo(recorderlog::audio(), "Ignoring recording start while phase=%s",
            qUtf8Printable(phaseName(m_state.phase())));
        co_return false;
    }
    co_return true;
}

// A fresh session.
void Recorder::beginSession(const Start& start)
{
    m_state.setError(std::nullopt);
    m_transcript.clear();
    m_lastDisplayMode.clear();
    m_state.clearTranscript();
    m_state.setPaused(false);
    m_state.setLiveTranscriptionOffline(false);
    m_state.setCurrentRecordingId(std::nullopt);
    m_state.setRecordingType(start.type);
    m_state.setRecordingInputSource(start.source);
    m_state.setHasSystemAudio(false);
    // Starting values for a capture that is not dual; startCapture() replaces this one and the
    // system-audio flag when it is.
    m_state.setCaptureMixesToMono(true);
    m_state.setDuration(0);
    m_recording.reset();
    // Kept for abortFailedStart() and detach(), which need a client to delete or sync the
    // recording.
    m_apiClient = start.client;
    m_audioCapture.reset();
    // These three belong to one recording. Left set, they would block a later stop after a
    // failure, hold back the no-audio notice, or show an old reason.
    m_stopRequested = false;
    m_noAudioReported = false;
    m_stopReasonMessage.reset();
    // Set last, so whoever reacts to the phase finds the session's fields already fresh.
    m_state.setPhase(RecordingPhase::preparing);
}

// Microphone permission.
QCoro::Task<bool> Recorder::checkStartPermission(Start& start)
{
    // System audio alone does not touch the microphone. The `dual` source does, so it is checked
    // too.
    if (start.source == RecordingInputSource::systemAudio)
        co_return true;
    const bool granted = co_await checkMicrophone(start.source);
    if (!start.alive)
        co_return false;
    if (!granted) {
        m_state.setError(RecorderTr::tr(
            "Microphone permission denied: the sound server has no default input. Choose an input in the sound "
            "settings (PulseAudio or PipeWire) and try again."));
        // The message is set before the abort, which leaves the error as it is; it is still shown
        // when the phase is back to idle.
        co_await abortFailedStart();
        co_return false;
    }
    co_return true;
}

// The recording on the service.
QCoro::Task<bool> Recorder::createServiceRecording(Start& start)
{
    // The client may have been destroyed during the waits before this step.
    if (!start.client) {
        co_await failStart(std::make_exception_ptr(AudioCaptureError(AudioCaptureErrorKind::notStarted)), start.source);
        co_return false;
    }
    auto created = co_await captured(start.client->recordings().createRecording(
        std::nullopt, m_state.recordingType(), start.language, start.folderId));
    // Comes before anything is stored, since m_recording is gone if the recorder is.
    if (!start.alive)
        co_return false;
    if (created.failed()) {
        co_await failStart(created.error(), start.source);
        co_return false;
    }
    m_recording = std::move(created).value();
    // Without an id there is nothing to save or delete by. The current recording id is still
    // unset, so the abort sends no delete request.
    if (m_recording->id.empty()) {
        m_recording.reset();
        m_state.setError(RecorderTr::tr("Failed to create recording"));
        co_await abortFailedStart();
        co_return false;
    }
    co_return true;
}

// The id, and the system kept awake while recording.
void Recorder::holdRecording(Start& start)
{
    // From here on abortFailedStart() finds an id in the state and removes the recording and its
    // backup.
    start.recordingId = QString::fromStdString(m_recording->id);
    m_state.setCurrentRecordingId(start.recordingId);
    beginRecordingActivity();
    crumb(QStringLiteral("recording activity started"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), start.recordingId },
            { QStringLiteral("inputSource"), rawValue(start.source) } });
}

// The capture.
QCoro::Task<bool> Recorder::startCapture(Start& start)
{
    std::shared_ptr<AudioCaptureSource> capture;
    // A catch block must not contain co_await, so the exception is kept and dealt with after the
    // block. prepareAudioFile() does the same.
    std::exception_ptr captureFailure;
    try {
        capture = makeAudioCapture(start.source, start.systemAudioSupported);
    } catch (...) {
        captureFailure = std::current_exception();
    }
    if (captureFailure) {
        co_await failStart(captureFailure, start.source);
        co_return false;
    }
    // Stored before start() is awaited, so that a failing start is still stopped by
    // abortFailedStart().
    m_audioCapture = capture;
    start.capture = capture;
    auto* dual = dynamic_cast<DualAudioCapture*>(capture.get());
    start.dual = dual;
    qCInfo(recorderlog::audio(), dual ? "Starting dual audio capture" : "Starting audio capture");
    auto started = co_await captured(capture->start());
    if (!start.alive)
        co_return false;
    if (started.failed()) {
        co_await failStart(started.error(), start.source);
        co_return false;
    }
    if (dual) {
        // Read after the start has succeeded, since it may have come up without system audio. The
        // channel count follows from these values.
        m_state.setCaptureMixesToMono(dual->mixToMono());
        m_state.setHasSystemAudio(dual->hasSystemAudio());
        qCInfo(recorderlog::audio(), "Dual audio capture started systemAudio=%d", int(dual->hasSystemAudio()));
    }
    co_return true;
}

// Channels.
void Recorder::chooseChannels(Start& start)
{
    start.channels = m_state.transcriptionChannelCount();
    // Serves the log line alone: "mono-mix" when both sources are mixed into one, "mono" for fewer
    // than two channels, "multichannel" for the rest.
    const char* mode = (start.dual && start.dual->mixToMono() && m_state.hasSystemAudio()) ? "mono-mix"
        : start.channels < 2                                                               ? "mono"
                                                                                           : "multichannel";
    qCInfo(recorderlog::audio(), "Audio capture channels=%ld mode=%s", long(start.channels), mode);
}

// The live-transcription socket and the task that applies its events.
void Recorder::openTranscriptSocket(Start& start)
{
    start.socket = std::make_shared<WebSocketManager>(start.client.data(), start.language, start.channels,
        RealtimeTranscriptionPurpose::recording, QStringList(), m_services.realtime);
    m_webSocketManager = start.socket;
    // A new source for each socket, so cancelling ends the event loop of this recording and no
    // other. The loop is started before connect() is called, so it is there to take the first
    // events.
    m_transcriptCancel.emplace();
    startDetached(runTranscriptTask(start.socket->events(), m_transcriptCancel->token()));
}

// The session; without one the recording goes on locally.
QCoro::Task<bool> Recorder::connectLiveTranscription(Start& start)
{
    // Collects the reason from three places: no client, a session that was not created, a socket
    // that did not connect. None of them fails the start; they switch sending off and mark the
    // transcription as offline.
    std::exception_ptr liveFailure;
    if (!start.client) {
        liveFailure = std::make_exception_ptr(WebSocketConnectionError::tokenFetchFailed(QStringLiteral("no client")));
    } else {
        auto session = co_await captured(start.client->recordings().createTranscriptionSession(
            start.language, start.channels, RealtimeTranscriptionPurpose::recording));
        if (!start.alive)
            co_return false;
        if (session.failed()) {
            liveFailure = session.error();
        } else {
            RealtimeTranscriptionSessionConfig config = std::move(session).value();
            // The live stream is encoded at the rate and channel count the session asks for, which
            // need not be those of the file.
            start.realtimeEncoder.emplace(config.sampleRate, config.channels);
            auto connected = co_await captured(start.socket->connect(config));
            if (!start.alive)
                co_return false;
            if (connected.failed())
                liveFailure = connected.error();
        }
    }
    if (liveFailure) {
        qCCritical(recorderlog::audio(), "Live transcription unavailable at recording start");
        crumb(QStringLiteral("live transcription unavailable at recording start"), CrashReporting::Level::warning,
            CrashReporting::Extras { { QStringLiteral("recordingId"), start.recordingId },
                { QStringLiteral("reason"), describeExceptionPtr(liveFailure) } });
        start.realtimeSendEnabled = false;
        m_state.setLiveTranscriptionOffline(true);
    }
    // A stop or discard cannot have run (they need `recording`), but the
    // capture may have been torn down by a failed-start path meanwhile.
    co_return m_state.phase() == RecordingPhase::preparing&& m_audioCapture == start.capture;
}

// The local audio file in the recording's backup folder.
QCoro::Task<bool> Recorder::prepareAudioFile(Start& start)
{
    std::exception_ptr fileFailure;
    try {
        const QString path = m_services.backups->prepareAudioFile(start.recordingId);
        start.writer = std::make_shared<AudioFileWriter>(path, 16000, start.channels);
        // Stored before the manifest is written, so if that throws, the abort still finds the
        // writer and closes it.
        m_audioFileWriter = start.writer;
        m_services.backups->ensureManifest(start.recordingId, m_state.recordingType());
    } catch (...) {
        fileFailure = std::current_exception();
    }
    if (fileFailure) {
        co_await failStart(fileFailure, start.source);
        co_return false;
    }
    qCInfo(
        recorderlog::audio(), "Local recording audio file prepared recordingId=%s", qUtf8Printable(start.recordingId));
    co_return true;
}

// The audio task.
void Recorder::startAudioPipeline(Start& start)
{
    qCInfo(recorderlog::audio(), "Starting recording audio task");
    const QString diskFullMessage = RecorderTr::tr("Disk is full. Recording stopped to preserve what was captured.");
    // The first two values match those given to the file writer in prepareAudioFile(); change them
    // together.
    auto pipeline = std::make_shared<RecordingAudioPipeline>(AudioEncoder(16000, start.channels, 24000), start.writer,
        std::move(start.realtimeEncoder), start.socket, start.realtimeSendEnabled);
    // The writer stands for the recording: detach() empties m_audioFileWriter and a new start sets
    // another, so a late signal from an old pipeline is told apart from one of the running
    // recording.
    auto isCurrent = [this, writer = start.writer] { return m_audioFileWriter == writer; };
    connect(pipeline.get(), &RecordingAudioPipeline::writeFailed, this, [this, isCurrent, diskFullMessage] {
        m_state.setError(diskFullMessage);
        // A write can also fail while the stop drains the last buffers. The writer is detached by
        // then and no new stop is needed, but the reason is kept for applyPersistenceResult() to
        // show.
        if (isCurrent() || m_state.phase() == RecordingPhase::finalizing)
            m_stopReasonMessage = diskFullMessage;
        if (isCurrent())
            requestStopAfterFailure();
    });
    // A failed send costs the live transcript and nothing else; the recording goes on into the
    // file.
    connect(pipeline.get(), &RecordingAudioPipeline::realtimeSendFailed, this,
        [this] { m_state.setLiveTranscriptionOffline(true); });
    // Ignored once the recording has been detached, because a stop or discard is then already
    // ending the input.
    connect(pipeline.get(), &RecordingAudioPipeline::inputLost, this, [this, isCurrent] {
        if (!isCurrent())
            return;
        qCWarning(recorderlog::audio(), "Audio input lost — stopping recording to keep what was captured");
        const QString message
            = RecorderTr::tr("The audio input stopped. Recording stopped to preserve what was captured.");
        // Shown at once, and kept as the stop reason as well, since the clean-up sets the error
        // anew when it has saved.
        m_state.setError(message);
        m_stopReasonMessage = message;
        requestStopAfterFailure();
    });
    // Held by the recorder before it starts, so detach() and checkAudioArriving() can reach it
    // from the first buffer on.
    m_audioPipeline = pipeline;
    pipeline->start(start.capture->audioBuffers());
}

// Timer and system-audio monitor, then running.
void Recorder::beginRunning(const Start& start)
{
    // Both first callbacks are due one second from now, by which time the phase below is set.
    startTimer();
    if (start.dual)
        startSystemAudioMonitor(*start.dual);

    // Opens the recording to stop, discard and requestStopAfterFailure(), which do nothing while
    // the phase is `preparing`.
    m_state.setPhase(RecordingPhase::recording);
    crumb(QStringLiteral("recording started"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), start.recordingId },
            { QStringLiteral("type"), typeText(start.type) },
            { QStringLiteral("inputSource"), rawValue(start.source) } });
}

// Answers whether the microphone may be used. An authorized status passes without asking, and any
// other one is put to the probe, whose answer is final for this start.
QCoro::Task<bool> Recorder::checkMicrophone(RecordingInputSource source)
{
    PermissionProbe* probe = m_services.permissions;
    if (!probe) {
        crumb(QStringLiteral("mic permission already granted"), CrashReporting::Level::info,
            CrashReporting::Extras { { QStringLiteral("inputSource"), rawValue(source) } });
        co_return true;
    }
    const auto status = probe->microphoneStatus();
    if (status == PermissionProbe::MicrophoneStatus::authorized) {
        crumb(QStringLiteral("mic permission already granted"), CrashReporting::Level::info,
            CrashReporting::Extras { { QStringLiteral("inputSource"), rawValue(source) } });
        co_return true;
    }
    crumb(QStringLiteral("mic permission needs prompt"), CrashReporting::Level::info,
        CrashReporting::Extras {
            { QStringLiteral("inputSource"), rawValue(source) }, { QStringLiteral("status"), statusText(status) } });
    const bool granted = co_await probe->requestMicrophoneAccess();
    crumb(QStringLiteral("mic permission prompt resolved"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("granted"), granted } });
    co_return granted;
}

// Reports the error, turns it into the user's message, then undoes the start. The error comes by
// value so that it stays alive across the wait.
QCoro::Task<void> Recorder::failStart(std::exception_ptr error, RecordingInputSource source)
{
    CrashReporting::captureError(error,
        CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("startRecording") },
            { QStringLiteral("inputSource"), rawValue(source) } });
    m_state.setError(captureStartErrorMessage(error, source));
    co_await abortFailedStart();
}

QCoro::Task<void> Recorder::abortFailedStart()
{
    const auto alive = m_lifetime.alive();
    // Id and client are copied first: the members are cleared further down, before the request
    // that needs both.
    const std::optional<QString> recordingId = m_state.currentRecordingId();
    const QPointer<APIClient> client = m_apiClient;

    stopTimer();
    stopSystemAudioMonitor();
    m_state.setSystemAudioWarning(std::nullopt);
    m_audioPipeline.reset();
    if (m_transcriptCancel) {
        m_transcriptCancel->cancel();
        m_transcriptCancel.reset();
    }
    // The member is emptied before the wait, so other code does not see a capture being stopped.
    // connectLiveTranscription() notices the change by comparing the member with its own capture.
    if (auto capture = std::exchange(m_audioCapture, nullptr)) {
        co_await capture->stop();
        if (!alive)
            co_return;
    }
    if (auto writer = std::exchange(m_audioFileWriter, nullptr)) {
        try {
            // A failure to close the file is passed over, as the backup is removed below when
            // there is an id to remove it by.
            writer->finalize();
        } catch (...) {
        }
    }
    auto socket = std::exchange(m_webSocketManager, nullptr);
    m_apiClient.clear();
    if (socket)
        socket->disconnect();
    // Runs when the start got as far as holdRecording(). A failed deletion on the service is
    // reported, and the backup is removed all the same.
    if (recordingId && client) {
        auto deleted = co_await captured(client->recordings().deleteRecording(*recordingId, true));
        if (!alive)
            co_return;
        if (deleted.failed()) {
            CrashReporting::captureError(deleted.error(),
                CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("deleteAbortedRecording") },
                    { QStringLiteral("recordingId"), *recordingId } });
        }
        try {
            m_services.backups->removeBackup(*recordingId);
        } catch (...) {
        }
    }
    m_recording.reset();
    m_state.setCurrentRecordingId(std::nullopt);
    m_state.setPaused(false);
    m_state.setRecordingInputSource(defaultInputSource());
    endRecordingActivity(QStringLiteral("start-failure"));
    // Comes last, so a new start finds everything above already cleared. The error is left for the
    // user to read.
    m_state.setPhase(RecordingPhase::idle);
}

// --- capture selection

std::unique_ptr<AudioCaptureSource> Recorder::makeAudioCapture(RecordingInputSource source, bool systemAudioSupported)
{
    // Checked before makeCapture is asked, so the rule holds for captures made by that function as
    // well.
    if (source != RecordingInputSource::microphone && !systemAudioSupported)
        throw SystemAudioUnavailableError();
    if (m_services.makeCapture)
        return m_services.makeCapture(source);
    if (!m_services.audio)
        throw AudioCaptureError(AudioCaptureErrorKind::engineStartFailed);
    const AudioCaptureConfig config = AudioCaptureConfig::defaultConfig();
    switch (source) {
    case RecordingInputSource::microphone:
        return std::make_unique<MicrophoneCapture>(m_services.audio, config);
    case RecordingInputSource::systemAudio:
        return std::make_unique<SystemAudioCapture>(m_services.audio, config, clock());
    case RecordingInputSource::dual:
        // Leaves the switch for the dual capture below, which is also what a value outside the
        // enum would get.
        break;
    }
    return std::make_unique<DualAudioCapture>(m_services.audio, config, true, clock());
}

QString Recorder::captureStartErrorMessage(const std::exception_ptr& error, RecordingInputSource source) const
{
    // The two special texts are for sources with system audio. The first also needs system audio
    // to be supported here, since it sends the user to the settings of an output; other cases get
    // the general message.
    if (source != RecordingInputSource::microphone) {
        if (m_systemAudioSupported && (holds<SystemAudioCaptureError>(error) || holds<DualAudioCaptureError>(error)))
            return RecorderTr::tr(
                "System audio capture couldn't start. Check in the sound settings that the default output has a "
                "monitor source, and try again.");
        if (isInvalidFormat(error))
            return RecorderTr::tr("System audio capture returned an unsupported format.");
    }
    return UserFacingErrorFormatter::message(error, UserFacingErrorContext::recording);
}

// --- live transcription events

QCoro::Task<void> Recorder::runTranscriptTask(AsyncStream<WebSocketEvent> events, CancellationToken token)
{
    const auto alive = m_lifetime.alive();
    for (;;) {
        std::optional<WebSocketEvent> event = co_await events.next();
        // Tested after the wait, so an event that arrives together with the cancellation is
        // dropped. An empty event means that the stream has ended.
        if (!alive || token.isCancelled() || !event)
            co_return;
        co_await handleWebSocketEvent(std::move(*event));
        if (!alive)
            co_return;
    }
}

QCoro::Task<void> Recorder::handleWebSocketEvent(WebSocketEvent event)
{
    // Read once, before any wait, so one event is judged by the phase in which it arrived.
    const RecordingPhase phase = m_state.phase();
    auto errorPointer = [&event]() -> std::optional<std::exception_ptr> {
        if (!event.error)
            return std::nullopt;
        return std::make_exception_ptr(*event.error);
    };
    switch (event.kind) {
    case WebSocketEvent::Kind::transcript:
        if (!event.segment)
            co_return;
        // Final text is appended for good, while interim text is set anew with each event until a
        // final segment comes.
        if (event.segment->isFinal) {
            m_transcript.appendCommitted(
                toQString(event.segment->speaker), QString::fromStdString(event.segment->text));
        } else {
            m_transcript.setInterim(QString::fromStdString(event.segment->text), toQString(event.segment->speaker));
        }
        refreshTranscriptTexts();
        co_return;
    case WebSocketEvent::Kind::disconnected:
        // A disconnect without an error is an ordinary close and changes nothing.
        if (!event.error)
            co_return;
        // While recording, the live part is given up and the file goes on. While preparing, the
        // message is all that is set, and during finalizing the event has no effect.
        if (phase == RecordingPhase::recording)
            co_await disableLiveTranscription(QStringLiteral("websocket_disconnected"), errorPointer());
        else if (phase == RecordingPhase::preparing)
            m_state.setError(UserFacingErrorFormatter::message(*event.error, UserFacingErrorContext::recording));
        co_return;
    case WebSocketEvent::Kind::reconnecting:
        m_state.setConnectionState(RecordingConnectionState::reconnecting(event.attempt, event.maxAttempts));
        co_return;
    case WebSocketEvent::Kind::reconnectionFailed:
        // The socket has given up, yet `connected` is set: it ends the reconnecting notice. The
        // loss itself is shown by the offline flag that disableLiveTranscription() sets.
        m_state.setConnectionState(RecordingConnectionState::connected());
        if (phase == RecordingPhase::recording) {
            co_await disableLiveTranscription(QStringLiteral("websocket_reconnection_failed"), errorPointer());
        } else if (phase == RecordingPhase::preparing) {
            m_state.setError(event.error
                    ? UserFacingErrorFormatter::message(*event.error, UserFacingErrorContext::recording)
                    : UserFacingErrorFormatter::webSocketErrorMessage(
                        WebSocketConnectionError::reconnectionExhausted(10), UserFacingErrorContext::recording));
        }
        co_return;
    case WebSocketEvent::Kind::connected:
        co_return;
    case WebSocketEvent::Kind::reconnected:
        m_state.setConnectionState(RecordingConnectionState::connected());
        m_state.setError(std::nullopt);
        co_return;
    }
}

// Ends live transcription without ending the recording: the error is cleared, as the user's audio
// is still being kept. The socket stays in its member, because the stop still collects the
// segments it has received.
QCoro::Task<void> Recorder::disableLiveTranscription(QString reason, std::optional<std::exception_ptr> error)
{
    m_state.setConnectionState(RecordingConnectionState::connected());
    m_state.setLiveTranscriptionOffline(true);
    m_state.setError(std::nullopt);
    crumb(QStringLiteral("live transcription disabled while local recording continues"), CrashReporting::Level::warning,
        CrashReporting::Extras { { QStringLiteral("recordingId"), idOrUnknown(m_state.currentRecordingId()) },
            { QStringLiteral("reason"), reason }, { QStringLiteral("durationSeconds"), m_state.duration() },
            { QStringLiteral("errorType"), errorTypeName(error) } });
    if (m_webSocketManager)
        m_webSocketManager->stopStreaming(reason);
    co_return;
}

void Recorder::refreshTranscriptTexts()
{
    const SupportedLanguage language = interfaceLanguage();
    const bool labels = m_transcript.hasSpeakerLabels();
    const QString& committed = m_transcript.committedDisplayText(language);
    const QString& shown = m_state.committedTranscript();
    // While the display form stays the same, the committed text only grows at
    // its end: what is shown stays, and only the rest is handed on. A new
    // form (the first speaker label, another language) is compared once.
    const QString mode = (labels ? QStringLiteral("labels:") : QStringLiteral("plain:")) + language.rawValue();
    qsizetype kept = 0;
    // With "Hello" shown and "Hello there" committed in the same form, 5 characters are kept and "
    // there" is handed on. A committed text shorter than the shown one cannot have grown from it
    // and is compared instead.
    if (mode == m_lastDisplayMode && committed.size() >= shown.size()) {
        kept = shown.size();
    } else {
        const qsizetype limit = std::min(shown.size(), committed.size());
        // When "Hello" becomes "Anna: Hello", the first characters already differ, so nothing is
        // kept and the whole text is sent again.
        while (kept < limit && shown.at(kept) == committed.at(kept))
            ++kept;
    }
    m_lastDisplayMode = mode;
    // The last argument parts committed from interim text: a blank line between labelled
    // paragraphs, a space in running text.
    m_state.updateTranscript(kept, committed.mid(kept), m_transcript.interimDisplayText(language),
        labels ? QStringLiteral("\n\n") : QStringLiteral(" "));
}

// --- stop

Recorder::Detached Recorder::detach()
{
    // Empties the members, so the clean-up is the owner of these objects and late signals no
    // longer match the running recording. m_recording stays behind, because saving still takes the
    // title from it.
    Detached values;
    values.capture = std::exchange(m_audioCapture, nullptr);
    values.pipeline = std::exchange(m_audioPipeline, nullptr);
    values.writer = std::exchange(m_audioFileWriter, nullptr);
    values.timerDuration = m_state.duration();
    values.recordingId = m_state.currentRecordingId();
    values.socket = std::exchange(m_webSocketManager, nullptr);
    values.transcriptCancel = std::exchange(m_transcriptCancel, std::nullopt);
    values.client = m_apiClient;
    m_apiClient.clear();
    return values;
}

void Recorder::beginFinalizing()
{
    // The phase changes first, so a second stop waits for this one. The timer is stopped before
    // detach() copies the duration, which therefore no longer changes.
    m_state.setPhase(RecordingPhase::finalizing);
    m_state.setPaused(false);
    stopTimer();
    stopSystemAudioMonitor();
    m_state.setSystemAudioWarning(std::nullopt);
    // Stays true until finishCleanup() or finishDiscard(); a start that comes in between waits on
    // m_cleanup.
    m_isCleaningUp = true;
}

QCoro::Task<void> Recorder::stopRecording()
{
    // A stop during finalizing joins the clean-up under way. In `idle` and `preparing` there is
    // nothing to stop, and the call returns at once.
    switch (m_state.phase()) {
    case RecordingPhase::finalizing:
        co_await Completion::wait(m_cleanup);
        co_return;
    case RecordingPhase::idle:
    case RecordingPhase::preparing:
        co_return;
    case RecordingPhase::recording:
        break;
    }
    co_await endSession(false);
}

// Works in a fixed order: drain the audio, close the file, finish the live transcript, save,
// return to idle. The file is closed before the transcript is waited for, so a slow network cannot
// hold it open.
QCoro::Task<void> Recorder::runStopCleanup(Detached values, std::shared_ptr<Completion> done)
{
    const auto alive = m_lifetime.alive();
    // Whatever happens below, whoever waits for the clean-up is let go.
    const std::shared_ptr<void> release(nullptr, [done](void*) { done->complete(); });

    // The file never waits for the network, but the last sends do: a socket
    // that stops taking audio gets what is left of the stop's time, then
    // streaming ends and the pipeline finishes with the file. The sends and
    // the stream's finalisation share one limit, less the time the files
    // take to close, so the whole stop stays within `finalizeTimeout`.
    Clock& timing = clock();
    // One deadline for both network steps. Were the whole limit 10 s and the reserve 2 s, they
    // would share 8 s: sends taking 3 s leave 5 s for the finalisation.
    const Clock::Duration networkDeadline
        = timing.now() + std::chrono::duration_cast<Clock::Duration>(finalizeTimeout - stopFileReserve);
    // Weak, so the waiting callback does not keep the socket alive.
    const std::weak_ptr<WebSocketManager> socket = values.socket;
    const Clock::TimerId sendLimit = timing.schedule(networkDeadline, [socket] {
        if (const auto manager = socket.lock()) {
            qCWarning(recorderlog::audio(), "Realtime audio still sending at stop; ending live streaming");
            manager->stopStreaming(QStringLiteral("stop_send_timeout"));
        }
    });
    const bool drained = co_await drainCapture(values);
    // Cancelled on either outcome; left running, the limit could end the streaming in the middle
    // of the finalisation below.
    timing.cancel(sendLimit);
    // False means that the recorder went away during the wait, so its state and backups must not
    // be touched.
    if (!drained || !alive)
        co_return;

    std::optional<double> audioSeconds;
    std::int64_t audioBytes = 0;
    if (values.writer) {
        // A failure to close is logged and the stop goes on: what the writer has counted is still
        // read, and the transcript is still saved.
        try {
            values.writer->finalize();
        } catch (const std::exception& error) {
            qCWarning(
                recorderlog::audio(), "Local audio finalize failed: %s", qUtf8Printable(describeException(error)));
        }
        audioSeconds = values.writer->durationSeconds();
        audioBytes = values.writer->totalBytesWritten();
    }
    const int persisted = persistedDuration(audioSeconds, values.timerDuration);
    if (values.writer) {
        qCInfo(recorderlog::audio(), "Local audio finalized durationSeconds=%f bytes=%lld", *audioSeconds,
            static_cast<long long>(audioBytes));
    }
    crumb(QStringLiteral("local audio finalized"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), idOrUnknown(values.recordingId) },
            { QStringLiteral("audioDurationSeconds"), audioSeconds.value_or(0) },
            { QStringLiteral("timerDurationSeconds"), values.timerDuration },
            { QStringLiteral("persistedDurationSeconds"), persisted },
            { QStringLiteral("audioBytes"), qint64(audioBytes) } });
    // Runs after the file is closed, when its length and size are final.
    const std::optional<QString> keptAudio
        = uploadableAudioFile(*m_services.backups, values.recordingId, values.writer.get(), audioSeconds, audioBytes);

    // The drain may have used up the time; an overrun of 1 s then gives a limit of zero, not a
    // negative one.
    const bool finalized = co_await finalizeRealtimeTranscription(
        values.socket, std::max(Clock::Duration::zero(), networkDeadline - timing.now()));
    if (!alive)
        co_return;
    std::vector<LiveTranscriptSegment> segments;
    // Collected after the finalisation, so its last segments are included, and before the socket
    // is disconnected.
    if (values.socket)
        segments = values.socket->collectedSegments();
    segments = segmentsWithInterim(std::move(segments), finalized);
    // Cancelled this late on purpose of order: the event loop must still take in what the
    // finalisation delivers.
    if (values.transcriptCancel)
        values.transcriptCancel->cancel();
    if (values.socket)
        values.socket->disconnect();

    if (values.recordingId) {
        const PersistenceResult result
            = saveRecordingForBackgroundSync(*values.recordingId, values.client, segments, persisted, keptAudio);
        applyPersistenceResult(result);
    }
    finishCleanup();
}

QCoro::Task<bool> Recorder::finalizeRealtimeTranscription(
    std::shared_ptr<WebSocketManager> manager, Clock::Duration timeout)
{
    // Without a socket the answer is true, as nothing is outstanding; an error gives false.
    // segmentsWithInterim() uses the answer to tell whether the pending text has been committed.
    if (!manager)
        co_return true;
    auto finalized = co_await captured(manager->finalize(timeout));
    if (finalized.failed()) {
        qCCritical(recorderlog::audio(), "Failed to finalize realtime transcription stream");
        co_return false;
    }
    co_return finalized.value();
}

int Recorder::persistedDuration(std::optional<double> audioSeconds, double timerSeconds)
{
    double chosen = timerSeconds;
    if (audioSeconds && *audioSeconds > 0) {
        if (timerSeconds - *audioSeconds > durationMismatchSeconds) {
            crumb(QStringLiteral("recording duration mismatch"), CrashReporting::Level::warning,
                CrashReporting::Extras { { QStringLiteral("audioDurationSeconds"), *audioSeconds },
                    { QStringLiteral("timerDurationSeconds"), timerSeconds } });
        }
        chosen = *audioSeconds;
    }
    // Casting an infinite or NaN value to int is undefined, so it becomes 0 before the cast.
    if (!std::isfinite(chosen))
        return 0;
    return std::max(0, static_cast<int>(std::round(chosen)));
}

// Answers the file's path when it has bytes and is long enough. A shorter recording loses its
// audio file from the backup, while its transcript is still saved; without a writer there is
// nothing to discard.
std::optional<QString> Recorder::uploadableAudioFile(RecordingBackups& backups,
    const std::optional<QString>& recordingId, const AudioFileWriter* writer, std::optional<double> audioSeconds,
    std::int64_t audioBytes)
{
    if (!writer)
        return std::nullopt;
    if (audioSeconds && audioBytes > 0 && *audioSeconds >= minimumUploadSeconds)
        return writer->filePath();
    if (recordingId) {
        try {
            backups.discardAudioFile(*recordingId);
        } catch (...) {
        }
    }
    crumb(QStringLiteral("local audio below upload minimum"), CrashReporting::Level::warning,
        CrashReporting::Extras { { QStringLiteral("recordingId"), idOrUnknown(recordingId) },
            { QStringLiteral("audioDurationSeconds"), audioSeconds.value_or(0) },
            { QStringLiteral("audioBytes"), qint64(audioBytes) },
            { QStringLiteral("minimumDurationSeconds"), minimumUploadSeconds } });
    qCWarning(recorderlog::audio(), "Skipping finalized audio upload durationSeconds=%f bytes=%lld",
        audioSeconds.value_or(0), static_cast<long long>(audioBytes));
    return std::nullopt;
}

std::vector<LiveTranscriptSegment> Recorder::segmentsWithInterim(
    std::vector<LiveTranscriptSegment> segments, bool finalized) const
{
    // Text still interim at the stop would be missing from the segments, so it may be added as one
    // last segment.
    const QString pending = m_transcript.interimText().trimmed();
    if (pending.isEmpty())
        return segments;
    std::int64_t lastEnd = 0;
    if (!segments.empty()) {
        if (finalized)
            return segments; // the finalize committed what was pending
        const LiveTranscriptSegment& last = segments.back();
        // The same words by the same speaker are already the last segment; adding them would
        // double them.
        if (trimmedText(last.text) == pending && toQString(last.speaker) == m_transcript.interimSpeaker())
            return segments;
        lastEnd = last.endMs;
    }
    // The added segment covers the last second but does not start before the previous one ends.
    // With 12 s recorded and a last end of 11500, it runs from 11500 to 12000; with a last end of
    // 12500, it starts and ends at 12500.
    const auto d = static_cast<std::int64_t>(std::max(0.0, m_state.duration()) * 1000.0);
    LiveTranscriptSegment segment;
    segment.text = pending.toStdString();
    segment.speaker = toStdString(m_transcript.interimSpeaker());
    segment.isFinal = true;
    segment.startMs = std::max(d - 1000, lastEnd);
    segment.endMs = std::max(d, segment.startMs);
    segment.confidence = 0;
    segments.push_back(std::move(segment));
    return segments;
}

// Writes one paragraph per segment that has text, as "speaker: text" when the speaker is known,
// with a blank line between paragraphs.
QString Recorder::transcriptText(const std::vector<LiveTranscriptSegment>& segments)
{
    QStringList entries;
    for (const LiveTranscriptSegment& segment : segments) {
        const QString text = trimmedText(segment.text);
        if (text.isEmpty())
            continue;
        if (segment.speaker && !segment.speaker->empty())
            entries << QString::fromStdString(*segment.speaker) + QStringLiteral(": ") + text;
        else
            entries << text;
    }
    return entries.join(QStringLiteral("\n\n"));
}

QString Recorder::transcriptForPersistence(const std::vector<LiveTranscriptSegment>& segments) const
{
    const QString text = transcriptText(segments);
    if (!text.isEmpty())
        return text;
    // Used when the segments hold no text: what the user saw on the screen is saved instead.
    return m_state.currentTranscript().trimmed();
}

Recorder::PersistenceResult Recorder::saveRecordingForBackgroundSync(QString recordingId, QPointer<APIClient> client,
    std::vector<LiveTranscriptSegment> segments, int durationSeconds, std::optional<QString> audioFile)
{
    // The path may name a file that is no longer there. It is not passed to save(); presence and
    // size go into the reports below.
    const bool hasAudioFile = audioFile && QFileInfo::exists(*audioFile);
    const std::int64_t audioBytes = hasAudioFile ? QFileInfo(*audioFile).size() : 0;
    const QString transcript = transcriptForPersistence(segments);
    std::optional<QString> title;
    if (m_recording && m_recording->title)
        title = QString::fromStdString(*m_recording->title);
    try {
        // An empty transcript is saved as absent, not as empty text.
        m_services.backups->save(recordingId, title, m_state.recordingType(),
            transcript.isEmpty() ? std::nullopt : std::optional<QString>(transcript), durationSeconds, segments);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        CrashReporting::captureError(error,
            CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("saveRecordingForBackgroundSync") },
                { QStringLiteral("recordingId"), recordingId }, { QStringLiteral("hasAudioFile"), hasAudioFile } });
        // The backup keeps what was captured: the sync saves it once it can.
        if (client)
            startDetached(m_services.backups->requestSync(*client));
        return PersistenceResult { UserFacingErrorFormatter::message(error, UserFacingErrorContext::recording) };
    }
    crumb(QStringLiteral("recording queued for background sync"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), recordingId },
            { QStringLiteral("segments"), qint64(segments.size()) },
            { QStringLiteral("durationSeconds"), durationSeconds }, { QStringLiteral("hasAudioFile"), hasAudioFile },
            { QStringLiteral("audioBytes"), qint64(audioBytes) } });
    // Syncing runs on its own, so neither the clean-up nor the user waits for the upload. Without
    // a client the saved backup simply stays.
    if (client)
        startDetached(m_services.backups->requestSync(*client));
    return {};
}

void Recorder::applyPersistenceResult(const PersistenceResult& result)
{
    // A failed save outranks the reason the recording stopped. After a good save the reason is
    // shown, or the error is cleared if there was none.
    if (result.failure) {
        m_state.setError(result.failure);
        return;
    }
    // A recording that ended itself (a full disk, a lost input) keeps saying why.
    m_state.setError(m_stopReasonMessage);
}

void Recorder::finishCleanup()
{
    // Runs after the save, which still needed the title. The transcript stays on show, unlike in
    // finishDiscard().
    m_recording.reset();
    m_state.setCurrentRecordingId(std::nullopt);
    endRecordingActivity(QStringLiteral("stop"));
    // The cleaning flag is still set here, so a start made in answer to the idle phase waits until
    // the clean-up has really ended.
    m_state.setPhase(RecordingPhase::idle);
    m_state.setPaused(false);
    m_isCleaningUp = false;
    m_cleanup.reset();
}

void Recorder::requestStopAfterFailure()
{
    // Several failures may arrive for one recording; the flag lets the first one through. Outside
    // `recording` there is nothing to stop.
    if (m_stopRequested || m_state.phase() != RecordingPhase::recording)
        return;
    m_stopRequested = true;
    // A connected listener takes over the stop; without one, the recorder stops itself, so the
    // request is not lost.
    if (isSignalConnected(QMetaMethod::fromSignal(&Recorder::stopAfterFailureRequested)))
        Q_EMIT stopAfterFailureRequested();
    else
        startDetached(stopRecording());
}

// --- pause, resume, discard, reset

QCoro::Task<void> Recorder::pauseRecording()
{
    if (m_state.canPause())
        co_await setCapturePaused(true);
}

QCoro::Task<void> Recorder::resumeRecording()
{
    if (m_state.canResume())
        co_await setCapturePaused(false);
}

QCoro::Task<void> Recorder::setCapturePaused(bool paused)
{
    const auto alive = m_lifetime.alive();
    // The local copy keeps the capture alive while it pauses, even if a stop empties the member.
    // The state changes after the capture has answered, so on failure the old paused flag still
    // holds.
    if (auto capture = m_audioCapture) {
        QCoro::Task<void> step = paused ? capture->pause() : capture->resume();
        auto done = co_await captured(std::move(step));
        if (!alive)
            co_return;
        if (done.failed()) {
            CrashReporting::captureError(done.error(),
                CrashReporting::Extras {
                    { QStringLiteral("action"),
                        paused ? QStringLiteral("pauseRecording") : QStringLiteral("resumeRecording") },
                    { QStringLiteral("recordingId"), idOrUnknown(m_state.currentRecordingId()) } });
            m_state.setError(UserFacingErrorFormatter::message(done.error(), UserFacingErrorContext::recording));
            co_return;
        }
    }
    m_state.setPaused(paused);
    sessionCrumb(paused ? QStringLiteral("recording paused") : QStringLiteral("recording resumed"));
}

void Recorder::sessionCrumb(const QString& message) const
{
    crumb(message, CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("recordingId"), idOrUnknown(m_state.currentRecordingId()) },
            { QStringLiteral("duration"), m_state.duration() } });
}

QCoro::Task<void> Recorder::endSession(bool discard)
{
    sessionCrumb(discard ? QStringLiteral("recording discarded") : QStringLiteral("recording stopped"));
    beginFinalizing();
    // Stored in m_cleanup before the clean-up starts, since that may reset the member before this
    // method goes on. The wait below therefore uses the local copy.
    auto cleanup = Completion::make();
    m_cleanup = cleanup;
    // Runs detached, so the clean-up reaches its end without depending on this coroutine, which
    // merely waits for it.
    startDetached(discard ? runDiscardCleanup(detach(), cleanup) : runStopCleanup(detach(), cleanup));
    co_await Completion::wait(cleanup);
}

QCoro::Task<bool> Recorder::drainCapture(const Detached& values)
{
    const auto alive = m_lifetime.alive();
    // Held by the frame: the capture's stream ends, then the pipeline writes and sends its last buffers.
    const auto capture = values.capture;
    const auto pipeline = values.pipeline;
    // Stopping comes first because the pipeline finishes when its input has ended. False tells the
    // caller that the recorder is gone.
    if (capture)
        co_await capture->stop();
    if (!alive)
        co_return false;
    if (pipeline)
        co_await pipeline->finished();
    co_return bool(alive);
}

QCoro::Task<void> Recorder::discardRecording()
{
    // Acts on a running recording and does nothing in other phases; unlike a stop, it does not
    // wait for a clean-up under way.
    if (m_state.phase() == RecordingPhase::recording)
        co_await endSession(true);
}

QCoro::Task<void> Recorder::runDiscardCleanup(Detached values, std::shared_ptr<Completion> done)
{
    const auto alive = m_lifetime.alive();
    const std::shared_ptr<void> release(nullptr, [done](void*) { done->complete(); });

    // The same drain as for a stop, but without a send limit, and the live stream is closed
    // without waiting for its last segments.
    if (!co_await drainCapture(values) || !alive)
        co_return;
    if (values.transcriptCancel)
        values.transcriptCancel->cancel();
    if (values.socket)
        values.socket->disconnect();
    if (values.writer) {
        try {
            // Closed before it is removed, so the writer is done with the file; a failing close
            // does not keep the file from being removed.
            values.writer->finalize();
        } catch (...) {
        }
        QFile::remove(values.writer->filePath());
    }
    if (values.recordingId && values.client) {
        auto deleted = co_await captured(values.client->recordings().deleteRecording(*values.recordingId, true));
        if (!alive)
            co_return;
        // A deletion that failed on the service is reported, and the local backup goes regardless.
        if (deleted.failed()) {
            CrashReporting::captureError(deleted.error(),
                CrashReporting::Extras { { QStringLiteral("action"), QStringLiteral("discardRecording") },
                    { QStringLiteral("recordingId"), *values.recordingId } });
        }
        try {
            m_services.backups->removeBackup(*values.recordingId);
        } catch (...) {
        }
    }
    finishDiscard();
}

// Ends like finishCleanup() but also empties the transcript, so nothing of the discarded recording
// stays on show.
void Recorder::finishDiscard()
{
    m_recording.reset();
    m_state.setCurrentRecordingId(std::nullopt);
    m_transcript.clear();
    m_lastDisplayMode.clear();
    m_state.clearTranscript();
    endRecordingActivity(QStringLiteral("discard"));
    m_state.setPhase(RecordingPhase::idle);
    m_state.setPaused(false);
    m_isCleaningUp = false;
    m_cleanup.reset();
}

// Clears what is shown of a session. Phase, error, capture and clean-up are left alone, so this
// does not end a recording.
void Recorder::resetSession()
{
    m_transcript.clear();
    m_lastDisplayMode.clear();
    m_state.clearTranscript();
    m_state.setCurrentRecordingId(std::nullopt);
    m_state.setSystemAudioWarning(std::nullopt);
    m_state.setConnectionState(RecordingConnectionState::connected());
    m_state.setDuration(0);
    m_state.setPaused(false);
}

// --- timer, system-audio monitor, activity

void Recorder::startTimer()
{
    // Stopping first gives a new generation, so two chains of ticks cannot both count.
    stopTimer();
    scheduleTick(m_timerGeneration, clock().now() + std::chrono::seconds(1));
}

void Recorder::stopTimer()
{
    // Moving the generation on covers what cancel() cannot: a callback that is running may still
    // schedule its successor, which then finds an old number and ends the chain.
    ++m_timerGeneration;
    if (m_timer)
        clock().cancel(*std::exchange(m_timer, std::nullopt));
}

// The next tick is reckoned from the planned time, not the actual one. A tick due at 101 s that
// comes at 101.2 s is followed by one at 102 s, so delays do not add up.
void Recorder::scheduleTick(std::uint64_t generation, Clock::Duration deadline)
{
    QPointer<Recorder> self(this);
    m_timer = clock().schedule(deadline, [self, generation, deadline] {
        if (!self || generation != self->m_timerGeneration)
            return;
        // This timer has fired, so its id is dropped and stopTimer() will not try to cancel it.
        self->m_timer.reset();
        // Paused seconds are not counted, and silence is not checked for, but the ticks go on.
        if (!self->m_state.isPaused()) {
            self->m_state.setDuration(self->m_state.duration() + 1);
            self->checkAudioArriving();
        }
        // The cadence runs on from the timer's start, not from a resume.
        self->scheduleTick(generation, deadline + std::chrono::seconds(1));
    });
}

void Recorder::checkAudioArriving()
{
    // A live input that hands over nothing would leave an empty recording
    // behind without a word: the user hears about it while there is time to
    // fix the device, and the notice goes once the audio comes.
    constexpr int kSilentSecondsAllowed = 3;
    if (m_state.phase() != RecordingPhase::recording || !m_audioPipeline)
        return;
    const QString message = RecorderTr::tr(
        "No sound is reaching VellDesk from the microphone. Check the input device in the sound settings; the "
        "recording keeps running.");
    if (m_audioPipeline->buffersTaken() > 0) {
        // Clears the error only if it is still this notice, so a different message that came later
        // is kept.
        if (m_noAudioReported && m_state.error() == message)
            m_state.setError(std::nullopt);
        m_noAudioReported = false;
        return;
    }
    // The tick raises the duration before this check: at 1 and 2 nothing is said, and the third
    // tick without a buffer brings the notice. The flag keeps it from being repeated.
    if (m_noAudioReported || m_state.duration() < kSilentSecondsAllowed)
        return;
    m_noAudioReported = true;
    qCWarning(
        recorderlog::audio(), "No audio buffers arrived in the first %d s of the recording", kSilentSecondsAllowed);
    crumb(QStringLiteral("no audio arriving"), CrashReporting::Level::warning,
        CrashReporting::Extras { { QStringLiteral("recordingId"), idOrUnknown(m_state.currentRecordingId()) },
            { QStringLiteral("inputSource"), rawValue(m_state.recordingInputSource()) } });
    m_state.setError(message);
}

void Recorder::startSystemAudioMonitor(DualAudioCapture& capture)
{
    // Ends any earlier chain of checks, as startTimer() does for the ticks.
    stopSystemAudioMonitor();
    m_monitoredCapture = &capture;
    scheduleMonitorCheck(m_monitorGeneration, clock().now() + std::chrono::seconds(1), false);
}

void Recorder::stopSystemAudioMonitor()
{
    ++m_monitorGeneration;
    m_monitoredCapture.clear();
    if (m_monitor)
        clock().cancel(*std::exchange(m_monitor, std::nullopt));
}

// `reported` is passed from check to check, so a stall is logged once per monitor however often it
// returns. The user's warning, in contrast, is set and cleared with the current condition.
void Recorder::scheduleMonitorCheck(std::uint64_t generation, Clock::Duration deadline, bool reported)
{
    QPointer<Recorder> self(this);
    m_monitor = clock().schedule(deadline, [self, generation, deadline, reported] {
        if (!self || generation != self->m_monitorGeneration)
            return;
        self->m_monitor.reset();
        bool nowReported = reported;
        DualAudioCapture* capture = self->m_monitoredCapture.data();
        // The capture may be gone, or the phase may have moved on; the check then leaves the
        // warning as it is and looks again a second later.
        if (capture && self->m_state.phase() == RecordingPhase::recording) {
            if (capture->systemAudioStalled()) {
                self->m_state.setSystemAudioWarning(
                    RecorderTr::tr("System audio is not reaching VellDesk. Microphone audio is still being recorded."));
                if (!nowReported) {
                    crumb(QStringLiteral("system audio stalled"), CrashReporting::Level::warning,
                        CrashReporting::Extras { { QStringLiteral("stalled"), true },
                            { QStringLiteral("receivedAny"), capture->systemAudioReceivedAny() },
                            { QStringLiteral("recordingId"), idOrUnknown(self->m_state.currentRecordingId()) },
                            { QStringLiteral("recordingType"), typeText(self->m_state.recordingType()) } });
                    nowReported = true;
                }
            } else {
                self->m_state.setSystemAudioWarning(std::nullopt);
            }
        }
        self->scheduleMonitorCheck(generation, deadline + std::chrono::seconds(1), nowReported);
    });
}

void Recorder::beginRecordingActivity()
{
    // An activity still held is ended first, so that one token at most is alive.
    endRecordingActivity(QStringLiteral("replace"));
    if (m_services.activity)
        m_recordingActivity = m_services.activity->begin(QStringLiteral("VellDesk recording local audio"));
    else
        m_recordingActivity = std::make_unique<ProcessActivity::Token>();
}

void Recorder::endRecordingActivity(const QString& reason)
{
    // A start that failed before holdRecording() has no token, so nothing is ended or logged.
    if (!m_recordingActivity)
        return;
    m_recordingActivity.reset();
    crumb(QStringLiteral("recording activity ended"), CrashReporting::Level::info,
        CrashReporting::Extras { { QStringLiteral("reason"), reason } });
}

} // namespace vell

#include "moc_Recorder.cpp"
