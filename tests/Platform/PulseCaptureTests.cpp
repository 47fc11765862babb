#include "Audio/AudioCaptureError.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioEngineHost.h"
#include "Audio/AudioTestSupport.h"
#include "Audio/DualAudioCapture.h"
#include "Audio/MicrophoneCapture.h"
#include "Audio/SystemAudioCapture.h"
#include "Audio/SystemAudioGate.h"
#include "Foundation/Async/Captured.h"
#include "Platform/PulseDeviceBackend.h"
#include "support/AwaitTask.h"
#include "support/RecordingCrashBackend.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <list>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <ostream>
#include <vector>

using namespace vell;
using namespace std::chrono_literals;
using vell::test::goertzelPower;
using vell::test::rms;

namespace {

// The stretch from the first to the last sample above `threshold`.
std::vector<float> audible(const std::vector<float>& samples, float threshold = 0.02F)
{
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    if (first > last)
        return {};
    return { samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(last) + 1 };
}

// Spins the event loop until `done` holds or `timeoutMs` passes.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

struct Collected {
    std::vector<float> samples;
    std::vector<PCMBuffer> buffers;
    bool ended = false;
    std::exception_ptr failure; // what the stream ended with, if not a normal end
};

QCoro::Task<void> collect(AudioBufferStream stream, Collected* out)
{
    while (true) {
        auto next = co_await captured(stream.next());
        if (next.failed())
            out->failure = next.error();
        if (next.failed() || !next.value())
            break;
        const PCMBuffer& buffer = *next.value();
        const float* data = buffer.floatChannelData(0);
        out->samples.insert(out->samples.end(), data, data + buffer.frameLength());
        out->buffers.push_back(buffer);
    }
    out->ended = true;
}

// A second socket of the test server, for clients the server is to drop:
// unloading it ends their connection and every stream on it, as when the
// server goes away (`pactl` has no way to kill one stream).
class DroppableServerSocket final {
public:
    explicit DroppableServerSocket(const QString& path)
        : m_address(QStringLiteral("unix:") + path)
    {
        QProcess load;
        load.start(QStringLiteral("pactl"),
            { QStringLiteral("load-module"), QStringLiteral("module-native-protocol-unix"),
                QStringLiteral("auth-anonymous=1"), QStringLiteral("socket=") + path });
        if (load.waitForFinished(5000) && load.exitCode() == 0)
            m_module = QString::fromLatin1(load.readAllStandardOutput().trimmed());
    }
    ~DroppableServerSocket() { drop(); }

    bool isValid() const { return !m_module.isEmpty(); }
    // The server address of this socket.
    const QString& address() const { return m_address; }

    bool drop()
    {
        if (m_module.isEmpty())
            return false;
        const int result = QProcess::execute(QStringLiteral("pactl"), { QStringLiteral("unload-module"), m_module });
        m_module.clear();
        return result == 0;
    }

private:
    QString m_address;
    QString m_module;
};

bool isAudible(float sample)
{
    return std::fabs(sample) > 0.02F;
}

// Whether a sound has been heard and `frames` silent samples have followed
// it: the sound has played out, however late the server delivered it.
bool heardToTheEnd(const Collected& collected, std::size_t frames)
{
    const auto last = std::find_if(collected.samples.rbegin(), collected.samples.rend(), isAudible);
    return last != collected.samples.rend() && std::size_t(last - collected.samples.rbegin()) >= frames;
}

// The longest audible stretch, where stretches are apart by at least `gap`
// silent samples: the tone, whatever of the wake-up hum was heard before it.
std::vector<float> longestSound(const std::vector<float>& samples, std::size_t gap = 1600)
{
    std::size_t bestFirst = 0;
    std::size_t bestEnd = 0;
    std::size_t first = 0;
    std::size_t end = 0; // one past the last audible sample of the current stretch
    bool inStretch = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!isAudible(samples[i]))
            continue;
        if (!inStretch || i - end >= gap) {
            first = i;
            inStretch = true;
        }
        end = i + 1;
        if (end - first > bestEnd - bestFirst) {
            bestFirst = first;
            bestEnd = end;
        }
    }
    return { samples.begin() + std::ptrdiff_t(bestFirst), samples.begin() + std::ptrdiff_t(bestEnd) };
}

// The last stretch of sound, as longestSound counts stretches.
std::vector<float> lastSound(const std::vector<float>& samples, std::size_t gap)
{
    const auto last = std::find_if(samples.rbegin(), samples.rend(), isAudible);
    if (last == samples.rend())
        return {};
    std::size_t end = std::size_t(samples.rend() - last); // one past the last audible sample
    std::size_t first = end - 1;
    for (std::size_t i = first; i-- > 0;) {
        if (!isAudible(samples[i]))
            continue;
        if (first - i > gap)
            break;
        first = i;
    }
    return { samples.begin() + std::ptrdiff_t(first), samples.begin() + std::ptrdiff_t(end) };
}

// How long a played sound may take to be heard to its end: a guard against a
// hang, far beyond what a loaded machine needs.
constexpr int kHearingLimitMs = 30000;

class PulseCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
            GTEST_SKIP() << "needs the test PulseAudio server (scripts/with-test-services)";
        ASSERT_TRUE(m_folder.isValid());
        m_speakers = qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK");
        m_micFeed = qEnvironmentVariable("VELLDESK_TEST_MIC_FEED_SINK");
        m_crash = test::RecordingCrashBackend::install();
    }

    // On every road out of a test, failed assertions included: the captures
    // stop, so their streams end and every collector with them, before what
    // the collectors fill is freed.
    void TearDown() override
    {
        for (const auto& capture : m_captures) {
            try {
                test::awaitTask(capture->stop());
            } catch (const std::exception& error) {
                ADD_FAILURE() << "a capture failed to stop: " << error.what();
            }
        }
        const bool ended = spinUntil(
            [&] { return std::all_of(m_runs.begin(), m_runs.end(), [](const Collected& run) { return run.ended; }); });
        EXPECT_TRUE(ended) << "a collector is still waiting for buffers";
    }

    // A capture that lives as long as the test, stopped at its end.
    template <class Capture> Capture& own(std::unique_ptr<Capture> capture)
    {
        Capture& owned = *capture;
        m_captures.push_back(std::move(capture));
        return owned;
    }

    // Collects `stream` after the samples `before` until the stream ends.
    Collected& collectFrom(AudioBufferStream stream, std::vector<float> before = {})
    {
        Collected& run = m_runs.emplace_back();
        run.samples = std::move(before);
        m_collectors.push_back(collect(std::move(stream), &run));
        return run;
    }

    // Null sinks and the remapped microphone wake up with their first sound
    // and lose its first tens of milliseconds (the microphone loses a 50 ms
    // click whole): a 300 ms hum goes first, waited for until it has been
    // heard to its end but not required, and what was heard of it is dropped.
    void wake(const QString& sink, Collected& collected)
    {
        const QString hum = test::TonePlayer::writeToneWav(m_folder.path(), 200, 0.1, 0.3);
        ASSERT_TRUE(test::TonePlayer::play(sink, hum));
        spinUntil([&] { return heardToTheEnd(collected, 3200); }, 5000);
        collected.samples.clear();
        collected.buffers.clear();
    }

    // Plays one second of `hz` at half scale into `sink` after the hum and
    // returns once the tone has been heard to its end.
    void playToneAfterClick(const QString& sink, Collected& collected, double hz)
    {
        wake(sink, collected);
        const QString tone = test::TonePlayer::writeToneWav(m_folder.path(), hz, 0.5, 1.0, 48000, 2, 0.3);
        ASSERT_TRUE(test::TonePlayer::play(sink, tone));
        ASSERT_TRUE(
            spinUntil([&] { return longestSound(collected.samples).size() >= 8000 && heardToTheEnd(collected, 3200); },
                kHearingLimitMs))
            << "the tone was not heard to its end; heard " << collected.samples.size() << " samples";
    }

    // A mono 44.1 kHz null sink, another format than the test speakers':
    // its module's index, or none.
    static std::optional<QString> loadMonoSink(const QString& name)
    {
        return test::SoundServer::loadModule(QStringLiteral("module-null-sink"),
            { QStringLiteral("sink_name=") + name, QStringLiteral("rate=44100"), QStringLiteral("channels=1") });
    }

    // Kills what still runs of `processes`.
    static void endProcesses(std::initializer_list<QProcess*> processes)
    {
        for (QProcess* process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(1000);
            }
        }
    }

    QTemporaryDir m_folder;
    QString m_speakers;
    QString m_micFeed;
    std::shared_ptr<test::RecordingCrashBackend> m_crash;
    std::shared_ptr<PulseDeviceBackend> m_backend = std::make_shared<PulseDeviceBackend>();
    // Declared so that they go in this order: captures, collectors, what they filled.
    std::list<Collected> m_runs;
    std::vector<QCoro::Task<void>> m_collectors;
    std::vector<std::unique_ptr<AudioCaptureSource>> m_captures;
};

// One second of 1 kHz at half scale, as the capture hands it on.
void expectTone(const Collected& collected, double rate, double hz)
{
    const std::vector<float> tone = longestSound(collected.samples);
    ASSERT_FALSE(tone.empty());
    // The sound is one second long, after a hum that takes what a null sink
    // drops at the start of a new stream; a capture that lost its
    // converter's tail (about 55 ms) fails here.
    EXPECT_NEAR(double(tone.size()), rate, rate * 0.05);
    EXPECT_NEAR(rms(tone), 0.5 / std::sqrt(2.0), 0.03);
    const double atTone = goertzelPower(tone, rate, hz);
    EXPECT_NEAR(atTone, 0.25 * 0.25, 0.01);
    EXPECT_LT(goertzelPower(tone, rate, hz * 1.5), atTone / 1000);
}

} // namespace

TEST(PulseServerTest, ADeadServerIsAClearErrorNotAHang)
{
    auto backend = std::make_shared<PulseDeviceBackend>(2s, test::SoundServer::deadAddress());
    MicrophoneCapture mic(backend);
    QElapsedTimer timer;
    timer.start();
    try {
        test::awaitTask(mic.start());
        ADD_FAILURE() << "started without a server";
    } catch (const AudioDeviceError& error) {
        EXPECT_EQ(error.kind(), AudioDeviceError::Kind::serverUnavailable);
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(mic.isRecording());
    EXPECT_FALSE(test::awaitTask(SystemAudioGate::isSupported(*backend)));
}

TEST_F(PulseCaptureTest, DeviceChangesAreStillSeenAfterTheConnectionIsReused)
{
    int changes = 0;
    const AudioDeviceSubscription subscription = m_backend->observeChanges([&] { ++changes; });
    // The first call connects, the second reuses the connection: it stays
    // the backend's, and so does its watch on the server's devices.
    for (int call = 0; call < 2; ++call)
        EXPECT_FALSE(test::awaitTask(m_backend->defaultOutput()).sink.name.empty());
    spinUntil([] { return false; }, 100); // what the calls themselves stirred up
    changes = 0;
    const auto sink = test::SoundServer::loadModule(
        QStringLiteral("module-null-sink"), { QStringLiteral("sink_name=vell_reuse_probe") });
    ASSERT_TRUE(sink);
    EXPECT_TRUE(spinUntil([&] { return changes > 0; })) << "no change seen";
    test::SoundServer::unloadModule(*sink);
}

// How many connections this process holds to the sound server.
int ownClients()
{
    const std::optional<QString> listing
        = test::SoundServer::pactl({ QStringLiteral("list"), QStringLiteral("clients") });
    if (!listing)
        return -1;
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(QCoreApplication::applicationPid());
    int count = 0;
    for (const QString& client : listing->split(QStringLiteral("Client #")))
        count += client.contains(ours) ? 1 : 0;
    return count;
}

TEST(PulseServerTest, CallersThatComeWhileTheBackendConnectsShareOneConnection)
{
    const int before = ownClients();
    ASSERT_GE(before, 0) << "pactl cannot list the sound server's clients";
    auto backend = std::make_shared<PulseDeviceBackend>();
    // Three questions at once, as at start-up, before any connection exists.
    QCoro::Task<AudioDeviceInfo> input = backend->defaultInput();
    QCoro::Task<AudioOutputInfo> output = backend->defaultOutput();
    QCoro::Task<AudioDeviceInfo> again = backend->defaultInput();
    EXPECT_FALSE(test::awaitTask(std::move(input)).name.empty());
    EXPECT_FALSE(test::awaitTask(std::move(output)).sink.name.empty());
    EXPECT_FALSE(test::awaitTask(std::move(again)).name.empty());
    EXPECT_EQ(ownClients(), before + 1);
    // A dead server fails every caller, each with the error.
    auto dead = std::make_shared<PulseDeviceBackend>(2s, test::SoundServer::deadAddress());
    QCoro::Task<AudioDeviceInfo> first = dead->defaultInput();
    QCoro::Task<AudioOutputInfo> second = dead->defaultOutput();
    for (int i = 0; i < 2; ++i) {
        try {
            // Each task is moved once, on its own turn.
            if (i == 0)
                test::awaitTask(std::move(first)); // NOLINT(bugprone-use-after-move)
            else
                test::awaitTask(std::move(second)); // NOLINT(bugprone-use-after-move)
            ADD_FAILURE() << "caller " << i << " got an answer without a server";
        } catch (const AudioDeviceError& error) {
            EXPECT_EQ(error.kind(), AudioDeviceError::Kind::serverUnavailable) << "caller " << i;
        }
    }
}

TEST(PulseServerTest, HeldConnectionsWaitForTheReleaseAndABackendClosedMeanwhileFailsItsCallers)
{
    const int before = ownClients();
    ASSERT_GE(before, 0) << "pactl cannot list the sound server's clients";
    auto backend = std::make_shared<PulseDeviceBackend>();
    backend->holdConnections();
    QCoro::Task<AudioDeviceInfo> input = backend->defaultInput();
    QCoro::Task<AudioOutputInfo> output = backend->defaultOutput();
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(input.isReady());
    EXPECT_FALSE(output.isReady());
    EXPECT_EQ(ownClients(), before) << "connected while held";
    backend->releaseConnections();
    EXPECT_FALSE(test::awaitTask(std::move(input)).name.empty());
    EXPECT_FALSE(test::awaitTask(std::move(output)).sink.name.empty());
    EXPECT_EQ(ownClients(), before + 1);

    auto closed = std::make_unique<PulseDeviceBackend>();
    closed->holdConnections();
    QCoro::Task<AudioDeviceInfo> waiting = closed->defaultInput();
    closed.reset();
    try {
        test::awaitTask(std::move(waiting));
        ADD_FAILURE() << "answered by a backend that was closed while held";
    } catch (const AudioDeviceError& error) {
        EXPECT_EQ(error.kind(), AudioDeviceError::Kind::serverUnavailable);
    }
}

// A stream that gathers its blocks hands nothing on below its delivery size,
// and what it gathered goes out when it pauses or closes: a tone shorter than
// the delivery size is heard whole either way.
TEST_F(PulseCaptureTest, AGatheringStreamHandsOnWhatItHoldsWhenItPausesOrCloses)
{
    const AudioDeviceInfo input = test::awaitTask(m_backend->defaultInput());
    const QString hum = test::TonePlayer::writeToneWav(m_folder.path(), 200, 0.1, 0.3);
    const QString tone = test::TonePlayer::writeToneWav(m_folder.path(), 440, 0.5, 0.5, 48000, 2, 0.3);
    for (const bool pause : { true, false }) {
        SCOPED_TRACE(pause ? "pause" : "close");
        struct Received {
            std::mutex mutex;
            std::vector<float> samples;
            int buffers = 0;
        };
        auto received = std::make_shared<Received>();
        AudioDeviceStreamRequest request;
        request.sampleRate = input.sampleRate;
        request.channelCount = input.channelCount;
        request.framesPerBuffer = 2560;
        // Ten seconds: all of this test's audio stays gathered.
        request.framesPerDelivery = std::uint32_t(input.sampleRate * 10);
        request.onBuffer = [received](const PCMBuffer& buffer) {
            std::lock_guard lock(received->mutex);
            ++received->buffers;
            const float* data = buffer.floatChannelData(0);
            received->samples.insert(received->samples.end(), data, data + buffer.frameLength());
        };
        std::unique_ptr<AudioDeviceStream> stream = test::awaitTask(m_backend->openStream(std::move(request)));
        ASSERT_TRUE(test::TonePlayer::play(m_micFeed, hum));
        ASSERT_TRUE(test::TonePlayer::play(m_micFeed, tone));
        spinUntil([] { return false; }, 500); // the tone's last blocks reach the stream
        {
            std::lock_guard lock(received->mutex);
            EXPECT_EQ(received->buffers, 0);
        }
        if (pause)
            test::awaitTask(stream->setCorked(true));
        else
            stream.reset();
        std::lock_guard lock(received->mutex);
        EXPECT_EQ(received->buffers, 1);
        // The tone is the last sound: nothing of it is lost or repeated at
        // the hand-over. (The longest sound need not be the tone: the hum
        // and the tone file's own quiet lead-in hum join into one of some
        // 0.65 s where the second player starts less than a gap after the
        // first, as on a sound server just started.)
        const std::vector<float> heard = lastSound(received->samples, std::size_t(input.sampleRate / 10));
        EXPECT_NEAR(double(heard.size()), input.sampleRate * 0.5, input.sampleRate * 0.025);
        EXPECT_GT(goertzelPower(heard, input.sampleRate, 440), 100 * goertzelPower(heard, input.sampleRate, 200));
    }
}

// A stream of 16-bit samples hears what one of float samples hears: the
// same tone, as long and as loud, in each channel.
TEST_F(PulseCaptureTest, ASixteenBitStreamHearsWhatAFloatStreamHears)
{
    const AudioDeviceInfo input = test::awaitTask(m_backend->defaultInput());
    ASSERT_GE(input.channelCount, 2U);
    const QString tone = test::TonePlayer::writeToneWav(m_folder.path(), 440, 0.5, 0.5, 48000, 2, 0.3);
    struct Received {
        std::mutex mutex;
        std::vector<std::vector<float>> channels;
    };
    auto open = [&](bool sixteenBit) {
        auto received = std::make_shared<Received>();
        AudioDeviceStreamRequest request;
        request.sampleRate = input.sampleRate;
        request.channelCount = input.channelCount;
        request.sixteenBitSamples = sixteenBit;
        request.framesPerBuffer = 960;
        request.onBuffer = [received](const PCMBuffer& buffer) {
            std::lock_guard lock(received->mutex);
            received->channels.resize(buffer.format().channelCount);
            for (std::uint32_t c = 0; c < buffer.format().channelCount; ++c) {
                const float* data = buffer.floatChannelData(c);
                received->channels[c].insert(received->channels[c].end(), data, data + buffer.frameLength());
            }
        };
        return std::pair(test::awaitTask(m_backend->openStream(std::move(request))), received);
    };
    auto [floatStream, floatReceived] = open(false);
    auto [integerStream, integerReceived] = open(true);
    EXPECT_EQ(integerStream->format(), *AudioFormat::planarFloat(input.sampleRate, input.channelCount));
    ASSERT_TRUE(test::TonePlayer::play(m_micFeed, tone));
    const auto gap = std::size_t(input.sampleRate / 10);
    // Both streams have heard the tone to its end: a gap of silence follows
    // its last sound in every channel.
    const auto heardToItsEnd = [&](Received& received) {
        std::lock_guard lock(received.mutex);
        return received.channels.size() == std::size_t(input.channelCount)
            && std::all_of(received.channels.begin(), received.channels.end(), [&](const std::vector<float>& samples) {
                   const auto last = std::find_if(samples.rbegin(), samples.rend(), isAudible);
                   return last != samples.rend() && std::size_t(last - samples.rbegin()) >= gap;
               });
    };
    ASSERT_TRUE(
        spinUntil([&, &floats = *floatReceived,
                      &integers = *integerReceived] { return heardToItsEnd(floats) && heardToItsEnd(integers); },
            kHearingLimitMs))
        << "the tone was not heard to its end";
    floatStream.reset();
    integerStream.reset();
    ASSERT_EQ(integerReceived->channels.size(), std::size_t(input.channelCount));
    ASSERT_EQ(floatReceived->channels.size(), std::size_t(input.channelCount));
    for (std::uint32_t c = 0; c < input.channelCount; ++c) {
        SCOPED_TRACE(c);
        const std::vector<float> expected = lastSound(floatReceived->channels[c], gap);
        const std::vector<float> heard = lastSound(integerReceived->channels[c], gap);
        EXPECT_NEAR(double(heard.size()), double(expected.size()), input.sampleRate * 0.005);
        EXPECT_NEAR(rms(heard), rms(expected), rms(expected) * 0.01);
        EXPECT_NEAR(rms(heard), 0.5 / std::sqrt(2.0), 0.02);
        EXPECT_GT(goertzelPower(heard, input.sampleRate, 440), 100 * goertzelPower(heard, input.sampleRate, 200));
    }
}

TEST_F(PulseCaptureTest, SystemCaptureHearsAToneAndASpokenPhrase)
{
    EXPECT_TRUE(test::awaitTask(SystemAudioGate::isSupported(*m_backend)));
    auto& capture = own(std::make_unique<SystemAudioCapture>(m_backend));
    test::awaitTask(capture.start());
    ASSERT_TRUE(capture.isRecording());
    Collected& collected = collectFrom(capture.audioBuffers());
    // An idle null sink renders ahead in blocks of up to 2 s, so its monitor's
    // first buffer may come that late, and later still on a loaded machine:
    // the wait guards against no audio at all, not against a slow start.
    EXPECT_TRUE(test::awaitTask(capture.waitForAudio(10s)));

    playToneAfterClick(m_speakers, collected, 1000);
    EXPECT_TRUE(capture.hasReceivedAudio());

    test::awaitTask(capture.stop());
    spinUntil([&] { return collected.ended; });
    EXPECT_TRUE(collected.ended);
    expectTone(collected, 16000, 1000);

    const auto started = m_crash->breadcrumbs(QStringLiteral("audio.system"));
    ASSERT_FALSE(started.isEmpty());

    // A spoken phrase: heard, at speech level, for as long as it lasts.
    const QString speech
        = test::TonePlayer::writeSpeechWav(m_folder.path(), QStringLiteral("Hello from the system audio test"));
    ASSERT_FALSE(speech.isEmpty());
    test::awaitTask(capture.start());
    Collected& spoken = collectFrom(capture.audioBuffers());
    ASSERT_TRUE(test::TonePlayer::play(m_speakers, speech));
    ASSERT_TRUE(spinUntil([&] { return heardToTheEnd(spoken, 8000); }, kHearingLimitMs));
    test::awaitTask(capture.stop());
    spinUntil([&] { return spoken.ended; });
    const std::vector<float> voice = audible(spoken.samples);
    EXPECT_GT(rms(voice), 0.02);
    const double seconds = test::TonePlayer::wavSeconds(speech);
    EXPECT_LE(double(voice.size()) / 16000, seconds + 0.05);
    EXPECT_GT(double(voice.size()) / 16000, seconds * 0.5);
}

TEST_F(PulseCaptureTest, MicrophoneCaptureConvertsTheNativeInputToSixteenKilohertzMono)
{
    auto& mic = own(std::make_unique<MicrophoneCapture>(m_backend));
    test::awaitTask(mic.start());
    ASSERT_TRUE(mic.isRecording());
    Collected& collected = collectFrom(mic.audioBuffers());

    playToneAfterClick(m_micFeed, collected, 440);

    test::awaitTask(mic.pause());
    EXPECT_TRUE(mic.isPaused());
    test::awaitTask(mic.resume());
    EXPECT_FALSE(mic.isPaused());
    test::awaitTask(mic.stop());
    spinUntil([&] { return collected.ended; });
    ASSERT_TRUE(collected.ended);
    ASSERT_FALSE(collected.buffers.empty());
    for (const PCMBuffer& buffer : collected.buffers)
        ASSERT_EQ(buffer.format(), *AudioFormat::planarFloat(16000, 1));
    expectTone(collected, 16000, 440);
}

TEST_F(PulseCaptureTest, AMicrophoneStreamTheServerEndsReportsInputLostAndKeepsWhatWasCaptured)
{
    // This capture reaches the server through a socket the server can drop.
    DroppableServerSocket socket(m_folder.filePath(QStringLiteral("droppable")));
    // PipeWire's PulseAudio service cannot load a second native socket.
    if (!socket.isValid() && qEnvironmentVariable("VELLDESK_TEST_SOUND_SERVER") == QStringLiteral("pipewire"))
        GTEST_SKIP() << "this sound server cannot open a second socket to drop";
    ASSERT_TRUE(socket.isValid());
    auto backend = std::make_shared<PulseDeviceBackend>(5s, socket.address().toStdString());
    auto& mic = own(std::make_unique<MicrophoneCapture>(backend));
    QSignalSpy lost(&mic, &AudioCaptureSource::inputLost);
    QSignalSpy changed(&mic, &AudioCaptureSource::stateChanged);
    test::awaitTask(mic.start());
    ASSERT_TRUE(mic.isRecording());
    EXPECT_EQ(changed.count(), 1);
    Collected& collected = collectFrom(mic.audioBuffers());

    playToneAfterClick(m_micFeed, collected, 440);

    // The server ends the stream.
    ASSERT_TRUE(socket.drop());
    ASSERT_TRUE(spinUntil([&] { return lost.count() > 0 && collected.ended; }));
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(mic.isRecording());
    EXPECT_EQ(changed.count(), 2);

    // The stream ends with the loss, after every buffer captured before it.
    ASSERT_TRUE(collected.failure);
    try {
        std::rethrow_exception(collected.failure);
    } catch (const AudioDeviceError& error) {
        EXPECT_EQ(error.kind(), AudioDeviceError::Kind::streamEnded);
    }
    expectTone(collected, 16000, 440);

    // A stop afterwards changes nothing.
    test::awaitTask(mic.stop());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(PulseCaptureTest, SharedEngineHandsOutPreRollThenLiveAudioInOrder)
{
    AudioEngineHost host(m_backend);
    test::awaitTask(host.preWarm());
    test::awaitTask(host.preWarm()); // the second call returns at once
    ASSERT_TRUE(host.isPreWarmed());

    // A steady tone into the microphone; the pre-roll fills meanwhile.
    const QString tone = test::TonePlayer::writeToneWav(m_folder.path(), 500, 0.5, 2.0);
    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("--device=") + m_micFeed, tone });
    ASSERT_TRUE(spinUntil([&] { return host.preRollFrameCount() >= AudioEngineHost::preRollFrames - 700; }));
    // Let the tone reach the whole ring.
    spinUntil([] { return false; }, 700);

    auto lease = test::awaitTask(host.acquireLease());
    std::uint32_t preRollFrames = 0;
    for (const PCMBuffer& buffer : lease.preRoll)
        preRollFrames += buffer.frameLength();
    EXPECT_LE(preRollFrames, AudioEngineHost::preRollFrames);
    EXPECT_GT(preRollFrames, AudioEngineHost::preRollFrames - 700);
    EXPECT_EQ(lease.outputFormat, *AudioFormat::planarFloat(16000, 1));
    ASSERT_TRUE(lease.nativeInputFormat.has_value());
    EXPECT_EQ(lease.nativeInputFormat->sampleRate, 48000);

    // One lease at a time.
    EXPECT_THROW(test::awaitTask(host.acquireLease()), AudioCaptureError);

    std::vector<float> preRoll;
    for (const PCMBuffer& buffer : lease.preRoll) {
        const float* data = buffer.floatChannelData(0);
        preRoll.insert(preRoll.end(), data, data + buffer.frameLength());
    }
    const std::size_t joint = preRoll.size();
    Collected& live = collectFrom(std::move(lease.buffers), std::move(preRoll));
    spinUntil([&] { return live.samples.size() >= joint + 4000; });
    player.waitForFinished(5000);

    // Pre-roll and live audio join into one unbroken sine: a buffer out of
    // order or doubled would jump.
    const std::vector<float> tail(live.samples.begin(), live.samples.begin() + std::ptrdiff_t(joint + 4000));
    const double maxStep = 2 * std::numbers::pi * 500 / 16000 * 0.5 * 1.2;
    for (std::size_t i = 1; i < tail.size(); ++i)
        ASSERT_LT(std::fabs(tail[i] - tail[i - 1]), maxStep)
            << "at " << i << " of " << tail.size() << ", pre-roll " << joint;

    test::awaitTask(host.releaseLease(lease.id));
    spinUntil([&] { return live.ended; });
    EXPECT_TRUE(live.ended);
    EXPECT_TRUE(host.isPreWarmed());
    auto next = test::awaitTask(host.acquireLease());
    EXPECT_FALSE(next.preRoll.empty());
    test::awaitTask(host.shutdown());
    EXPECT_FALSE(host.isPreWarmed());
    EXPECT_EQ(host.preRollFrameCount(), 0U);
}

namespace {

// A default device switched while a steady tone plays: the system capture
// with a second output (other format), the microphone with a second input.
struct SwitchCase {
    const char* name;
    bool systemAudio;
};

class DefaultDeviceSwitchTest : public PulseCaptureTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    void SetUp() override
    {
        PulseCaptureTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The new device: a mono 44.1 kHz output, or an input fed by one.
        auto sink = loadMonoSink(QStringLiteral("vell_switch_feed"));
        ASSERT_TRUE(sink);
        m_modules.push_back(*sink);
        if (!GetParam().systemAudio) {
            auto source = test::SoundServer::loadModule(QStringLiteral("module-remap-source"),
                { QStringLiteral("source_name=vell_switch_mic"), QStringLiteral("master=vell_switch_feed.monitor") });
            ASSERT_TRUE(source);
            m_modules.push_back(*source);
        }
        // A low-latency recorder holds the new device from the start, as a
        // level meter would. Without one, PulseAudio's idle null sink renders
        // two seconds ahead and hands its monitor nothing of what is moved in
        // then, and PipeWire sometimes starts the remapped input silent.
        m_newDevice
            = GetParam().systemAudio ? QStringLiteral("vell_switch_feed.monitor") : QStringLiteral("vell_switch_mic");
        // What it hears tells the server's part from the capture's.
        m_keeperFile = m_folder.filePath(QStringLiteral("keeper.raw"));
        m_keeper.start(QStringLiteral("parecord"),
            { QStringLiteral("--device=") + m_newDevice, QStringLiteral("--raw"), QStringLiteral("--format=float32le"),
                QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"),
                m_keeperFile });
        ASSERT_TRUE(m_keeper.waitForStarted(5000));
        m_keeping.start();
    }

    void TearDown() override
    {
        PulseCaptureTest::TearDown();
        endProcesses({ &m_player, &m_keeper });
        test::SoundServer::pactl({ QStringLiteral("set-default-sink"), m_speakers });
        test::SoundServer::pactl(
            { QStringLiteral("set-default-source"), qEnvironmentVariable("VELLDESK_TEST_MIC_SOURCE") });
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
            test::SoundServer::unloadModule(*it);
    }

    std::vector<QString> m_modules;
    QString m_newDevice;
    QProcess m_keeper; // holds the new device running
    QString m_keeperFile;
    QElapsedTimer m_keeping;
    QProcess m_player;
};

void PrintTo(const SwitchCase& switchCase, std::ostream* out)
{
    *out << switchCase.name;
}

TEST_P(DefaultDeviceSwitchTest, CaptureCarriesOnFromTheNewDefaultDevice)
{
    const SwitchCase& switchCase = GetParam();
    SCOPED_TRACE(test::SoundServer::name().toStdString());
    const QString oldFeed = switchCase.systemAudio ? m_speakers : m_micFeed;
    if (switchCase.systemAudio) {
        // Both servers describe the test sinks as virtual devices.
        const AudioOutputInfo output = test::awaitTask(m_backend->defaultOutput());
        EXPECT_EQ(SystemAudioCapture::transportName(output.sink), QStringLiteral("virtual"));
    }
    AudioCaptureSource* capture = switchCase.systemAudio
        ? static_cast<AudioCaptureSource*>(&own(std::make_unique<SystemAudioCapture>(m_backend)))
        : &own(std::make_unique<MicrophoneCapture>(m_backend));
    test::awaitTask(capture->start());
    Collected& collected = collectFrom(capture->audioBuffers());

    // Wake the old device, then a steady tone into it.
    wake(oldFeed, collected);
    constexpr double toneSeconds = 4.0;
    const QString tone = test::TonePlayer::writeToneWav(m_folder.path(), 1000, 0.5, toneSeconds);
    m_player.start(QStringLiteral("paplay"),
        { QStringLiteral("--device=") + oldFeed, QStringLiteral("--property=media.name=vell-switch-tone"), tone });
    ASSERT_TRUE(spinUntil([&] { return audible(collected.samples).size() > 16000; }));
    // What the new device rendered ahead before its recorder came is over.
    spinUntil([&] { return m_keeping.elapsed() > 2200; }, 3000);

    // The switch, as a desktop makes it when a device is plugged in.
    if (switchCase.systemAudio)
        ASSERT_TRUE(
            test::SoundServer::pactl({ QStringLiteral("set-default-sink"), QStringLiteral("vell_switch_feed") }));
    else
        ASSERT_TRUE(
            test::SoundServer::pactl({ QStringLiteral("set-default-source"), QStringLiteral("vell_switch_mic") }));
    // A desktop moves the playing streams a moment later.
    spinUntil([] { return false; }, 250);
    const auto player = test::SoundServer::sinkInputIndex(QStringLiteral("vell-switch-tone"));
    ASSERT_TRUE(player);
    ASSERT_TRUE(
        test::SoundServer::pactl({ QStringLiteral("move-sink-input"), *player, QStringLiteral("vell_switch_feed") }));
    const std::size_t switchedAt = collected.samples.size();

    ASSERT_TRUE(test::SoundServer::finish(m_player, 10000));
    spinUntil([&] { return heardToTheEnd(collected, 3200); }, kHearingLimitMs);
    m_keeper.terminate();
    test::SoundServer::finish(m_keeper, 5000);
    EXPECT_FALSE(collected.ended) << "the buffer stream ended at the switch";
    EXPECT_TRUE(capture->isRecording());

    // Audio goes on after the switch, from the new device only: the old one
    // is silent now.
    ASSERT_GT(collected.samples.size(), switchedAt + 1600);
    const std::vector<float> after(collected.samples.begin() + std::ptrdiff_t(switchedAt), collected.samples.end());
    const std::vector<float> heardAfter = audible(after);
    const double missing = test::missingToneMilliseconds(collected.samples, 16000, 0.5, toneSeconds);
    RecordProperty("missing_ms", int(std::lround(missing)));
    // The tone plays on the old device for the 250 ms between the two steps
    // of the switch, unheard by the new default one; the microphone's new
    // input adds the remapping's own delay.
    const double heardSeconds = double(heardAfter.size()) / 16000;
    const double limit = switchCase.systemAudio ? 500 : 1000;
    // The server's own recorder on the new device heard the tone after the
    // switch for this long. PipeWire 0.3.65 now and then starts a remapped
    // input silent and keeps it so while it runs: no client hears the tone
    // there then, and the capture cannot be asked for more than the server
    // gives (the run records it).
    const double serverHeardSeconds = double(audible(test::readRawFloats(m_keeperFile)).size()) / 16000;
    RecordProperty("server_heard_ms", int(std::lround(serverHeardSeconds * 1000)));
    if (serverHeardSeconds > 0.8 || heardSeconds > 0.8) {
        EXPECT_GT(heardSeconds, 0.8) << "the tone was not heard after the switch; missing " << missing << " ms, "
                                     << after.size() / 16 << " ms recorded after it; a plain recorder of the new "
                                     << "device heard " << serverHeardSeconds << " s of it";
        EXPECT_LT(missing, limit) << "missing tone around the switch";
    } else {
        EXPECT_EQ(test::SoundServer::name(), QStringLiteral("pipewire"))
            << "the new device stayed silent for every recorder";
        std::fprintf(stderr,
            "switch test: %s on %s: the server's new device stayed silent after the switch; "
            "its own recorder heard %.2f s of the tone, the capture %.2f s\n",
            switchCase.name, qPrintable(test::SoundServer::name()), serverHeardSeconds, heardSeconds);
    }
    // A moved stream is rewound on its old sink and what was rewound plays
    // again on the new one: the old sink's latency, tens of milliseconds
    // under load, may be heard twice. A capture reading both devices at
    // once for a while would double far more.
    EXPECT_GT(missing, -60) << "audio doubled at the switch";
    for (const PCMBuffer& buffer : collected.buffers)
        ASSERT_EQ(buffer.format(), *AudioFormat::planarFloat(16000, 1));

    test::awaitTask(capture->stop());
    spinUntil([&] { return collected.ended; });
    EXPECT_TRUE(collected.ended);
}

INSTANTIATE_TEST_SUITE_P(Devices, DefaultDeviceSwitchTest,
    ::testing::Values(SwitchCase { "SystemAudio", true }, SwitchCase { "Microphone", false }),
    [](const ::testing::TestParamInfo<SwitchCase>& test) { return std::string(test.param.name); });

} // namespace

namespace {

// The default output switched to another one and back while a steady tone
// plays and is moved along, as a desktop does, during a dual recording as
// the recorder makes it. With the outputs playing, a player of silence keeps
// each one running at the latency it asks for (PulseAudio's default, up to
// 2 s), as a music player or a call beside the recording would; idle, nothing
// else plays on them.
struct OutputSwitchLossCase {
    const char* name;
    bool playing;
};

void PrintTo(const OutputSwitchLossCase& switchCase, std::ostream* out)
{
    *out << switchCase.name;
}

class OutputSwitchTest : public PulseCaptureTest, public ::testing::WithParamInterface<OutputSwitchLossCase> {
protected:
    void SetUp() override
    {
        PulseCaptureTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        auto sink = loadMonoSink(QStringLiteral("vell_playing_headset"));
        ASSERT_TRUE(sink);
        m_module = *sink;
        if (!GetParam().playing)
            return;
        for (auto [player, device] : { std::pair { &m_keepSpeakers, m_speakers },
                 std::pair { &m_keepHeadset, QStringLiteral("vell_playing_headset") } }) {
            player->start(QStringLiteral("pacat"),
                { QStringLiteral("--playback"), QStringLiteral("--device=") + device, QStringLiteral("/dev/zero") });
            ASSERT_TRUE(player->waitForStarted(5000));
        }
    }

    void TearDown() override
    {
        PulseCaptureTest::TearDown();
        endProcesses({ &m_tone, &m_keepSpeakers, &m_keepHeadset });
        test::SoundServer::pactl({ QStringLiteral("set-default-sink"), m_speakers });
        if (!m_module.isEmpty())
            test::SoundServer::unloadModule(m_module);
    }

    // The default first, then the playing tone, as a desktop does it: one
    // step right after the other. The capture follows the default and cannot
    // hear what still plays on the old output once it has followed, so the
    // time between the two steps is measured and told (a process started
    // under load may take tens of milliseconds).
    void switchTo(const QString& sink)
    {
        if (m_toneIndex.isEmpty()) {
            const auto tone = test::SoundServer::sinkInputIndex(QStringLiteral("vell-playing-tone"));
            ASSERT_TRUE(tone);
            m_toneIndex = *tone;
        }
        ASSERT_TRUE(test::SoundServer::pactl({ QStringLiteral("set-default-sink"), sink }));
        QElapsedTimer between;
        between.start();
        ASSERT_TRUE(test::SoundServer::pactl({ QStringLiteral("move-sink-input"), m_toneIndex, sink }));
        m_stepGapsMs.push_back(double(between.nsecsElapsed()) / 1e6);
    }

    QString m_module;
    QString m_toneIndex;
    std::vector<double> m_stepGapsMs; // between the default's change and the tone's move, per switch
    QProcess m_keepSpeakers;
    QProcess m_keepHeadset;
    QProcess m_tone;
};

// The milliseconds of `samples` from `from` to `to` in which the steady tone
// of peak `amplitude` is not heard, counted only from its first heard 5-ms
// window to its last: the silence at a switch, where the outputs played
// nothing of it.
double toneSilenceMilliseconds(const std::vector<float>& samples, std::size_t from, std::size_t to, double amplitude)
{
    constexpr std::size_t window = 80;
    const double threshold = 0.5 * amplitude / std::sqrt(2.0);
    std::vector<bool> heard;
    for (std::size_t at = 0; at + window <= samples.size(); at += window) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i)
            sum += double(samples[i]) * samples[i];
        heard.push_back(std::sqrt(sum / double(window)) >= threshold);
    }
    const auto first = std::find(heard.begin(), heard.end(), true);
    const auto last = std::find(heard.rbegin(), heard.rend(), true);
    if (first == heard.end())
        return 0;
    const std::size_t begin = std::max<std::size_t>(std::size_t(first - heard.begin()), from / window);
    const std::size_t end = std::min<std::size_t>(heard.size() - std::size_t(last - heard.rbegin()), to / window);
    std::size_t silent = 0;
    for (std::size_t i = begin; i < end; ++i)
        silent += heard[i] ? 0 : 1;
    return double(silent) * 5;
}

TEST_P(OutputSwitchTest, ADualRecordingLosesAtMostFiftyMillisecondsPerSwitch)
{
    SCOPED_TRACE(test::SoundServer::name().toStdString());
    auto& capture
        = own(std::make_unique<DualAudioCapture>(m_backend, AudioCaptureConfig::defaultConfig(), /*mixToMono=*/true));
    test::awaitTask(capture.start());
    Collected& collected = collectFrom(capture.audioBuffers());
    wake(m_speakers, collected);

    constexpr double toneSeconds = 4.0;
    constexpr double mixedAmplitude = 0.25; // the mix halves each side
    const QString tone = test::TonePlayer::writeToneWav(m_folder.path(), 1000, 0.5, toneSeconds);
    m_tone.start(QStringLiteral("paplay"),
        { QStringLiteral("--device=") + m_speakers, QStringLiteral("--property=media.name=vell-playing-tone"), tone });
    // Each switch comes once the tone has been heard for a while more.
    const auto heardFor = [&](double seconds) {
        return spinUntil(
            [&] { return audible(collected.samples).size() >= std::size_t(seconds * 16000); }, kHearingLimitMs);
    };
    std::vector<std::size_t> switchedAt;
    ASSERT_TRUE(heardFor(1.0));
    switchTo(QStringLiteral("vell_playing_headset"));
    switchedAt.push_back(collected.samples.size());
    ASSERT_TRUE(heardFor(2.2));
    switchTo(m_speakers);
    switchedAt.push_back(collected.samples.size());
    ASSERT_TRUE(test::SoundServer::finish(m_tone, 15000));
    ASSERT_TRUE(spinUntil([&] { return heardToTheEnd(collected, 3200); }, kHearingLimitMs));
    EXPECT_FALSE(collected.ended) << "the buffer stream ended at a switch";
    ASSERT_EQ(m_stepGapsMs.size(), 2U);

    // What the recording lacks of the tone, over both switches.
    const double missing = test::missingToneMilliseconds(collected.samples, 16000, mixedAmplitude, toneSeconds);
    // The silence around each switch, the recording cut halfway between the
    // two (it runs behind the switches by what the capture queues): where
    // neither output played the tone, it lies where it was not played, and
    // the tone carries on after it.
    const std::size_t half = (switchedAt[0] + switchedAt[1]) / 2;
    const double silences[] = { toneSilenceMilliseconds(collected.samples, 0, half, mixedAmplitude),
        toneSilenceMilliseconds(collected.samples, half, collected.samples.size(), mixedAmplitude) };
    const double stepGaps = m_stepGapsMs[0] + m_stepGapsMs[1];
    RecordProperty("missing_ms", int(std::lround(missing)));
    RecordProperty("step_gaps_ms", int(std::lround(stepGaps)));
    std::printf("[ switch ] %s, %s outputs: %.1f ms of the tone missing, %.1f ms per switch; silent at the switches "
                "%.1f and %.1f ms; %.1f and %.1f ms between the two steps\n",
        qPrintable(test::SoundServer::name()), GetParam().playing ? "playing" : "idle", missing, missing / 2,
        silences[0], silences[1], m_stepGapsMs[0], m_stepGapsMs[1]);
    // While the default is the new output and the tone still plays on the
    // old one, no capture that follows the default hears it.
    EXPECT_LE(missing / 2, 50.0 + stepGaps / 2) << "tone missing per switch";
    // What a moved stream replays on its new output may be heard twice.
    EXPECT_GT(missing, -60) << "audio doubled at a switch";
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputSwitchTest,
    ::testing::Values(OutputSwitchLossCase { "Playing", true }, OutputSwitchLossCase { "Idle", false }),
    [](const ::testing::TestParamInfo<OutputSwitchLossCase>& test) { return std::string(test.param.name); });

} // namespace
