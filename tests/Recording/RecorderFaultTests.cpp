/*
 * Puts the recorder through a full disk, a lost or silent input, stalled system audio and
 * reconnections that get no answer, and checks what the user is told and that audio and transcript
 * survive. Tests push audio by hand and move a virtual clock, while the fake provider talks over
 * real connections; waits therefore mix clock steps with event processing. Where a failure must
 * end the recording, makeShell() puts an AppState over the same recorder and turns the recorder's
 * stop request into the app's ordinary stop.
 */
#include "Audio/DualAudioCapture.h"
#include "Audio/SystemAudioCaptureSource.h"
#include "Core/AppState.h"
#include "Core/Detached.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/NetworkMonitor.h"
#include "Foundation/SessionStore.h"
#include "Recording/RecorderFixture.h"
#include "Shell/ShellFakes.h"
#include "support/LogCapture.h"

#include <QProcessEnvironment>
#include <QtEndian>
#include <csignal>
#include <sys/resource.h>

using namespace vell;
using namespace std::chrono_literals;
using test::FakeRealtimeProvider;
using test::FakeService;

namespace {

// A source of a dual capture that the test feeds by hand.
class FakeSource final : public SystemAudioCaptureSource {
public:
    // The clock is kept by reference and must outlive the source. Sharing the test's clock makes
    // the timeout in waitForAudio run on virtual time.
    explicit FakeSource(Clock& clock)
        : m_clock(clock)
    {
    }
    bool isRecording() const override { return recording; }
    bool isPaused() const override { return false; }
    QCoro::Task<void> start() override
    {
        recording = true;
        co_return;
    }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> resume() override { co_return; }
    QCoro::Task<void> stop() override
    {
        recording = false;
        m_slot.renew();
        co_return;
    }
    AudioBufferStream audioBuffers() override { return m_slot.take(); }
    // Sleeps the full timeout even if audio comes sooner, since nothing cancels the local token,
    // and then reports whether push() was ever called, before or during the wait. The shared flag
    // is copied into the coroutine first, so the last read stays valid if the source is destroyed
    // during the sleep.
    QCoro::Task<bool> waitForAudio(Clock::Duration timeout) override
    {
        auto delivered = m_delivered;
        const CancellationToken never;
        co_await sleepFor(timeout, never, m_clock);
        co_return *delivered;
    }
    // Delivers a mono 16 kHz buffer with every sample set to the same value. The delivered flag is
    // set before the buffer is handed on, so whoever receives the buffer finds the flag already
    // true.
    void push(std::uint32_t frames, float value)
    {
        auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), frames);
        buffer.setFrameLength(frames);
        std::fill_n(buffer.floatChannelData(0), frames, value);
        *m_delivered = true;
        m_slot.yield(buffer);
    }
    bool recording = false;

private:
    Clock& m_clock;
    std::shared_ptr<bool> m_delivered = std::make_shared<bool>(false);
    CaptureOutputStream m_slot;
};

// Files of this process may not grow past `bytes` while it lives; a write
// beyond fails with EFBIG instead of a signal.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Ignoring the signal comes before lowering the limit, because the default action of
        // SIGXFSZ ends the process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        // Only the soft limit changes. The hard limit stays, so the destructor can raise the soft
        // one again without privileges. A value above the hard limit makes setrlimit fail, which
        // applied() reports.
        limited.rlim_cur = bytes;
        m_applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        // Undone in reverse order: the limit goes first, so the old signal handling never returns
        // while the low limit is still in force.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool applied() const { return m_applied; }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_applied = false;
};

class RecorderFaultTest : public test::RecorderFixture {
protected:
    // The shell's state over the same recorder, talking to the fake service.
    AppState& makeShell()
    {
        // Call make() first, because the connection below needs an existing recorder. The services
        // receive plain pointers to fixture members, which have to stay alive as long as the
        // shell.
        sessions = std::make_unique<SessionStore>(dir.path(), QStringLiteral("VellDesk"), nullptr);
        QProcessEnvironment env;
        // Points the shell's API address at the local fake service, so its requests stay inside
        // the test.
        env.insert(QStringLiteral("VELL_API_BASE_URL"), service.baseUrl().toString());
        AppState::Services services;
        services.appSettings = appSettings.get();
        services.sessionStore = sessions.get();
        services.languageManager = language.get();
        services.clock = &clock;
        services.environment = ProcessEnvironment(env, { QStringLiteral("velldesk") });
        services.makeBackend = [](APIClient&) { return std::make_unique<test::FakeShellBackend>(); };
        services.networkMonitor = &connectivity;
        services.permissions = &shellPermissions;
        services.dictation = &dictation;
        services.historyStore = &history;
        services.dictionaryStore = &dictionary;
        services.backups = &backups;
        services.relauncher = &relauncher;
        services.presenter = &presenter;
        shell = std::make_unique<AppState>(state, std::move(services));
        // The shell is the connection's context object, so Qt drops the connection when the shell
        // is destroyed and the lambda cannot run on a dead one. A signal handler cannot await a
        // coroutine, hence the detached start.
        QObject::connect(recorder.get(), &Recorder::stopAfterFailureRequested, shell.get(),
            [this] { startDetached(shell->stopRecording()); });
        return *shell;
    }
    void TearDown() override
    {
        // The recorder goes first, so it can send no stop request while the shell is being
        // destroyed. Both are gone before the base fixture's own teardown runs.
        recorder.reset();
        shell.reset();
        RecorderFixture::TearDown();
    }

    std::unique_ptr<SessionStore> sessions;
    // The second argument runs each job at once in the caller, so monitor updates do not wait for
    // an event loop.
    NetworkMonitor connectivity { std::make_unique<test::FakePathSource>(), [](std::function<void()> job) { job(); } };
    test::FakePermissionProbe shellPermissions;
    test::FakeDictationEngine dictation;
    test::FakeDictationStore history;
    test::FakeDictationStore dictionary;
    test::FakeRecordingBackups backups;
    test::FakeRelauncher relauncher;
    test::FakePresenter presenter;
    // Declared last: members are destroyed in reverse order, so even without TearDown the shell
    // would go before the members it points to.
    std::unique_ptr<AppState> shell;
};

} // namespace

TEST_F(RecorderFaultTest, AFullDiskStopsTheRecordingAsStopDoesAndKeepsWhatWasWritten)
{
    test::LogCapture logs;
    make();
    AppState& app = makeShell();
    run(app.startRecording(RecordingType::meeting, RecordingInputSource::microphone, std::nullopt));
    ASSERT_EQ(state.phase(), RecordingPhase::recording);
    // The scripted result needs an open connection to travel over.
    ASSERT_TRUE(test::FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    provider.sendResult(QStringLiteral("before the disk filled"), true);
    ASSERT_TRUE(FakeService::waitUntil([&] { return !state.currentTranscript().isEmpty(); }));
    capture->push(1600);
    // 1600 samples of 2 bytes are 3200 bytes, or 0.1 s. Waiting for them puts the start of the
    // recording on disk before the limit applies.
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 3200));

    {
        // One second of audio fits; the rest does not.
        FileSizeLimit limit(44 + 32000);
        ASSERT_TRUE(limit.applied());
        // These 15 pushes add 48000 bytes to the 3200 already written. Of the 51200 in total only
        // 32000 fit, so a write must fail on the way.
        for (int i = 0; i < 15; ++i)
            capture->push(1600);
        // The limit holds until the recorder is idle, so closing the WAV file has to work on the
        // full disk as well. The clock moves inside the condition because the stop may wait on
        // virtual time.
        ASSERT_TRUE(FakeService::waitUntil(
            [&] {
                clock.advance(100ms);
                return state.phase() == RecordingPhase::idle;
            },
            10000));
    }
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"Disk write failed — stopping recording to preserve data"));
    EXPECT_EQ(*captureStops, 1); // the microphone is off
    EXPECT_EQ(state.error(), QStringLiteral("Disk is full. Recording stopped to preserve what was captured."));
    ASSERT_TRUE(app.completedRecordingContext());
    EXPECT_EQ(app.completedRecordingContext()->recordingId, QStringLiteral("rec-1"));
    EXPECT_TRUE(app.completedRecordingContext()->transcript.contains(QStringLiteral("before the disk filled")));

    // Finalized with what landed: the header's sizes match the file.
    QFile wav(RecordingBackupStore::audioFileURL(QStringLiteral("rec-1")));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    // Exactly the permitted size: the audio is kept up to the last byte that fitted, and nothing
    // from after the failure is added.
    ASSERT_EQ(bytes.size(), 44 + 32000);
    // The pushed samples form one continuous ramp across pushes, so a lost, repeated or reordered
    // chunk would show up as a difference.
    EXPECT_EQ(bytes.mid(44), test::rampPCM(0, 16000));
    const auto dataSize = qFromLittleEndian<quint32>(bytes.constData() + 40);
    EXPECT_EQ(dataSize, 32000U);
    const auto manifest = RecordingBackupStore::loadManifest(QStringLiteral("rec-1"));
    ASSERT_TRUE(manifest);
    EXPECT_TRUE(manifest->hasAudioFile);
    // Duration follows what was written, 32000 / 32000 = 1 s, and not the 1.6 s that were pushed.
    EXPECT_EQ(manifest->durationSeconds, 1);
    EXPECT_EQ(recorderBackups.syncs, 1);
}

TEST_F(RecorderFaultTest, ALostInputStopsAndSavesTheRecording)
{
    make();
    AppState& app = makeShell();
    run(app.startRecording(RecordingType::note, RecordingInputSource::microphone, std::nullopt));
    capture->push(4000);
    // 4000 samples make 8000 bytes. They are on disk before the input is lost, so there is
    // something to save.
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 8000));
    capture->loseInput();
    ASSERT_TRUE(FakeService::waitUntil([&] {
        clock.advance(100ms);
        return state.phase() == RecordingPhase::idle;
    }));
    EXPECT_EQ(
        state.error(), QStringLiteral("The audio input stopped. Recording stopped to preserve what was captured."));
    ASSERT_TRUE(app.completedRecordingContext());
    EXPECT_EQ(app.completedRecordingContext()->recordingType, RecordingType::note);
    EXPECT_TRUE(RecordingBackupStore::loadManifest(QStringLiteral("rec-1"))->hasAudioFile);
    EXPECT_EQ(recorderBackups.syncs, 1);

    // The next start clears the sentence and the context.
    run(app.startRecording(RecordingType::meeting, RecordingInputSource::microphone, std::nullopt));
    EXPECT_FALSE(state.error());
    EXPECT_FALSE(app.completedRecordingContext());
    // This second recording becomes rec-2. Dismissing with an id that does not match must leave
    // its context alone; the matching id clears both the context and the transcript.
    run(app.stopRecording());
    app.dismissCompletedRecording(QStringLiteral("other"));
    EXPECT_TRUE(app.completedRecordingContext());
    app.dismissCompletedRecording(QStringLiteral("rec-2"));
    EXPECT_FALSE(app.completedRecordingContext());
    EXPECT_TRUE(state.currentTranscript().isEmpty());
}

// A live input that hands over no audio at all is named to the user within
// seconds, while the recording runs on; the notice goes once audio comes.
TEST_F(RecorderFaultTest, AnInputThatDeliversNoAudioIsReportedUntilAudioComes)
{
    make();
    start();
    ASSERT_EQ(state.phase(), RecordingPhase::recording);
    const QString notice = QStringLiteral("No sound is reaching VellDesk from the microphone. Check the input device "
                                          "in the sound settings; the recording keeps running.");
    // Moves time in 100 ms steps and handles events after each, so timers that set themselves
    // again fire in order. One large jump would not give them that chance.
    const auto advanceBy = [&](std::chrono::milliseconds span) {
        for (auto passed = 0ms; passed < span; passed += 100ms) {
            clock.advance(100ms);
            VirtualClock::drainEvents();
        }
    };
    // No notice after 2.5 s, but one after 3.5 s: the two checks bracket the threshold without
    // fixing its exact value.
    advanceBy(2500ms);
    EXPECT_FALSE(state.error()) << "reported before the input had its few seconds";
    advanceBy(1000ms);
    EXPECT_EQ(state.error(), notice);
    advanceBy(3000ms);
    // The silence has lasted 6.5 s by now, yet it left one breadcrumb: it is logged once, not at
    // each check.
    EXPECT_EQ(crumbs(QStringLiteral("no audio arriving")).size(), 1);
    EXPECT_EQ(state.phase(), RecordingPhase::recording);

    capture->push(4000);
    EXPECT_TRUE(FakeService::waitUntil([&] {
        advanceBy(100ms);
        return !state.error();
    })) << "the notice stayed once audio came";
    stop();
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_FALSE(state.error());
}

TEST_F(RecorderFaultTest, ASystemAudioStallWarnsEachTimeWithOneBreadcrumb)
{
    // Both pointers only observe. They are null until the recorder calls the factory, and the dual
    // capture then owns the sources, so they are usable only while that capture lives.
    FakeSource* mic = nullptr;
    FakeSource* system = nullptr;
    makeCapture = [&](RecordingInputSource) -> std::unique_ptr<AudioCaptureSource> {
        auto m = std::make_unique<FakeSource>(clock);
        auto s = std::make_unique<FakeSource>(clock);
        mic = m.get();
        system = s.get();
        return std::make_unique<DualAudioCapture>(
            std::move(m), std::move(s), AudioCaptureConfig::defaultConfig(), true, clock);
    };
    make();
    start(RecordingInputSource::dual);
    ASSERT_EQ(state.phase(), RecordingPhase::recording);
    EXPECT_EQ(state.transcriptionChannelCount(), 1); // mixed to mono
    const QString warning
        = QStringLiteral("System audio is not reaching VellDesk. Microphone audio is still being recorded.");
    // 2560 frames at 16000 a second last 160 ms, the same as the clock step, so audio and virtual
    // time advance together. Leaving out the system push imitates a stall while the microphone
    // goes on.
    auto tick = [&](int times, bool withSystem) {
        for (int i = 0; i < times; ++i) {
            mic->push(2560, 0.2F);
            if (withSystem)
                system->push(2560, 0.4F);
            clock.advance(160ms);
        }
    };
    tick(40, false); // 6.4 s with no system audio
    EXPECT_EQ(state.systemAudioWarning(), warning);
    EXPECT_EQ(crumbs(QStringLiteral("system audio stalled")).size(), 1);
    // 1.6 s with both sources is enough to take the warning back.
    tick(10, true);
    EXPECT_FALSE(state.systemAudioWarning());
    // Another 12.8 s without system audio is a second stall. The warning returns, but the
    // breadcrumb count stays at 1 for the whole recording.
    tick(80, false);
    EXPECT_EQ(state.systemAudioWarning(), warning);
    EXPECT_EQ(crumbs(QStringLiteral("system audio stalled")).size(), 1);

    // While the stop finalizes the warning is cleared and stays so.
    auto stopping = recorder->stopRecording();
    // A QCoro task starts running when it is called, so the stop has already reached its first
    // suspension here, and the warning must be gone before anything is awaited.
    EXPECT_FALSE(state.systemAudioWarning());
    run(std::move(stopping));
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
}

// After a drop, a reconnection whose handshake the provider never answers
// fails after a few seconds and is tried again on the schedule; the audio
// meanwhile is kept and replayed once a handshake succeeds.
TEST_F(RecorderFaultTest, AnUnansweredReconnectHandshakeIsRetriedAndTheAudioReplayed)
{
    test::LogCapture logs;
    make();
    start();
    ASSERT_EQ(state.phase(), RecordingPhase::recording);
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    capture->push(1600);
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.audioFrameCount() >= 1; }));

    // Set before the drop, so that the very first reconnection already meets the stalled
    // handshake.
    provider.setHandshake(FakeRealtimeProvider::Handshake::stall);
    provider.drop();
    // Attempt 1 after 0.5 s, its handshake limit, then attempt 2 after 1 s.
    for (int i = 0; i < 200 && state.connectionState() != RecordingConnectionState::reconnecting(2, 10); ++i) {
        clock.advance(100ms);
        // The condition is never true, so this simply handles events for a short real time.
        // Sockets do not follow the virtual clock and need it between steps.
        FakeRealtimeProvider::spinUntil([] { return false; }, 5);
    }
    EXPECT_EQ(state.connectionState(), RecordingConnectionState::reconnecting(2, 10));
    EXPECT_FALSE(logs.contains(u"Reconnected after 1 attempt(s)"));
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"Reconnect attempt 1 failed"));
    // The first connection counts as one upgrade request, so 2 means that at least one
    // reconnection reached the provider.
    EXPECT_GE(provider.upgradeRequests(), 2);
    // Pushed while no connection is up, so these samples can reach the provider only through the
    // replay.
    capture->push(1600);

    provider.setHandshake(FakeRealtimeProvider::Handshake::accept);
    for (int i = 0; i < 300 && state.connectionState() != RecordingConnectionState::connected(); ++i) {
        clock.advance(100ms);
        FakeRealtimeProvider::spinUntil([] { return false; }, 20);
    }
    ASSERT_EQ(state.connectionState(), RecordingConnectionState::connected());
    EXPECT_FALSE(state.liveTranscriptionOffline());
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.allAudio().size() >= 6400; }));
    // The total covers both connections: 1600 samples from before the drop and 1600 replayed.
    // Equality with one unbroken ramp rules out gaps and doubled audio at the seam.
    EXPECT_EQ(provider.allAudio(), test::rampPCM(0, 3200));
    stop();
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
}

// Stop while the reconnection's handshake hangs: the whole stop keeps within
// the 5-s limit instead of waiting out the socket, and nothing is lost.
TEST_F(RecorderFaultTest, StopDuringAHungReconnectHandshakeKeepsItsLimitAndTheTranscript)
{
    make();
    start();
    ASSERT_TRUE(FakeRealtimeProvider::spinUntil([&] { return provider.connections().size() == 1; }));
    capture->push(1600);
    provider.sendResult(QStringLiteral("kept words"), true, false, 0, 0.1);
    // The words must be committed before the drop, since the test is about keeping text that had
    // already arrived.
    ASSERT_TRUE(FakeService::waitUntil([&] { return state.committedTranscript().contains(u"kept words"); }));

    provider.setHandshake(FakeRealtimeProvider::Handshake::stall);
    provider.drop();
    // Into attempt 1's handshake, which never ends.
    for (int i = 0; i < 50 && provider.upgradeRequests() < 2; ++i) {
        clock.advance(100ms);
        FakeRealtimeProvider::spinUntil([&] { return provider.upgradeRequests() >= 2; }, 20);
    }
    // The second upgrade request belongs to attempt 1, so from here on the stop is sure to meet a
    // handshake in progress.
    ASSERT_GE(provider.upgradeRequests(), 2);
    capture->push(1600);
    // 6400 bytes cover both pushes: the file keeps growing while the provider cannot be reached.
    ASSERT_TRUE(waitForFile(QStringLiteral("rec-1"), 6400));

    // Measured on the virtual clock, so a slow machine does not affect the limit check.
    const auto before = clock.now();
    stop();
    // Within the limit, with room left for the files to close.
    EXPECT_LE(clock.now() - before, Recorder::finalizeTimeout - 200ms);
    EXPECT_EQ(state.phase(), RecordingPhase::idle);
    EXPECT_EQ(recordingWav(QStringLiteral("rec-1")).mid(44), test::rampPCM(0, 3200));
    const auto segments = RecordingBackupStore::loadSegments(QStringLiteral("rec-1"));
    // Stops the test on an empty list, on which front() would be undefined.
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front().text, "kept words");
}
