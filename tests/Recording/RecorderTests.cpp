/*
 * Drives a recorder from start through pause, stop or discard against fake audio, provider, clock
 * and server, and checks what it leaves behind. A test sets the fakes' switches, calls make() and
 * start(), pushes samples or sends results, then reads the state, the backup on disk and the
 * requests the server got. Recorder calls hand back tasks: run() drives one to its end, while a
 * task kept in a variable leaves the recorder halfway, which is how the overlapping starts, stops
 * and discards are staged. Work that goes on in the background is waited for before it is checked.
 */
#include "Audio/AudioCaptureError.h"
#include "Audio/AudioFileWriter.h"
#include "Audio/DualAudioCapture.h"
#include "Audio/DualAudioCaptureError.h"
#include "Audio/SystemAudioCaptureError.h"
#include "Backup/RecordingBackupStore.h"
#include "Foundation/Text/UserFacingErrorFormatter.h"
#include "Recording/RecorderFixture.h"
#include "support/LogCapture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;
using test::FakeService;

namespace {

// Adds readers for the traces a recording leaves: file bytes, captured errors and request bodies.
// wavBytes() and requestJson() answer with something empty when there is nothing to read, so a
// missing file or request fails the caller's comparison instead of crashing the run.
class RecorderTest : public test::RecorderFixture {
protected:
    // A file that cannot be opened gives the same empty array as an empty file, so callers compare
    // sizes or contents and not just success.
    QByteArray wavBytes(const QString& id) const
    {
        QFile file(RecordingBackupStore::audioFileURL(id));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Puts four bytes together, lowest first: 80 3E 00 00 gives 0x3E80, which is 16000. The quint8
    // casts matter because a plain char may be signed, and a byte of 0x80 or more would then fill
    // the higher bits with ones. The range is not checked, so the caller must know that at + 3
    // lies inside the array.
    static quint32 le32(const QByteArray& bytes, int at)
    {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 | quint32(quint8(bytes[at + 2])) << 16
            | quint32(quint8(bytes[at + 3])) << 24;
    }
    // The actions of the recorder's captured errors, in order.
    QStringList actions() const
    {
        QStringList out;
        for (const auto& error : crash->errors()) {
            const QString action = error.scope.extras.value(QStringLiteral("action")).toString();
            // Errors that carry no action are skipped, so the list can be shorter than the list of
            // captured errors.
            if (!action.isEmpty())
                out << action;
        }
        return out;
    }
    // The index counts only the requests that match this method and path, in the order the service
    // lists them. Past the end the object is empty, and its values read as an empty string or 0.
    QJsonObject requestJson(const QByteArray& method, const QString& path, int index = 0) const
    {
        const auto requests = service.requests(method, path);
        if (index >= requests.size())
            return {};
        return QJsonDocument::fromJson(requests[index].body).object();
    }
};

} // namespace

TEST_F(RecorderTest, AMicrophoneRecordingWritesStreamsTranscribesAndIsSavedForTheSync)
{
    // Must exist before the recorder does anything, since the checks at the end are also about
    // lines that must not have been written.
    test::LogCapture logs;
    make();
    start();
    ASSERT_EQ(state.phase(), RecordingPhase::recording);
    EXPECT_TRUE(state.isRecording());
    EXPECT_EQ(state.currentRecordingId(), QStringLiteral("rec-1"));
    EXPECT_EQ(activity.live, 1);
    EXPECT_EQ(activity.reasons, QStringList { QStringLiteral("VellDesk recording local audio") });
    const QJsonObject body = requestJson("POST", QStringLiteral("/api/recordings"));
    EXPECT_EQ(body.value(QStringLiteral("type")).toString(), QStringLiteral("meeting"));
    EXPECT_EQ(body.value(QStringLiteral("language")).toString(), QStringLiteral("multi"));
    EXPECT_EQ(
        requestJson("POST", QStringLiteral("/api/transcription/session")).value(QStringLiteral("channels")).toInt(), 1);
    // The start can return before the provider sees the socket, so the connection is waited for
    // and not just read.
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));

    // Five pushes of 1600 samples make 8000 samples; at two bytes each that is the 16000 bytes
    // awaited in the file and at the provider.
    for (int i = 0; i < 5; ++i)
        capture->push(1600);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 16000));
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.allAudio().size() >= 16000; }));
    // The pushed samples form one continuous ramp, so equality also rules out a gap, a repeat or a
    // swapped block, which a length check would miss.
    EXPECT_EQ(provider.allAudio(), test::rampPCM(0, 8000));

    // Set up before the first result is sent so that no change is missed.
    QSignalSpy transcriptChanges(&state, &RecorderState::transcriptChanged);
    provider.sendResult(QStringLiteral("hello"), false, false, 0, 0.4);
    ASSERT_TRUE(FakeService::waitUntil([&] { return state.interimTranscript().endsWith(QStringLiteral("hello")); }));
    EXPECT_EQ(state.interimTranscript(), QStringLiteral("Speaker 1: hello")); // the provider names speaker 1
    // A final result replaces the interim text: the interim line empties and the words move to the
    // committed transcript.
    provider.sendResult(QStringLiteral("hello there"), true, false, 0, 0.5);
    ASSERT_TRUE(FakeService::waitUntil([&] { return state.interimTranscript().isEmpty(); }));
    EXPECT_FALSE(state.committedTranscript().isEmpty());
    // One change for the interim text and one for the final one are the least; further signals are
    // allowed.
    EXPECT_GE(transcriptChanges.count(), 2);
    // The clock moves three seconds while only half a second of audio was pushed. The state's
    // duration follows the clock and gives 3, the manifest's follows the audio and gives 1, so the
    // two checks below cannot be satisfied from one source.
    clock.advance(3s);
    EXPECT_EQ(state.duration(), 3);

    stop();
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_FALSE(state.currentRecordingId());
    EXPECT_FALSE(state.error());
    EXPECT_EQ(activity.live, 0);
    EXPECT_EQ(*captureStops, 1);
    EXPECT_EQ(recorderBackups.syncs, 1);
    EXPECT_EQ(state.duration(), 3); // kept after the stop

    // The finalized WAV holds every sample; its header says so.
    const QByteArray wav = wavBytes(QStringLiteral("rec-1"));
    // An assertion and not an expectation, because le32() below reads offsets up to 43 without a
    // range check. The 44 bytes are the header in front of the samples.
    ASSERT_EQ(wav.size(), 44 + 16000);
    // The size at offset 4 leaves out the first 8 bytes of the file: 44 + 16000 - 8 = 16036, which
    // is 36 + 16000. The one at offset 40 counts the samples' bytes alone.
    EXPECT_EQ(le32(wav, 4), 36U + 16000U);
    EXPECT_EQ(le32(wav, 40), 16000U);
    EXPECT_EQ(wav.mid(44), test::rampPCM(0, 8000));

    const auto manifest = RecordingBackupStore::loadManifest(QStringLiteral("rec-1"));
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->hasAudioFile);
    EXPECT_EQ(manifest->title, std::optional<std::string>("Standup"));
    EXPECT_EQ(manifest->durationSeconds, 1); // the audio's half second, rounded half away from zero
    const auto segments = RecordingBackupStore::loadSegments(QStringLiteral("rec-1"));
    // Needed before front() and back(), and two is the least that can hold both the live result
    // and the words that came in answer to the stop.
    ASSERT_GE(segments.size(), 2U);
    EXPECT_EQ(segments.front().text, "hello there");
    EXPECT_EQ(segments.back().text, "final words"); // the provider's answer to Finalize
    ASSERT_TRUE(manifest->transcript);
    EXPECT_TRUE(QString::fromStdString(*manifest->transcript).contains(QStringLiteral("final words")));
    EXPECT_TRUE(state.currentTranscript().contains(QStringLiteral("final words")));

    // Exactly one of each: a second one would mean that a step of the stop ran twice.
    for (const char* crumb : { "recording started", "recording stopped", "local audio finalized",
             "recording queued for background sync", "recording activity ended" })
        EXPECT_EQ(crumbs(QString::fromLatin1(crumb)).size(), 1) << crumb;
    EXPECT_TRUE(logs.contains(u"Recording audio task finished"));
    // What was said and the session's token must stay out of the log, even though both passed
    // through the recorder.
    EXPECT_FALSE(logs.contains(u"hello there"));
    EXPECT_FALSE(logs.contains(u"tok-secret-1"));
}

// A recording cut off before its stop is recovered from a manifest that
// already names its type.
TEST_F(RecorderTest, TheBackupNamesTheRecordingsTypeFromItsStart)
{
    // The second round calls make() again, so the id is read from the state and not assumed.
    for (const auto type : { RecordingType::meeting, RecordingType::reflection }) {
        SCOPED_TRACE(json::enumToString(type));
        make();
        run(recorder->startRecording(client, type, RecordingInputSource::microphone, std::nullopt));
        ASSERT_EQ(state.phase(), RecordingPhase::recording);
        const QString id = *state.currentRecordingId();
        // Read while the recording still runs. Checked only after the stop, the type could have
        // been written by the stop itself.
        const auto manifest = RecordingBackupStore::loadManifest(id);
        ASSERT_TRUE(manifest);
        EXPECT_EQ(manifest->recordingType, std::string(json::enumToString(type)));
        EXPECT_EQ(manifest->syncState, RecordingBackupSyncState::localRecording);
        stop();
        // The stop rewrites or keeps the manifest, and either way the type must survive it.
        EXPECT_EQ(RecordingBackupStore::loadManifest(id)->recordingType, std::string(json::enumToString(type)));
    }
}

TEST_F(RecorderTest, TheLanguageComesFromTheStoredTranscriptionLanguage)
{
    make();
    // The stored text is trimmed and put in lower case, so "  DE \n" becomes "de". A missing
    // value, a blank one and "auto" in the table fall back to "multi".
    const struct {
        std::optional<QString> stored;
        QString expected;
    } cases[] = {
        { std::nullopt, QStringLiteral("multi") },
        { QStringLiteral("  DE \n"), QStringLiteral("de") },
        { QStringLiteral("auto"), QStringLiteral("multi") },
        { QStringLiteral("MULTI"), QStringLiteral("multi") },
        { QStringLiteral("  "), QStringLiteral("multi") },
        { QStringLiteral("ru"), QStringLiteral("ru") },
    };
    // One recorder serves the whole table, so the setting has to be read at each call; a value
    // cached in make() would fail from the second row on.
    for (const auto& row : cases) {
        if (row.stored)
            defaults->setValue(QStringLiteral("transcriptionLanguage"), *row.stored);
        else
            defaults->remove(QStringLiteral("transcriptionLanguage"));
        EXPECT_EQ(recorder->recordingLanguage(), row.expected) << row.stored.value_or("none").toStdString();
    }
    // Untidy on purpose: both requests must carry the cleaned "fr", not the stored text.
    defaults->setValue(QStringLiteral("transcriptionLanguage"), QStringLiteral(" FR "));
    start();
    EXPECT_EQ(requestJson("POST", QStringLiteral("/api/recordings")).value(QStringLiteral("language")).toString(),
        QStringLiteral("fr"));
    EXPECT_EQ(
        requestJson("POST", QStringLiteral("/api/transcription/session")).value(QStringLiteral("language")).toString(),
        QStringLiteral("fr"));
    stop();
}

TEST_F(RecorderTest, ASecondStartWhilePreparingIsRefusedAndChangesNothing)
{
    test::LogCapture logs;
    auto gate = std::make_shared<test::FakeGate>();
    // Holds back the answer to the create request, which keeps the recorder in its preparing phase
    // until the gate opens.
    createGate = gate;
    make();
    auto first = recorder->startRecording(client, RecordingType::meeting, RecordingInputSource::microphone, {});
    // The task is not run to its end here; it has only got as far as its one request, and that is
    // the moment the second start must meet.
    ASSERT_TRUE(FakeService::waitUntil([&] { return service.requests().size() == 1; }));
    ASSERT_EQ(state.phase(), RecordingPhase::preparing);
    // Attached after the first start has reached preparing, so the count covers the refused start
    // alone.
    QSignalSpy changes(&state, &RecorderState::changed);
    // Type and source differ from the first start's, so anything this call wrote to the state
    // would show.
    run(recorder->startRecording(client, RecordingType::note, RecordingInputSource::dual, {}));
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(state.recordingType(), RecordingType::meeting);
    EXPECT_TRUE(logs.contains(u"Ignoring recording start while preparation is in progress"));
    gate->open();
    run(std::move(first));
    EXPECT_EQ(state.phase(), RecordingPhase::recording);
    // The refused start must not create a second recording on the server either.
    EXPECT_EQ(service.requests("POST", QStringLiteral("/api/recordings")).size(), 1);
    stop();
}

TEST_F(RecorderTest, AStartDuringARecordingSavesThatOneFirstAndAStartDuringACleanupWaitsForIt)
{
    test::LogCapture logs;
    make();
    start();
    capture->push(3200);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 6400));
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    // Gives the first recording a committed text, without which the later check for an empty
    // transcript would prove nothing.
    provider.sendResult(QStringLiteral("first words"), true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !state.committedTranscript().isEmpty(); }));
    // Copied before the next start, so the count stays that of the first recording's capture even
    // when capture comes to mean the new one.
    const std::shared_ptr<int> firstStops = capture->stops;

    start(RecordingInputSource::microphone, RecordingType::note);
    EXPECT_TRUE(logs.contains(u"Stopping previous recording before starting a new one"));
    EXPECT_EQ(*firstStops, 1);
    EXPECT_TRUE(RecordingBackupStore::loadManifest(QStringLiteral("rec-1"))->hasAudioFile);
    EXPECT_EQ(recorderBackups.syncs, 1);
    EXPECT_EQ(state.currentRecordingId(), QStringLiteral("rec-2"));
    EXPECT_EQ(state.recordingType(), RecordingType::note);
    EXPECT_TRUE(state.currentTranscript().isEmpty());
    // Still one and not two: the first recording's activity ended before the second began its own.
    EXPECT_EQ(activity.live, 1);

    // A start issued while the stop's clean-up runs waits for it, then starts from idle.
    provider.setFinalizeTranscript({});
    // Not awaited. The call itself already moves the phase to finalizing, and the next start is
    // issued in that window.
    auto stopping = recorder->stopRecording();
    ASSERT_EQ(state.phase(), RecordingPhase::finalizing);
    ASSERT_TRUE(recorder->isCleaningUp());
    run(recorder->startRecording(client, RecordingType::meeting, RecordingInputSource::microphone, {}));
    EXPECT_TRUE(logs.contains(u"Waiting for previous recording cleanup to complete"));
    EXPECT_EQ(state.phase(), RecordingPhase::recording);
    EXPECT_EQ(state.currentRecordingId(), QStringLiteral("rec-3"));
    EXPECT_TRUE(RecordingBackupStore::loadManifest(QStringLiteral("rec-2")));
    // This task is finished only after rec-3 has started, and the last stop() then ends rec-3.
    run(std::move(stopping));
    stop();
}

TEST_F(RecorderTest, TwoStopsPersistOnceAndTheSecondReturnsAfterTheFirst)
{
    make();
    start();
    capture->push(1600);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 3200));
    // Both stops are called before either is awaited, so the second finds the first one's clean-up
    // under way.
    auto first = recorder->stopRecording();
    auto second = recorder->stopRecording();
    EXPECT_EQ(state.phase(), RecordingPhase::finalizing);
    // The later task is awaited first. Finding the phase idle after it shows that it waited for
    // the first stop's work and did not return early.
    run(std::move(second));
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    run(std::move(first));
    EXPECT_EQ(recorderBackups.syncs, 1);
    EXPECT_EQ(crumbs(QStringLiteral("recording queued for background sync")).size(), 1);
    // A stop while idle changes nothing.
    QSignalSpy changes(&state, &RecorderState::changed);
    // The spy starts from idle, so a single signal would mean that a stop without a recording
    // touched the state.
    stop();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(RecorderTest, ALocalOnlyStartStillWritesAndSavesItsAudio)
{
    // With no session to be had there is nothing to stream to. The start must still succeed, with
    // the loss shown as an offline mark and not as an error.
    refuseSessions = true;
    const test::LogCapture logs;
    make();
    start();
    EXPECT_EQ(state.phase(), RecordingPhase::recording);
    EXPECT_TRUE(state.liveTranscriptionOffline());
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"Live transcription unavailable at recording start"));
    EXPECT_FALSE(state.error());
    const auto unavailable = crumbs(QStringLiteral("live transcription unavailable at recording start"));
    ASSERT_EQ(unavailable.size(), 1);
    // The crumb must say why; its exact wording is left open.
    EXPECT_FALSE(unavailable[0].data->value(QStringLiteral("reason")).toString().isEmpty());
    capture->push(4000);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 8000));
    stop();
    // Without a session the recorder never even tries the provider's socket.
    EXPECT_EQ(provider.upgradeRequests(), 0);
    EXPECT_EQ(wavBytes(QStringLiteral("rec-1")).mid(44), test::rampPCM(0, 4000));
    EXPECT_TRUE(RecordingBackupStore::loadManifest(QStringLiteral("rec-1"))->hasAudioFile);
    EXPECT_EQ(recorderBackups.syncs, 1);
    EXPECT_FALSE(state.error());
}

TEST_F(RecorderTest, AFailedSendTurnsStreamingOffWhileTheFileGoesOn)
{
    test::LogCapture logs;
    make();
    start();
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    // One frame has to arrive first, so that it is a working stream that breaks and not one that
    // never began.
    capture->push(1600);
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.audioFrameCount() >= 1; }));
    // The provider goes away for good: the socket gives up and the recording goes on locally.
    provider.setHandshake(FakeRealtimeProvider::Handshake::refuse);
    // The refusing handshake is set before the drop; the other way round a quick reconnect could
    // still get through.
    provider.drop();
    // Each round pushes audio, moves the fake clock a second and lets events run. The predicate is
    // always false, so spinUntil() simply uses up its short time. The limit of 400 rounds ends the
    // test when the recorder never gives up.
    for (int i = 0; i < 400 && !state.liveTranscriptionOffline(); ++i) {
        capture->push(1600);
        clock.advance(1s);
        FakeRealtimeProvider::spinUntil([] { return false; }, 20);
    }
    EXPECT_TRUE(state.liveTranscriptionOffline());
    // The loss of live text has its own flag; the connection state still reads connected, as the
    // recording itself goes on.
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::connected());
    EXPECT_FALSE(state.error());
    // How many rounds the loop took is not fixed, so the expected length comes from the capture's
    // own count. With 8000 samples pushed, for instance, the file must reach (8000 + 1600) * 2 =
    // 19200 bytes.
    const auto pushed = capture->pushed;
    capture->push(1600);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), qint64(pushed + 1600) * 2));
    stop();
    // The ramp runs unbroken from sample 0, so neither the drop nor the switch to local cost the
    // file any audio.
    EXPECT_EQ(wavBytes(QStringLiteral("rec-1")).mid(44), test::rampPCM(0, pushed + 1600));
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
}

TEST_F(RecorderTest, AMissingBackupFolderDeletesTheServerRecordingAndSaysWhy)
{
    // A plain file where the backup folder must go.
    QDir().mkpath(QFileInfo(RecordingBackupStore::baseDirectory()).path());
    // Opening for writing creates the file, and closing leaves it there, empty. A folder cannot be
    // made under that name, so the backup fails when the recording starts.
    QFile blocker(RecordingBackupStore::baseDirectory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    make();
    start();
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_FALSE(state.currentRecordingId());
    // The recording already exists on the server when the backup fails, so the failed start has to
    // take it back, for good.
    EXPECT_EQ(service.requests("DELETE", QStringLiteral("/api/recordings/rec-1")).size(), 1);
    EXPECT_EQ(service.requests("DELETE", QStringLiteral("/api/recordings/rec-1"))[0].rawQuery(), "permanent=true");
    ASSERT_TRUE(state.error());
    EXPECT_FALSE(state.error()->isEmpty());
    // The sentence is shown to the user and must not carry the path of the folder.
    EXPECT_FALSE(state.error()->contains(dir.path())) << state.error()->toStdString();
    // The capture and the activity must be let go as well, or the microphone would stay in use
    // with no recording.
    EXPECT_EQ(*captureStops, 1);
    EXPECT_EQ(activity.live, 0);
    EXPECT_EQ(actions(), QStringList { QStringLiteral("startRecording") });
    EXPECT_EQ(state.recordingInputSource(), RecordingInputSource::dual);
}

TEST_F(RecorderTest, RefusedMicrophoneAndFailedCreationEndInIdleWithTheirSentences)
{
    make();
    // Refused before anything is created: the count of created recordings stays 0, so there is
    // nothing on the server to clean up.
    permissions.mic = PermissionProbe::MicrophoneStatus::denied;
    start();
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_EQ(state.error(),
        QStringLiteral("Microphone permission denied: the sound server has no default input. Choose an input in "
                       "the sound settings (PulseAudio or PipeWire) and try again."));
    EXPECT_EQ(created, 0);
    EXPECT_EQ(crumbs(QStringLiteral("mic permission needs prompt"))[0].data->value(QStringLiteral("status")),
        QStringLiteral("denied"));
    EXPECT_EQ(
        crumbs(QStringLiteral("mic permission prompt resolved"))[0].data->value(QStringLiteral("granted")), false);

    // A system-audio recording never asks for the microphone.
    const int reads = permissions.statusReads;
    // The creation fails after the permission step, so the unchanged count of status reads covers
    // a start that really got past that step.
    failCreate = true;
    run(recorder->startRecording(client, RecordingType::meeting, RecordingInputSource::systemAudio, {}));
    EXPECT_EQ(permissions.statusReads, reads);
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_TRUE(state.error());
    EXPECT_TRUE(sources.isEmpty()); // no capture was made
}

TEST_F(RecorderTest, WithoutARecordableOutputEveryStartRecordsTheMicrophone)
{
    // Set before make(), as the recorder already shows the microphone as its source before any
    // start.
    systemAudioSupported = false;
    make();
    EXPECT_EQ(state.recordingInputSource(), RecordingInputSource::microphone);
    // Not yet decided, unlike denied, leads to one request, which the fake grants.
    permissions.mic = PermissionProbe::MicrophoneStatus::notDetermined;
    permissions.grant = true;
    // Asks for system audio on purpose: the capture, the state and the crumb must agree on the
    // microphone that was used instead.
    start(RecordingInputSource::systemAudio);
    EXPECT_EQ(permissions.requests, 1);
    EXPECT_EQ(sources, QStringList { QStringLiteral("microphone") });
    EXPECT_EQ(state.recordingInputSource(), RecordingInputSource::microphone);
    EXPECT_EQ(crumbs(QStringLiteral("recording started"))[0].data->value(QStringLiteral("inputSource")),
        QStringLiteral("microphone"));
    stop();
}

TEST_F(RecorderTest, PauseAtTenSecondsForFiveAndAHalfHoldsTheDuration)
{
    make();
    start();
    clock.advance(10s);
    EXPECT_EQ(state.duration(), 10);
    run(recorder->pauseRecording());
    EXPECT_TRUE(state.isPaused());
    EXPECT_TRUE(state.canResume());
    // The half second would show a pause that leaks into the count. 10 s, a pause of 5.5 s and 1 s
    // more must give 11; counting the pause would give 16.
    clock.advance(5500ms);
    EXPECT_EQ(state.duration(), 10);
    run(recorder->resumeRecording());
    EXPECT_FALSE(state.isPaused());
    clock.advance(1s);
    EXPECT_EQ(state.duration(), 11);
    EXPECT_EQ(crumbs(QStringLiteral("recording paused")).size(), 1);
    EXPECT_EQ(crumbs(QStringLiteral("recording resumed")).size(), 1);

    // A pause the capture refuses leaves the recording unpaused with a sentence.
    capture->failPause = true;
    // The first pause left one crumb; the refused one must add none, so the count stays at 1.
    run(recorder->pauseRecording());
    EXPECT_FALSE(state.isPaused());
    EXPECT_TRUE(state.error());
    EXPECT_EQ(crumbs(QStringLiteral("recording paused")).size(), 1);
    stop();
    // Neither works outside a recording.
    run(recorder->pauseRecording());
    EXPECT_FALSE(state.isPaused());
}

TEST_F(RecorderTest, ADiscardRemovesEverythingEvenWhenTheServerDeleteFails)
{
    // The server's refusal must not keep anything on this machine: transcript and backup folder go
    // all the same, and the failure is only captured as an error.
    failDeletes = true;
    make();
    start();
    capture->push(1600);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 3200));
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    provider.sendResult(QStringLiteral("secret"), true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !state.currentTranscript().isEmpty(); }));
    clock.advance(2s);
    run(recorder->discardRecording());
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_TRUE(state.currentTranscript().isEmpty());
    EXPECT_TRUE(state.committedTranscript().isEmpty());
    EXPECT_FALSE(state.currentRecordingId());
    // As after a stop, the duration remains.
    EXPECT_EQ(state.duration(), 2);
    EXPECT_FALSE(QFileInfo::exists(backupFolder(QStringLiteral("rec-1"))));
    EXPECT_EQ(service.requests("DELETE", QStringLiteral("/api/recordings/rec-1")).size(), 1);
    EXPECT_EQ(actions(), QStringList { QStringLiteral("discardRecording") });
    // A discarded recording must not be queued, or the sync would work on something the user threw
    // away.
    EXPECT_EQ(recorderBackups.syncs, 0);
    EXPECT_EQ(activity.live, 0);
}

TEST_F(RecorderTest, ADiscardWhileAStopIsFinalizingDoesNothing)
{
    make();
    start();
    capture->push(1600);
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 3200));
    auto stopping = recorder->stopRecording();
    ASSERT_EQ(state.phase(), RecordingPhase::finalizing);
    // Returns without effect because the stop already owns the recording. The folder stays, no
    // delete is sent and the sync is still asked for once.
    run(recorder->discardRecording());
    run(std::move(stopping));
    EXPECT_TRUE(QFileInfo::exists(backupFolder(QStringLiteral("rec-1"))));
    EXPECT_TRUE(service.requests("DELETE", QStringLiteral("/api/recordings/rec-1")).isEmpty());
    EXPECT_EQ(recorderBackups.syncs, 1);
}

TEST_F(RecorderTest, ResetSessionClearsTheFinishedSessionWithoutStoppingAnything)
{
    make();
    start();
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    provider.sendResult(QStringLiteral("words"), true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !state.currentTranscript().isEmpty(); }));
    clock.advance(4s);
    // Called while the recording runs: text, id and duration go, but the phase stays.
    recorder->resetSession();
    EXPECT_TRUE(state.currentTranscript().isEmpty());
    EXPECT_EQ(state.duration(), 0);
    EXPECT_FALSE(state.currentRecordingId());
    EXPECT_EQ(state.phase(), RecordingPhase::recording);
    clock.advance(1s);
    // Counted from the reset: 4 s before it and 1 s after give 1, not 5.
    EXPECT_EQ(state.duration(), 1);
    stop();
}
