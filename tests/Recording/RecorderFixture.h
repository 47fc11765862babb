/*
 * Builds a Recorder that tests can drive from start to stop, by default without a sound device, a
 * real server or real waiting. SetUp() redirects the data folder and answers the HTTP routes, the
 * test sets the flags it needs, make() wires everything together, and start() and stop() run the
 * recorder's coroutines on the virtual clock. Audio enters through FakeCapture::push(), and
 * rampPCM() computes the bytes those same samples must have once stored. The HTTP handlers read
 * their flags on each request, so a test may flip them midway, whereas realAudio and realClock
 * count only when make() runs.
 */
#pragma once

#include "Audio/AudioBufferStream.h"
#include "Audio/AudioCaptureSource.h"
#include "Audio/PCMBuffer.h"
#include "Backup/RecordingBackupStore.h"
#include "Client/APIClient.h"
#include "Core/AppSettings.h"
#include "Core/PermissionProbe.h"
#include "Core/RecorderState.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Defaults.h"
#include "Foundation/Text/LanguageManager.h"
#include "Realtime/RealtimeTestSupport.h"
#include "Recording/Recorder.h"
#include "support/AwaitTask.h"
#include "support/CountingRecordingBackups.h"
#include "support/FakeRealtimeProvider.h"
#include "support/FakeService.h"
#include "support/RecordingCrashBackend.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

// Failures print texts as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace vell::test {

// A capture the test feeds by hand: 16 kHz mono float buffers, pushed as an
// audio thread would.
class FakeCapture final : public AudioCaptureSource {
public:
    bool isRecording() const override { return recording; }
    bool isPaused() const override { return paused; }
    QCoro::Task<void> start() override
    {
        // The throw happens inside the coroutine, so the failure reaches whoever awaits the task,
        // and `recording` stays false.
        if (startFailure)
            std::rethrow_exception(startFailure);
        recording = true;
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        // A refused pause leaves `paused` false, so push() goes on delivering.
        if (failPause)
            throw std::runtime_error("pause refused");
        paused = true;
        co_return;
    }
    QCoro::Task<void> resume() override
    {
        paused = false;
        co_return;
    }
    QCoro::Task<void> stop() override
    {
        recording = false;
        // Counts calls rather than transitions: stopping twice gives 2.
        ++*stops;
        m_slot.renew();
        co_return;
    }
    AudioBufferStream audioBuffers() override { return m_slot.take(); }

    // `frames` samples continuing a 16-bit-exact ramp, so every sample is known.
    PCMBuffer push(std::uint32_t frames)
    {
        auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(16000, 1), frames);
        buffer.setFrameLength(frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            // Truncated toward zero after × 32767, this gives the ramp's value exactly.
            const int k = int((pushed + i) % 2000) - 1000;
            // The quarter step absorbs float rounding: k = 5 is stored as 5.25 / 32767 and
            // truncates back to 5, where a plain 5 / 32767 could come back as 4.999 and end up as
            // 4. Negative values step away from zero too, so -5 survives as well.
            buffer.floatChannelData(0)[i] = float((k + (k < 0 ? -0.25 : 0.25)) / 32767.0);
        }
        // Advances even while paused, so a dropped buffer leaves a gap in the ramp. Push 1600,
        // pause, push 1600, resume: the next buffer starts at sample 3200, and the stored bytes
        // show what was skipped.
        pushed += frames;
        if (!paused)
            m_slot.yield(buffer);
        return buffer;
    }
    // The server ends the input.
    void loseInput()
    {
        // Cleared before the stream ends and the signal fires, so a slot connected to inputLost()
        // already sees isRecording() as false. `stops` is untouched, as nobody called stop().
        recording = false;
        m_slot.renew(std::make_exception_ptr(std::runtime_error("input gone")));
        Q_EMIT inputLost();
    }

    bool recording = false;
    bool paused = false;
    bool failPause = false;
    // Shared, so a test can count the stops of a capture the recorder has let go.
    std::shared_ptr<int> stops = std::make_shared<int>(0);
    // Index of the next ramp sample, in the same numbering that rampPCM() takes.
    std::uint64_t pushed = 0;
    std::exception_ptr startFailure;

private:
    CaptureOutputStream m_slot;
};

// The 16-bit little-endian PCM of what FakeCapture pushed, samples [from, to).
inline QByteArray rampPCM(std::uint64_t from, std::uint64_t to)
{
    QByteArray bytes;
    for (std::uint64_t n = from; n < to; ++n) {
        // Must stay the same formula as in push(). Sample 0 is -1000, or 0xFC18, and gives the
        // bytes 18 FC.
        const auto sample = static_cast<qint16>(int(n % 2000) - 1000);
        bytes.append(char(sample & 0xff));
        bytes.append(char((sample >> 8) & 0xff));
    }
    return bytes;
}

// The status and the answer to a request are independent: a granted request does not change `mic`,
// so a test that expects the new status has to set it itself.
class FakePermissions final : public PermissionProbe {
public:
    MicrophoneStatus mic = MicrophoneStatus::authorized;
    bool grant = false;
    int statusReads = 0;
    int requests = 0;
    MicrophoneStatus microphoneStatus() override
    {
        ++statusReads;
        return mic;
    }
    bool isAccessibilityTrusted() override { return true; }
    QCoro::Task<bool> requestMicrophoneAccess() override
    {
        ++requests;
        co_return grant;
    }
    void requestAccessibility() override { }
    void revealApplication() override { }
    void openSettings(const QString&) override { }
};

class FakeActivity final : public ProcessActivity {
public:
    // Counts itself for as long as it exists, so `live` is the number of activities held right
    // now, while `reasons` keeps those already ended. The counter is a raw pointer into
    // FakeActivity, which must outlive its tokens.
    struct Live final : Token {
        explicit Live(int* count)
            : m_count(count)
        {
            ++*m_count;
        }
        ~Live() override { --*m_count; }
        int* m_count;
    };
    int live = 0;
    QStringList reasons;
    std::unique_ptr<Token> begin(const QString& reason) override
    {
        reasons << reason;
        return std::make_unique<Live>(&live);
    }
};

// A recorder over private folders, the fake service and provider, fake
// captures and virtual time.
class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The variable belongs to the whole process, so it is pointed at this test's own folder
        // before anything below can look up a data path.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        crash = RecordingCrashBackend::install();
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("settings.ini")), QStringList());
        language = std::make_unique<LanguageManager>(*defaults, QStringLiteral("global"));
        language->installInApplication();
        appSettings = std::make_unique<AppSettings>(*defaults);
        language->setLanguage(SupportedLanguage::english);
        service.on("POST", QStringLiteral("/api/recordings")).handle([this](const RecordedRequest&) {
            // A refused creation does not advance `created`, so the first success is rec-1 however
            // many failures came before it.
            if (failCreate)
                return FakeResponse::json(500, R"({"detail":"boom at /internal/path"})");
            ++created;
            auto response = FakeResponse::json(200,
                R"({"id":"rec-)" + QByteArray::number(created)
                    + R"(","type":"meeting","title":"Standup","created_at":"2025-01-31T09:30:00Z"})");
            // Taking the gate out clears it, so it holds back one response: with a gate set before
            // two creations, rec-1 waits and rec-2 is answered at once.
            if (createGate)
                response.after(std::exchange(createGate, nullptr));
            return response;
        });
        service.on("POST", QStringLiteral("/api/transcription/session")).handle([this](const RecordedRequest&) {
            if (refuseSessions)
                return FakeResponse::json(503, R"({"detail":"down"})");
            return FakeResponse::json(200, mintedSessionJson(provider, "tok-secret-1"));
        });
        // Only rec-1 to rec-4 can be deleted; a test that creates and deletes more has to add
        // routes.
        for (int i = 1; i <= 4; ++i) {
            service.on("DELETE", QStringLiteral("/api/recordings/rec-%1").arg(i))
                .handle([this](const RecordedRequest&) {
                    return failDeletes ? FakeResponse::json(500, R"({"detail":"nope"})") : FakeResponse::text(204, {});
                });
        }
    }

    void TearDown() override
    {
        // Destroyed here, while all it points to is alive: recorderBackups is declared after
        // `recorder` and would otherwise go first. Events still queued are then run before the
        // members disappear.
        recorder.reset();
        VirtualClock::drainEvents();
    }

    Recorder& make()
    {
        Recorder::Services services;
        services.clock = realClock ? &Clock::system() : &clock;
        services.appSettings = appSettings.get();
        services.language = language.get();
        services.permissions = &permissions;
        services.activity = &activity;
        if (realAudio) {
            services.audio = realAudio;
            // Moves only the realtime side to the system clock; services.clock still follows
            // realClock.
            services.realtime = RealtimeEnvironment { &Clock::system(), {}, {} };
        }
        if (!realAudio)
            services.makeCapture = [this](RecordingInputSource source) -> std::unique_ptr<AudioCaptureSource> {
                // Recorded before the override is consulted, so `sources` lists requests served by
                // a test's own makeCapture too. In that case `capture` and `captureStops` keep
                // their former values.
                sources << rawValue(source);
                if (makeCapture)
                    return makeCapture(source);
                auto made = std::make_unique<FakeCapture>();
                capture = made.get();
                captureStops = made->stops;
                return made;
            };
        if (!realAudio) {
            services.systemAudioSupported = [this]() -> QCoro::Task<bool> { co_return systemAudioSupported; };
            services.realtime = RealtimeEnvironment { &clock, {}, [](std::uint64_t) { return std::uint64_t(0); } };
        }
        services.backups = &recorderBackups;
        // On a second call the new recorder is built before the old one is destroyed, and both use
        // the same `state`.
        recorder = std::make_unique<Recorder>(state, std::move(services));
        VirtualClock::drainEvents();
        return *recorder;
    }

    // Runs an operation to its end on virtual time.
    void run(QCoro::Task<void> task) { drive(std::move(task), clock, std::chrono::milliseconds(50)); }
    void start(RecordingInputSource source = RecordingInputSource::microphone,
        RecordingType type = RecordingType::meeting, std::optional<QString> folder = std::nullopt)
    {
        run(recorder->startRecording(client, type, source, std::move(folder)));
    }
    void stop() { run(recorder->stopRecording()); }
    // Spins until the worker has written `bytes` PCM bytes to the recording's file.
    bool waitForFile(const QString& id, qint64 bytes)
    {
        const QString path = RecordingBackupStore::audioFileURL(id);
        // 44 bytes of WAV header precede the samples, so 1600 samples (3200 bytes) need a size of
        // 3244. A new QFileInfo on each try avoids a cached size, and a file that does not exist
        // yet counts as 0.
        return FakeService::waitUntil([&] { return QFileInfo(path).size() >= 44 + bytes; });
    }
    QList<CrashBreadcrumb> crumbs(const QString& message) const
    {
        QList<CrashBreadcrumb> out;
        for (const auto& crumb : crash->breadcrumbs(QStringLiteral("recording")))
            if (crumb.message == message)
                out << crumb;
        return out;
    }
    // The recording's WAV file as it stands.
    static QByteArray recordingWav(const QString& id)
    {
        QFile file(RecordingBackupStore::audioFileURL(id));
        // A file that cannot be opened and an empty one both give an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString backupFolder(const QString& id) const { return QDir(RecordingBackupStore::baseDirectory()).filePath(id); }

    // Declared first and so destroyed last: the folder outlives the members that keep files in it.
    QTemporaryDir dir;
    VirtualClock clock;
    std::shared_ptr<RecordingCrashBackend> crash;
    FakeService service;
    FakeRealtimeProvider provider { clock };
    // Needs the address of `service`, which therefore has to be declared above it.
    APIClient client { service.baseUrl(), QStringLiteral("access") };
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<AppSettings> appSettings;
    std::unique_ptr<LanguageManager> language;
    FakePermissions permissions;
    FakeActivity activity;
    RecorderState state;
    std::unique_ptr<Recorder> recorder;
    std::function<std::unique_ptr<AudioCaptureSource>(RecordingInputSource)> makeCapture;
    FakeCapture* capture = nullptr; // the last one made; gone once the recorder lets go of it
    std::shared_ptr<int> captureStops;
    QStringList sources;
    bool systemAudioSupported = true;
    // Set before make(): real captures on this sound server, on the system clock.
    std::shared_ptr<AudioDeviceBackend> realAudio;
    bool realClock = false;
    bool refuseSessions = false;
    bool failCreate = false;
    bool failDeletes = false;
    std::shared_ptr<FakeGate> createGate; // the next created recording waits for it
    int created = 0;
    CountingRecordingBackups recorderBackups;
};

} // namespace vell::test
