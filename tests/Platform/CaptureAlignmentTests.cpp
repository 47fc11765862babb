#include "Audio/AudioCaptureConfig.h"
#include "Audio/DualAudioCapture.h"
#include "Foundation/Async/Captured.h"
#include "Foundation/Async/Sleep.h"
#include "Platform/PulseDeviceBackend.h"
#include "support/AwaitTask.h"
#include "support/ClickTrain.h"
#include "support/SoundServer.h"
#include "support/TonePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <vector>

using namespace vell;

namespace {

// The microphone of these tests: the speakers' monitor, remapped.
constexpr char kClickMicrophone[] = "vell_click_mic";

void spinFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    }

    static QString speakers() { return qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK"); }

    QTemporaryDir m_folder;
    std::optional<QString> m_module;
    QString m_clicks;
};

struct ClickOffsets {
    double first = 0; // ms, of the first click heard by both (the system's later: > 0)
    double worst = 0; // ms, the largest of all
};

// How far apart the paired clicks lie; none when too few clicks of either
// source were heard (a null sink may swallow the start of its first sound:
// most clicks are enough).
std::optional<ClickOffsets> clickOffsetsMs(
    const std::vector<float>& microphone, const std::vector<float>& system, double rate)
{
    const auto mic = test::clickOnsets(microphone, rate);
    const auto sys = test::clickOnsets(system, rate);
    if (mic.size() < 4 || sys.size() < 4)
        return std::nullopt;
    const auto offsets = test::pairedOffsetsMs(mic, sys);
    ClickOffsets result;
    result.first = offsets.front();
    for (double offset : offsets)
        result.worst = std::max(result.worst, std::fabs(offset));
    return result;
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
            m_system, qEnvironmentVariable("VELLDESK_TEST_SPEAKER_SINK") + QStringLiteral(".monitor"), m_systemPath);
    }
    ~Parecords() { stop(); }
    void stop()
    {
        for (QProcess* recorder : { &m_mic, &m_system }) {
            if (recorder->state() == QProcess::NotRunning)
                continue;
            recorder->terminate();
            test::SoundServer::finish(*recorder, 5000);
        }
    }
    std::optional<ClickOffsets> offsetsMs()
    {
        stop();
        return clickOffsetsMs(test::readRawFloats(m_micPath), test::readRawFloats(m_systemPath), 16000);
    }

private:
    QString m_micPath;
    QString m_systemPath;
    QProcess m_mic;
    QProcess m_system;
};

// A click reaching the microphone and the system output at one instant lies
// in the two-channel recording no further from itself than two parecords of
// the same sources put it (plus 20 ms), however long the system side took to
// start: the mix lines the sides up by when the server captured them, not by
// when their first blocks came.
TEST_F(CaptureAlignmentTest, AClickHeardByBothSourcesLiesWhereTheServerTimedIt)
{
    auto server = std::make_shared<PulseDeviceBackend>();
    const AudioCaptureConfig config = AudioCaptureConfig::defaultConfig();
    // PipeWire hands each stream its audio once per graph cycle (1,024
    // frames for the capture's 20-ms packets), so a packet's arrival times
    // each side to within a cycle, and the two to within two. On a busy
    // machine its graph also drops cycles of one stream and not the other,
    // so that clicks after the first drift apart, in two parecords by
    // hundreds of milliseconds over the train: there the alignment is what
    // places the first click, and that is what is held to the parecords'
    // first click, within two cycles.
    const bool pipeWire = test::SoundServer::name() == QStringLiteral("pipewire");
    constexpr double pipeWireCyclesMs = 2 * 1024 * 1000.0 / 48000;
    // How much later than the microphone the system side starts.
    const std::chrono::milliseconds systemStartDelays[]
        = { std::chrono::milliseconds(0), std::chrono::milliseconds(130), std::chrono::milliseconds(350) };
    for (const auto delay : systemStartDelays) {
        SCOPED_TRACE(testing::Message() << "system side started " << delay.count() << " ms after the microphone");
        auto backend = std::make_shared<test::SlowOutputBackend>(server, delay, kClickMicrophone);
        DualAudioCapture capture(backend, config, /*mixToMono=*/false);
        test::awaitTask(capture.start());
        const auto collected = std::make_shared<test::TwoChannels>();
        const test::TwoChannels& channels = *collected;
        auto collector = test::collectChannels(capture.audioBuffers(), collected);
        spinFor(300);
        ASSERT_TRUE(test::TonePlayer::play(speakers(), m_clicks));
        spinFor(400);
        test::awaitTask(capture.stop());
        QElapsedTimer timer;
        timer.start();
        while (!channels.ended && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(channels.ended);
        // Both channels hold the whole recording, sample for sample.
        EXPECT_EQ(channels.microphone.size(), channels.system.size());

        const auto ours = clickOffsetsMs(channels.microphone, channels.system, config.sampleRate);
        ASSERT_TRUE(ours) << "too few clicks heard in the capture";
        Parecords parecords(m_folder.path());
        // Without the capture the speakers' null sink had gone back to its
        // long blocks: the parecords hear nothing until the next one starts.
        spinFor(2300);
        ASSERT_TRUE(test::TonePlayer::play(speakers(), m_clicks));
        spinFor(400);
        const auto reference = parecords.offsetsMs();
        ASSERT_TRUE(reference) << "too few clicks heard by the parecords";
        std::printf("[ alignment ] %s, system started %d ms late: capture %.1f ms (first click %+.1f), two parecords "
                    "%.1f ms (first click %+.1f)\n",
            qUtf8Printable(test::SoundServer::name()), int(delay.count()), ours->worst, ours->first, reference->worst,
            reference->first);
        if (pipeWire)
            EXPECT_LE(std::fabs(ours->first), std::fabs(reference->first) + pipeWireCyclesMs);
        else
            EXPECT_LE(ours->worst, reference->worst + 20.0);
    }
}

} // namespace
