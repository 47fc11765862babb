#include "Audio/AudioCaptureConfig.h"
#include "Audio/DualAudioCapture.h"
#include "Foundation/Async/Captured.h"
#include "Platform/PulseDeviceBackend.h"
#include "support/AwaitTask.h"
#include "support/ClickTrain.h"
#include "support/LogCapture.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace vell;

namespace {

// The speakers of these tests, a null sink of their own: other tests that
// do not hold the sound server (the application's sounds, speech) play into
// the shared default output, and a stream of a lower latency there changes
// the blocks the server renders, and with them the microphone's timing.
constexpr char kClickSpeakers[] = "vell_click_speakers";
// The microphone of these tests: the speakers' monitor, remapped.
constexpr char kClickMicrophone[] = "vell_click_mic";
constexpr double kRate = 16000;
// Only how long a broken road may take before the test gives up: each wait
// ends on what it waits for.
constexpr int kGiveUpMs = 30000;

// Spins the event loop until `done`; false when it never came.
bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > kGiveUpMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class CaptureAlignmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELLDESK_TEST_PULSE"))
            GTEST_SKIP() << "needs the test PulseAudio server (scripts/with-test-services)";
        ASSERT_TRUE(m_folder.isValid());
        // A microphone that hears the speakers: a source remapped from the
        // speakers' monitor, fed by the very blocks the server renders for
        // the monitor, so a click played on the speakers reaches the system
        // side and the microphone at one instant, on both servers, with no
        // buffer between them that adapts its latency as a loopback does.
        m_sink = test::SoundServer::loadModule(QStringLiteral("module-null-sink"),
            { QStringLiteral("sink_name=") + speakers(), QStringLiteral("rate=48000"), QStringLiteral("channels=2") });
        ASSERT_TRUE(m_sink) << "the test speakers could not be made";
        m_module = test::SoundServer::loadModule(QStringLiteral("module-remap-source"),
            { QStringLiteral("source_name=") + QLatin1String(kClickMicrophone),
                QStringLiteral("master=") + speakers() + QStringLiteral(".monitor") });
        if (!m_module)
            GTEST_SKIP() << "this sound server cannot remap a source";
        m_clicks = test::writeClickTrain(m_folder.path());
        ASSERT_FALSE(m_clicks.isEmpty());
    }
    void TearDown() override
    {
        if (m_module)
            test::SoundServer::unloadModule(*m_module);
        if (m_sink)
            test::SoundServer::unloadModule(*m_sink);
    }

    static QString speakers() { return QString::fromLatin1(kClickSpeakers); }

    QTemporaryDir m_folder;
    std::optional<QString> m_sink;
    std::optional<QString> m_module;
    QString m_clicks;
};

// For each click of the microphone, how much later (ms) the system side
// heard it; none when too few clicks of either source were heard.
std::optional<std::vector<double>> clickOffsetsMs(
    const std::vector<float>& microphone, const std::vector<float>& system)
{
    const auto mic = test::clickOnsets(microphone, kRate);
    const auto sys = test::clickOnsets(system, kRate);
    if (mic.size() < 4 || sys.size() < 4)
        return std::nullopt;
    return test::pairedOffsetsMs(mic, sys);
}

// Whether both hold every click of the train, or have grown to
// `endFrames`, which lies past where the train ends: a recording that holds
// that much has heard all of it that it will.
bool heardTheTrain(const std::vector<float>& microphone, const std::vector<float>& system, std::size_t endFrames)
{
    if (microphone.size() >= endFrames && system.size() >= endFrames)
        return true;
    return test::clickOnsets(microphone, kRate).size() >= test::clickTrainClicks()
        && test::clickOnsets(system, kRate).size() >= test::clickTrainClicks();
}

QString describe(const std::vector<double>& offsets)
{
    QString text;
    for (double offset : offsets)
        text += QString::asprintf(" %+.2f", offset);
    return text;
}

double worstOf(const std::vector<double>& offsets)
{
    double worst = 0;
    for (double offset : offsets)
        worst = std::max(worst, std::fabs(offset));
    return worst;
}

// Two parecords of the click microphone and the speakers' monitor, started
// together. They record on their own, after the capture: beside it, their
// streams would change how the server runs the capture's sources.
class Parecords final {
public:
    explicit Parecords(const QString& folder)
        : m_micPath(QDir(folder).filePath(QStringLiteral("parecord-mic.raw")))
        , m_systemPath(QDir(folder).filePath(QStringLiteral("parecord-system.raw")))
    {
        test::SoundServer::startParecord(m_mic, QString::fromLatin1(kClickMicrophone), m_micPath);
        test::SoundServer::startParecord(
            m_system, QString::fromLatin1(kClickSpeakers) + QStringLiteral(".monitor"), m_systemPath);
    }
    ~Parecords() { stop(); }
    // Both have written audio: the server delivers to both.
    bool recording() const { return QFileInfo(m_micPath).size() > 0 && QFileInfo(m_systemPath).size() > 0; }
    std::vector<float> microphone() const { return test::readRawFloats(m_micPath); }
    std::vector<float> system() const { return test::readRawFloats(m_systemPath); }
    void stop()
    {
        for (QProcess* recorder : { &m_mic, &m_system }) {
            if (recorder->state() == QProcess::NotRunning)
                continue;
            recorder->terminate();
            test::SoundServer::finish(*recorder, 5000);
        }
    }

private:
    QString m_micPath;
    QString m_systemPath;
    QProcess m_mic;
    QProcess m_system;
};

// A two-channel dual capture of `backend`, started, its channels collected
// until it stops.
struct CollectingCapture {
    explicit CollectingCapture(std::shared_ptr<AudioDeviceBackend> backend)
        : capture(std::move(backend), AudioCaptureConfig::defaultConfig(), /*mixToMono=*/false)
    {
        test::awaitTask(capture.start());
        collector.emplace(test::collectChannels(capture.audioBuffers(), collected));
    }
    // Plays `clicks` on the speakers, records until both channels have
    // heard the train, and stops; false when a step never came.
    bool recordTheTrain(const QString& clicks)
    {
        // Once the train has played, how much further both channels reach
        // past its end: the cut may hold the microphone back for the system
        // side by up to its wait, and a flush may come late.
        const auto captureMargin = std::size_t((DualAudioCapture::systemLagLimit + 0.9) * kRate);
        const test::TwoChannels& channels = *collected;
        if (!test::TonePlayer::play(QString::fromLatin1(kClickSpeakers), clicks))
            return false;
        const std::size_t played = channels.microphone.size() + captureMargin;
        if (!spinUntil([&] { return heardTheTrain(channels.microphone, channels.system, played); }))
            return false;
        test::awaitTask(capture.stop());
        return spinUntil([&] { return channels.ended; });
    }

    DualAudioCapture capture;
    std::shared_ptr<test::TwoChannels> collected = std::make_shared<test::TwoChannels>();
    std::optional<QCoro::Task<void>> collector;
};

// Two parecords' offsets for one playing of the train; none when they did
// not start, or heard too few clicks. On a busy machine they now and then
// miss clicks: a train they did not hear whole is played to them again, up
// to three times.
std::optional<std::vector<double>> referenceOffsetsMs(const QString& folder, const QString& clicks)
{
    // The server hands the parecords what it captured within their 20-ms
    // latency: once the train has played, this much more reaches past it.
    const auto parecordMargin = std::size_t(1.0 * kRate);
    for (int attempt = 0; attempt < 3; ++attempt) {
        Parecords parecords(folder);
        // Without the capture the speakers' null sink may have gone back to
        // its long blocks: the parecords hear nothing until the next starts.
        if (!spinUntil([&] { return parecords.recording(); })
            || !test::TonePlayer::play(QString::fromLatin1(kClickSpeakers), clicks))
            continue;
        const std::size_t heard = std::max(parecords.microphone().size(), parecords.system().size()) + parecordMargin;
        if (!spinUntil([&] { return heardTheTrain(parecords.microphone(), parecords.system(), heard); }))
            continue;
        parecords.stop();
        if (const auto offsets = clickOffsetsMs(parecords.microphone(), parecords.system()))
            return offsets;
        std::printf("[ alignment ] the parecords heard %zu and %zu clicks in %zu and %zu frames\n",
            test::clickOnsets(parecords.microphone(), kRate).size(),
            test::clickOnsets(parecords.system(), kRate).size(), parecords.microphone().size(),
            parecords.system().size());
    }
    return std::nullopt;
}

// A click reaching the microphone and the system output at one instant lies
// at one instant of the two-channel recording, from the first click on,
// however long the system side took to start: the mix lines the sides up by
// the server's own timing of each stream, not by when their blocks came.
// Each step waits for what it needs (the sides placed, the clicks recorded),
// never for a time, so that a loaded machine only makes it slower.
TEST_F(CaptureAlignmentTest, AClickHeardByBothSourcesLiesWhereTheServerTimedIt)
{
    auto server = std::make_shared<PulseDeviceBackend>();
    // On a busy machine PipeWire's graph drops cycles of one stream and not
    // the other, so that clicks after the first drift apart, in two
    // parecords by hundreds of milliseconds over the train: there the later
    // clicks are held to what the parecords heard of them.
    const bool pipeWire = test::SoundServer::name() == QStringLiteral("pipewire");
    constexpr double kWithinMs = 1.0;
    // How much later than the microphone the system side starts.
    const std::chrono::milliseconds systemStartDelays[]
        = { std::chrono::milliseconds(0), std::chrono::milliseconds(130), std::chrono::milliseconds(350) };
    for (const auto delay : systemStartDelays) {
        SCOPED_TRACE(testing::Message() << "system side started " << delay.count() << " ms after the microphone");
        test::LogCapture logs;
        // A case that fails tells how each side was timed: every answer of
        // the server's timing with the held-back figure paired with it, which
        // were the earliest, and where the sides were placed
        // (VELLDESK_TEST_TELL_TIMING=1 tells it for every case).
        const auto tellTiming = qScopeGuard([&] {
            if (!HasFailure() && qEnvironmentVariableIsEmpty("VELLDESK_TEST_TELL_TIMING"))
                return;
            for (const auto& entry : logs.entries())
                if (entry.message.contains(u"[Timing]") || entry.message.contains(u"[Dual]"))
                    std::printf("[ timing ] %s\n", qUtf8Printable(entry.message));
        });
        CollectingCapture run(
            std::make_shared<test::SlowOutputBackend>(server, delay, kClickMicrophone, kClickSpeakers));
        const test::TwoChannels& channels = *run.collected;
        // Both sides deliver and the system side has its place.
        ASSERT_TRUE(spinUntil([&] { return logs.contains(u"[Dual] System audio placed"); }))
            << "the system side was never placed";
        ASSERT_TRUE(run.recordTheTrain(m_clicks));
        // Both channels hold the whole recording, sample for sample.
        EXPECT_EQ(channels.microphone.size(), channels.system.size());

        const auto ours = clickOffsetsMs(channels.microphone, channels.system);
        ASSERT_TRUE(ours) << "too few clicks heard in the capture";
        // The reference: two parecords hearing the train on their own. On a
        // busy machine they now and then miss clicks; a train they did not
        // hear whole is played to them again, up to three times.
        const auto reference = referenceOffsetsMs(m_folder.path(), m_clicks);
        // PipeWire's later clicks are held to the reference; PulseAudio's are
        // not, so there it is only printed.
        if (pipeWire) {
            ASSERT_TRUE(reference) << "the parecords never heard the train whole";
        }
        std::printf("[ alignment ] %s, system started %d ms late: capture, each click (ms):%s; two parecords:%s\n",
            qUtf8Printable(test::SoundServer::name()), int(delay.count()), qUtf8Printable(describe(*ours)),
            reference ? qUtf8Printable(describe(*reference)) : " too few clicks heard");
        EXPECT_LE(std::fabs(ours->front()), kWithinMs) << "first click";
        if (pipeWire) {
            EXPECT_LE(worstOf(*ours), std::max(kWithinMs, worstOf(*reference) + kWithinMs));
        } else {
            // A misplaced side, or samples lost or doubled on one side, keeps
            // every later click apart, the last among them. Under heavy load
            // a single click has been seen moved by a few milliseconds with
            // the next in place again, which no placement does: one such
            // click is allowed.
            EXPECT_LE(std::fabs(ours->back()), kWithinMs) << "last click";
            const auto apart = std::count_if(
                ours->begin(), ours->end(), [&](double offset) { return std::fabs(offset) > kWithinMs; });
            EXPECT_LE(apart, 1) << "clicks more than " << kWithinMs << " ms apart";
        }
    }
}

} // namespace

namespace {

// The other output of the switch tests, in the speakers' format.
constexpr char kOtherOutput[] = "vell_click_other";

// The default output switched during a dual recording, as a desktop does when
// a headset is plugged in: once onto the speakers, or away from them and
// straight back. With `playing`, a player of silence keeps each output
// running at the latency it asks for (PulseAudio's default, up to 2 s), as a
// music player beside the recording would; otherwise nothing else plays.
struct OutputSwitchCase {
    const char* name;
    bool playing;
    bool straightBack;
};

void PrintTo(const OutputSwitchCase& switchCase, std::ostream* out)
{
    *out << switchCase.name;
}

class CaptureAlignmentSwitchTest : public CaptureAlignmentTest, public ::testing::WithParamInterface<OutputSwitchCase> {
protected:
    void SetUp() override
    {
        CaptureAlignmentTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_defaultBefore = test::SoundServer::defaultSink();
        m_other = test::SoundServer::loadModule(QStringLiteral("module-null-sink"),
            { QStringLiteral("sink_name=") + QLatin1String(kOtherOutput), QStringLiteral("rate=48000"),
                QStringLiteral("channels=2") });
        ASSERT_TRUE(m_other) << "the other output could not be made";
        if (GetParam().playing) {
            for (auto [player, sink] : { std::pair { &m_keepSpeakers, speakers() },
                     std::pair { &m_keepOther, QString::fromLatin1(kOtherOutput) } }) {
                player->start(QStringLiteral("pacat"),
                    { QStringLiteral("--playback"), QStringLiteral("--device=") + sink, QStringLiteral("/dev/zero") });
                ASSERT_TRUE(player->waitForStarted(5000));
            }
        }
    }
    void TearDown() override
    {
        for (QProcess* player : { &m_keepSpeakers, &m_keepOther }) {
            if (player->state() != QProcess::NotRunning) {
                player->kill();
                player->waitForFinished(1000);
            }
        }
        if (!m_defaultBefore.isEmpty())
            test::SoundServer::pactl({ QStringLiteral("set-default-sink"), m_defaultBefore });
        if (m_other)
            test::SoundServer::unloadModule(*m_other);
        CaptureAlignmentTest::TearDown();
    }

    QString m_defaultBefore;
    std::optional<QString> m_other;
    QProcess m_keepSpeakers;
    QProcess m_keepOther;
};

// How often the capture has said it records `sink` as the default output.
int followedTo(const test::LogCapture& logs, const QString& sink)
{
    const QString said = QStringLiteral("[SysAudio] Default output is now ") + sink + QLatin1Char(':');
    const auto entries = logs.entries();
    return int(std::count_if(entries.begin(), entries.end(),
        [&](const test::LogCapture::Entry& entry) { return entry.message.startsWith(said); }));
}

// Every click after a change of the default output lies where the server
// timed it, as at the start: the new output's audio is placed by the frames
// its own stream reports, not counted on from the old output's, so a
// switch neither pushes the system side late (audio the new output played
// before the switch handed on twice) nor early (audio lost). The clicks
// play on the speakers once the capture records them again.
TEST_P(CaptureAlignmentSwitchTest, EveryClickAfterASwitchLiesWhereTheServerTimedIt)
{
    const OutputSwitchCase& switchCase = GetParam();
    const QString other = QString::fromLatin1(kOtherOutput);
    const bool pipeWire = test::SoundServer::name() == QStringLiteral("pipewire");
    constexpr double kWithinMs = 1.0;
    test::LogCapture logs;
    const auto tellTiming = qScopeGuard([&] {
        if (!HasFailure() && qEnvironmentVariableIsEmpty("VELLDESK_TEST_TELL_TIMING"))
            return;
        for (const auto& entry : logs.entries())
            if (entry.message.contains(u"[Timing]") || entry.message.contains(u"[Dual]")
                || entry.message.contains(u"[SysAudio]"))
                std::printf("[ timing ] %s\n", qUtf8Printable(entry.message));
    });
    // The recording starts on the output it is to leave.
    const QString first = switchCase.straightBack ? speakers() : other;
    ASSERT_TRUE(test::SoundServer::pactl({ QStringLiteral("set-default-sink"), first }));

    // The microphone hears the speakers; the system side follows the
    // server's default output, with the others in standby.
    CollectingCapture run(std::make_shared<test::SlowOutputBackend>(
        std::make_shared<PulseDeviceBackend>(), std::chrono::milliseconds(0), kClickMicrophone));
    const test::TwoChannels& channels = *run.collected;
    ASSERT_TRUE(spinUntil([&] { return logs.contains(u"[Dual] System audio placed"); }))
        << "the system side was never placed";
    // A second of recording, so that the standby streams run.
    const auto recordFor = [&](double seconds) {
        const std::size_t until = channels.microphone.size() + std::size_t(seconds * kRate);
        return spinUntil([&] { return channels.microphone.size() >= until; });
    };
    const auto switchTo = [&](const QString& sink) {
        const int before = followedTo(logs, sink);
        return test::SoundServer::pactl({ QStringLiteral("set-default-sink"), sink })
            && spinUntil([&] { return followedTo(logs, sink) > before; });
    };
    ASSERT_TRUE(recordFor(1.0));
    if (switchCase.straightBack) {
        ASSERT_TRUE(switchTo(other)) << "the capture did not follow the default away";
        ASSERT_TRUE(recordFor(1.0));
    }
    ASSERT_TRUE(switchTo(speakers())) << "the capture did not follow the default onto the speakers";
    const std::size_t switchedAt = channels.microphone.size();
    ASSERT_TRUE(recordFor(0.5));

    ASSERT_TRUE(run.recordTheTrain(m_clicks));
    EXPECT_EQ(channels.microphone.size(), channels.system.size());

    // Only what came after the switch: the old output heard no clicks.
    const std::vector<float> microphone(
        channels.microphone.begin() + std::ptrdiff_t(switchedAt), channels.microphone.end());
    const std::vector<float> system(channels.system.begin() + std::ptrdiff_t(switchedAt), channels.system.end());
    const auto ours = clickOffsetsMs(microphone, system);
    ASSERT_TRUE(ours) << "too few clicks heard in the capture";
    std::printf("[ alignment ] %s, %s: each click after the switch (ms):%s\n",
        qUtf8Printable(test::SoundServer::name()), switchCase.name, qUtf8Printable(describe(*ours)));
    EXPECT_EQ(ours->size(), test::clickTrainClicks());
    // Where the switch placed the new output's audio.
    EXPECT_LE(std::fabs(ours->front()), kWithinMs) << "first click";
    if (pipeWire) {
        // A busy PipeWire graph drops cycles of one stream and not the
        // other, as for two parecords: the later clicks are held to theirs.
        const auto reference = referenceOffsetsMs(m_folder.path(), m_clicks);
        ASSERT_TRUE(reference) << "the parecords never heard the train whole";
        EXPECT_LE(worstOf(*ours), std::max(kWithinMs, worstOf(*reference) + kWithinMs))
            << "two parecords:" << qUtf8Printable(describe(*reference));
    } else {
        const auto apart
            = std::count_if(ours->begin(), ours->end(), [&](double offset) { return std::fabs(offset) > kWithinMs; });
        EXPECT_EQ(apart, 0) << "clicks more than " << kWithinMs << " ms apart";
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, CaptureAlignmentSwitchTest,
    ::testing::Values(OutputSwitchCase { "PlayingOneSwitch", true, false },
        OutputSwitchCase { "IdleOneSwitch", false, false }, OutputSwitchCase { "PlayingStraightBack", true, true },
        OutputSwitchCase { "IdleStraightBack", false, true }),
    [](const ::testing::TestParamInfo<OutputSwitchCase>& test) { return std::string(test.param.name); });

} // namespace
