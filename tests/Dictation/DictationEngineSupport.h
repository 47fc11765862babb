/*
 * Lets a test run the dictation engine step by step and decide when each outside answer comes. The
 * fake platform hands out the audio lease and the provider session, and the fake backend the
 * session config, the clean-up, the translation and the chat answer. They record what they were
 * asked, and a test can hold many of their operations at a Gate or make them throw. A usual test
 * signs in, starts listening, speaks and releases, then reads the manager's state, the inserted
 * text and the files in the temporary folder. Timers move only with the virtual clock, and resumed
 * work is run by settle().
 */
#pragma once

#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"
#include "Core/AppSettings.h"
#include "Dictation/Engine/DictationManager.h"
#include "Dictation/Engine/GlobalHotkeyManager.h"
#include "Dictation/Engine/TextInsertionError.h"
#include "Dictation/Stores/DictationFileWriter.h"
#include "Dictation/Stores/DictationHistoryStore.h"
#include "Foundation/Async/AsyncStream.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/PrivateFiles.h"
#include "Foundation/Text/LanguageManager.h"
#include "Platform/KeyEventMonitor.h"
#include "Realtime/ProviderSession.h"
#include "support/RecordingCrashBackend.h"

#include <QCoroTask>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace vell::test {

// Holds a fake's operation until the test opens it; open gates pass at once.
class Gate final {
public:
    void close() { m_closed = true; }
    // Lets every waiter through, however many wait.
    void open()
    {
        // The gate is marked open and the list emptied before anyone is woken, so a pass() reached
        // from inside this loop neither waits nor changes the list being walked.
        m_closed = false;
        for (auto& waiter : std::exchange(m_waiters, {}))
            waiter.yield(true);
    }
    bool isWaiting() const { return !m_waiters.empty(); }
    QCoro::Task<void> pass()
    {
        if (!m_closed)
            co_return;
        // Each waiter gets a stream of its own, which open() feeds one value. The value itself is
        // ignored; its arrival is what resumes the waiter.
        auto [stream, continuation] = makeStream<bool>();
        m_waiters.push_back(continuation);
        co_await stream.next();
    }

private:
    bool m_closed = false;
    std::vector<AsyncStreamContinuation<bool>> m_waiters;
};

// Drops the handler it is given, so no key press ever comes through it. Tests call the manager or
// emit the hotkey signals instead.
class NullKeyMonitor final : public KeyEventMonitor {
public:
    bool start(Handler) override
    {
        m_running = true;
        return true;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

private:
    bool m_running = false;
};

// A provider session played by the test: it sends events with emit(), and the gates hold the
// connection, each send and the finish. Set the gates and errors before the engine reaches the
// step they belong to.
class FakeProvider final : public ProviderSession {
public:
    FakeProvider()
    {
        auto [stream, continuation] = makeStream<TranscriptionEvent>();
        m_events = std::move(stream);
        // The sending end stays here, so emit() still works after events() has given the stream
        // away.
        events_ = continuation;
    }
    // Moves the stream out, so it can be taken once per session.
    AsyncStream<TranscriptionEvent> events() override { return std::move(m_events); }
    QCoro::Task<void> connect() override
    {
        co_await connectGate.pass();
        // Looked at after the gate, so a test can still choose the failure while the connection is
        // held. On failure `connected` stays false.
        if (connectError)
            std::rethrow_exception(connectError);
        connected = true;
    }
    QCoro::Task<void> sendAudio(QByteArray audio) override
    {
        co_await sendGate.pass();
        // Counts the chunks already accepted: with 2 the first two are stored and the third
        // throws, with 0 the very first throws, and -1 never fails. A refused chunk is not stored,
        // so the count stands still and every later send fails too.
        if (failSendAfter >= 0 && static_cast<int>(sent.size()) >= failSendAfter) {
            if (sendError)
                std::rethrow_exception(sendError);
            throw TextInsertionError(TextInsertionErrorKind::pasteSimulationFailed);
        }
        sent.push_back(std::move(audio));
        co_return;
    }
    QCoro::Task<void> commit() override { co_return; }
    // Ignores the time limit and the token, so a closed finishGate holds it until the test opens
    // the gate.
    QCoro::Task<std::vector<LiveTranscriptSegment>> finish(Clock::Duration, CancellationToken) override
    {
        ++finishCalls;
        // Taken before the gate, so audio that arrives while the finish is held is not counted. A
        // value of -1 means finish was never called.
        sentBytesAtFinish = sentBytes();
        co_await finishGate.pass();
        events_.finish();
        co_return segments;
    }
    QCoro::Task<void> close() override
    {
        ++closeCalls;
        // Every call is counted, but the closed event goes out once, however often the session is
        // closed.
        if (!closed) {
            closed = true;
            events_.yield(TranscriptionEvent::closed(ProviderCloseReason::clientRequested()));
            events_.finish();
        }
        co_return;
    }
    void emit(TranscriptionEvent event) { events_.yield(std::move(event)); }
    std::int64_t sentBytes() const
    {
        std::int64_t total = 0;
        for (const auto& chunk : sent)
            total += chunk.size();
        return total;
    }

    Gate connectGate;
    Gate sendGate;
    Gate finishGate;
    std::exception_ptr connectError;
    int failSendAfter = -1;
    // What a failed send throws; a refusal of the audio when unset.
    std::exception_ptr sendError;
    std::vector<QByteArray> sent;
    std::vector<LiveTranscriptSegment> segments;
    bool connected = false;
    bool closed = false;
    int closeCalls = 0;
    int finishCalls = 0;
    std::int64_t sentBytesAtFinish = -1;

private:
    AsyncStream<TranscriptionEvent> m_events;
    AsyncStreamContinuation<TranscriptionEvent> events_;
};

// A 0.1 s buffer at 16 kHz whose samples all hold `level`.
inline PCMBuffer tone(float level, std::uint32_t frames = 1600)
{
    // `frames` sets both the room and the length, so 800 frames give 0.05 s. The format has one
    // channel, so filling channel 0 fills the whole buffer.
    auto buffer = PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), frames);
    buffer->setFrameLength(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
        buffer->floatChannelData(0)[i] = level;
    return *buffer;
}

// Stands in for the desktop and the microphone. One lease can be out at a time, and `provider` is
// the latest session made, null until the first one.
class FakePlatform final : public DictationPlatform {
public:
    bool isMicrophoneAuthorised() override { return microphoneAuthorised; }
    QCoro::Task<void> preWarm() override
    {
        co_await preWarmGate.pass();
        co_return;
    }
    QCoro::Task<void> shutdownAudio() override { co_return; }
    QCoro::Task<AudioEngineHost::Lease> acquireLease() override
    {
        co_await leaseGate.pass();
        // Checked after the gate: of two requests held there together, the first to go on gets the
        // lease and the second throws.
        if (leaseHeld)
            throw std::runtime_error("lease in use");
        leaseHeld = true;
        ++leasesAcquired;
        auto [stream, continuation] = makeAudioBufferStream();
        // The sending end of the lease's buffers, kept so that a test can deliver audio as if it
        // were being recorded.
        live = continuation;
        AudioEngineHost::Lease lease;
        lease.id = Uuid::random();
        lease.preRoll = preRoll;
        lease.buffers = std::move(stream);
        lease.outputFormat = *AudioFormat::planarFloat(16000, 1);
        lease.nativeInputFormat = nativeFormat;
        co_return lease;
    }
    QCoro::Task<void> releaseLease(Uuid) override
    {
        // The id is not compared, so any release frees the lease in use. A repeated release
        // changes nothing, which keeps leasesAcquired and leasesReleased comparable.
        if (leaseHeld) {
            leaseHeld = false;
            ++leasesReleased;
            live.finish();
        }
        co_return;
    }
    std::shared_ptr<ProviderSession> makeProviderSession(
        const RealtimeTranscriptionSessionConfig&, const QStringList& terms) override
    {
        keyTerms = terms;
        provider = std::make_shared<FakeProvider>();
        // Runs before the engine sees the session, the moment to close its gates or set its
        // errors. Once listening has begun, the connection may already be made.
        if (prepareProvider)
            prepareProvider(*provider);
        return provider;
    }
    QCoro::Task<std::optional<TargetApplication>> frontApplication() override { co_return std::nullopt; }
    QCoro::Task<std::optional<DictationCleanupContext>> captureContext(std::optional<TargetApplication>, bool) override
    {
        co_await contextGate.pass();
        co_return std::nullopt;
    }
    QCoro::Task<void> insertText(QString text, std::optional<TargetApplication>) override
    {
        // A failed insertion leaves no entry, so `inserted` lists the texts that were really
        // delivered.
        if (insertError)
            std::rethrow_exception(insertError);
        inserted.push_back(text);
        co_return;
    }
    void playSound(const QString& name) override { sounds << name; }
    QString dataFolder() override { return folder; }

    bool microphoneAuthorised = true;
    Gate preWarmGate;
    Gate leaseGate;
    Gate contextGate;
    bool leaseHeld = false;
    int leasesAcquired = 0;
    int leasesReleased = 0;
    std::vector<PCMBuffer> preRoll;
    std::optional<AudioFormat> nativeFormat;
    AudioBufferContinuation live;
    std::shared_ptr<FakeProvider> provider;
    std::function<void(FakeProvider&)> prepareProvider;
    QStringList keyTerms;
    std::exception_ptr insertError;
    QStringList inserted;
    QStringList sounds;
    QString folder;
};

// The clean-up's last event, `text` being the cleaned words.
inline DictationCleanupStreamEvent cleanupDone(const char* text)
{
    DictationCleanupStreamEvent::Done event;
    event.text = text;
    event.latencyMs = 12;
    return event;
}

// Stands in for the service. Requests are recorded as they arrive, and the answers come from the
// fields below or from the stream ends kept in `cleanup` and `answer`.
class FakeBackend final : public DictationBackend {
public:
    QCoro::Task<RealtimeTranscriptionSessionConfig> createTranscriptionSession(
        QString language, CancellationToken token) override
    {
        // Noted before the gate, while `mints` is raised after it: with a first request held there
        // is 1 token and 0 mints, so a test can inspect the token of a request still under way.
        mintTokens.push_back(token);
        co_await mintGate.pass();
        ++mints;
        RealtimeTranscriptionSessionConfig config;
        config.provider = "deepgram";
        config.model = model;
        config.sampleRate = sampleRate;
        config.language = language.toStdString();
        config.channels = 1;
        config.token = "token";
        config.expiresInSeconds = 600;
        co_return config;
    }
    QCoro::Task<UserSettings> getSettings() override
    {
        ++settingsFetches;
        throw std::runtime_error("no settings here");
        // Never reached, but co_return makes this a coroutine: the error then comes out when the
        // task is awaited and not from the call itself.
        co_return UserSettings {};
    }
    QCoro::Task<AsyncStream<DictationCleanupStreamEvent>> streamDictationCleanup(
        QString text, QStringList, std::optional<DictationCleanupContext>) override
    {
        cleanupRequests << text;
        if (cleanupRequestError)
            std::rethrow_exception(cleanupRequestError);
        auto [stream, continuation] = makeStream<DictationCleanupStreamEvent>();
        cleanup = continuation;
        // The scripted events wait in the stream before the caller receives it. With finishCleanup
        // false the stream then stays open, and a test can add events through `cleanup` or leave
        // it silent.
        for (const auto& event : scriptedCleanup)
            cleanup.yield(event);
        if (finishCleanup)
            cleanup.finish();
        co_return std::move(stream);
    }
    QCoro::Task<QString> translateDictation(
        QString text, QString code, QString name, QStringList, std::optional<DictationCleanupContext>) override
    {
        // Kept as text|code|name, so "hello", "de" and "German" are stored as "hello|de|German",
        // even when the translation is then held or fails.
        translations << (text + QLatin1Char('|') + code + QLatin1Char('|') + name);
        co_await translateGate.pass();
        if (translateError)
            std::rethrow_exception(translateError);
        co_return translated;
    }
    QCoro::Task<QString> createCompanionChat() override { co_return QStringLiteral("chat-1"); }
    QCoro::Task<AsyncStream<CompanionStreamEvent>> sendCompanionMessage(QString, QString content) override
    {
        questions << content;
        auto [stream, continuation] = makeStream<CompanionStreamEvent>();
        // Nothing is sent here: the answer stays silent until a test yields through `answer`.
        answer = continuation;
        co_return std::move(stream);
    }

    Gate mintGate;
    std::string model = "nova-3";
    std::int64_t sampleRate = 16000;
    int mints = 0;
    std::vector<CancellationToken> mintTokens; // one per mint asked for
    int settingsFetches = 0;
    QStringList cleanupRequests;
    std::vector<DictationCleanupStreamEvent> scriptedCleanup;
    bool finishCleanup = true;
    std::exception_ptr cleanupRequestError;
    AsyncStreamContinuation<DictationCleanupStreamEvent> cleanup;
    QStringList translations;
    Gate translateGate;
    std::exception_ptr translateError;
    QString translated = QStringLiteral("translated");
    QStringList questions;
    AsyncStreamContinuation<CompanionStreamEvent> answer;
};

// The manager on virtual time with fakes for the desktop, the microphone, the
// provider and the service, and the real history store on a private folder.
class DictationEngineTest : public ::testing::Test {
protected:
    DictationEngineTest()
    {
        crash = RecordingCrashBackend::install(true, clock);
        // The manager is a member and so already built by now; it can see this folder only by
        // asking the platform later.
        platform.folder = dir.path();
        backend = std::make_shared<FakeBackend>();
        language.installInApplication();
    }

    void TearDown() override
    {
        // A dictation left running by a test is ended first and its coroutines are given time to
        // finish while the members they use still exist.
        if (manager.state() != DictationEngine::State::idle) {
            manager.cancelByUser();
            settle();
        }
        // Cancelled sleeps wake on the event loop and touch the clock.
        manager.disable();
        settle();
    }

    void signIn()
    {
        manager.configureWith(
            backend, [this] { return gateOpen; }, [] { return QStringLiteral("recording_phase_recording"); });
        settle();
    }

    static void settle()
    {
        // Work that runs in one round may queue more, so a single pass would not be enough for a
        // chain of coroutines. The clock does not move here.
        for (int i = 0; i < 5; ++i)
            VirtualClock::drainEvents();
    }
    void advance(Clock::Duration d)
    {
        clock.advance(d);
        settle();
    }

    // Pressed and held: the dictation is listening.
    void startListening(DictationManager::Mode mode = DictationManager::Mode::dictation, bool handsFree = false)
    {
        manager.hotkeyStart(mode, handsFree);
        settle();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(manager.state(), DictationEngine::State::listening);
    }

    void speak(const QString& committed)
    {
        // Needs the provider, so call it after startListening(). The segment is final and reaches
        // the engine as committed words.
        LiveTranscriptSegment segment;
        segment.text = committed.toStdString();
        segment.isFinal = true;
        platform.provider->emit(TranscriptionEvent::committed(segment));
        settle();
    }

    // Released: the tail wait passes and the provider finishes.
    void release()
    {
        manager.hotkeyStop();
        settle();
        advance(std::chrono::milliseconds(450));
    }

    QStringList recoveryFiles() const
    {
        // A folder that does not exist lists as empty, so nothing kept and no folder made both
        // count as 0.
        return QDir(dir.path() + QStringLiteral("/VellDesk/DictationRecovery")).entryList(QDir::Files);
    }

    // What a failure's message ends with when the words were kept: the
    // recovery sentence and where the words are.
    QString keptSentence() const
    {
        return QStringLiteral("A recovery copy was kept on this computer. The words are on the History page and in ")
            + dir.path() + QStringLiteral("/VellDesk/DictationRecovery.");
    }

    QStringList historyTexts() const
    {
        QStringList texts;
        // Reads the words as spoken and not the cleaned text: "in flight" is listed where "In
        // flight." was pasted.
        for (const auto& entry : history.entries())
            texts << QString::fromStdString(entry.rawText);
        return texts;
    }

    // The order matters: `dir` comes first because the settings and history paths are made from
    // it, and `manager` follows everything its constructor takes, so it is destroyed before them.
    QTemporaryDir dir;
    VirtualClock clock;
    std::shared_ptr<RecordingCrashBackend> crash;
    Defaults defaults { dir.path() + QStringLiteral("/settings.ini"), { QStringLiteral("test") } };
    LanguageManager language { defaults, QStringLiteral("global") };
    AppSettings appSettings { defaults };
    NullKeyMonitor monitor;
    GlobalHotkeyManager hotkeys { monitor, [] { return true; }, clock };
    FakePlatform platform;
    std::shared_ptr<FakeBackend> backend;
    DictationFileWriter writer;
    DictationHistoryStore history { writer, dir.path() + QStringLiteral("/history") };
    DictationManager manager { platform, hotkeys, appSettings, language, clock };
    bool gateOpen = true;
};

} // namespace vell::test
