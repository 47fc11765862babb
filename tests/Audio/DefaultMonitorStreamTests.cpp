#include "Audio/DefaultMonitorStream.h"
#include "CaptureFakeDevice.h"
#include "support/AwaitTask.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace vell;

namespace {

using Fake = test::FakeAudioDeviceBackend;

// 10 ms at 48 kHz; with a capture time when `capturedMs` is given.
PCMBuffer block(float value, std::optional<double> capturedMs = std::nullopt)
{
    auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(48000, 2), 480);
    buffer.setFrameLength(480);
    for (std::uint32_t c = 0; c < 2; ++c)
        std::fill_n(buffer.floatChannelData(c), 480, value);
    if (capturedMs)
        buffer.setCaptureTime(PCMBuffer::CaptureTime(std::chrono::microseconds(std::llround(*capturedMs * 1000))));
    return buffer;
}

AudioOutputInfo outputNamed(const std::string& name, double rate, std::uint32_t channels)
{
    return AudioOutputInfo { AudioDeviceInfo { name, name, rate, channels, "usb", "alsa", "sound" },
        AudioDeviceInfo { name + ".monitor", name, rate, channels, "usb", "alsa", "monitor" }, 48000 };
}

class DefaultMonitorStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioDeviceStreamRequest request;
        request.sourceName = "speakers.monitor";
        request.sampleRate = 48000;
        request.channelCount = 2;
        request.framesPerBuffer = 2560;
        request.onBuffer = [this](const PCMBuffer& buffer) {
            received.push_back(buffer.floatChannelData(0)[0]);
            receivedFrames.push_back(buffer.frameLength());
            receivedRuns.push_back(buffer.captureRun());
        };
        request.onEnded = [this] { ++ended; };
        stream = test::awaitTask(DefaultMonitorStream::open(backend, std::move(request)));
        ASSERT_EQ(backend->state->open.size(), 1U);
    }

    Fake::Stream* current() const { return backend->lastStream(); }
    static void spin() { QCoreApplication::processEvents(); }

    std::shared_ptr<Fake> backend = std::make_shared<Fake>();
    std::unique_ptr<DefaultMonitorStream> stream;
    std::vector<float> received;
    std::vector<std::uint32_t> receivedFrames;
    std::vector<std::uint64_t> receivedRuns;
    int ended = 0;
};

TEST_F(DefaultMonitorStreamTest, ANewDefaultOutputIsRecordedAtTheFirstFormatAndTheOldOneIsClosed)
{
    Fake::Stream* first = current();
    first->push(block(0.1F));
    backend->fireChange(); // nothing changed for the output
    EXPECT_EQ(backend->state->opened, 1);

    backend->output = outputNamed("headset", 44100, 1);
    backend->fireChange();
    ASSERT_EQ(backend->state->open.size(), 1U);
    Fake::Stream* second = current();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->request().sourceName, "headset.monitor");
    EXPECT_EQ(second->request().sampleRate, 48000);
    EXPECT_EQ(second->request().channelCount, 2U);
    EXPECT_EQ(stream->format(), *AudioFormat::planarFloat(48000, 2));
    EXPECT_EQ(stream->sourceName(), "headset.monitor");
    second->push(block(0.2F));
    EXPECT_EQ(received, (std::vector<float> { 0.1F, 0.2F }));
    EXPECT_EQ(stream->switchCount(), 1);
    EXPECT_EQ(ended, 0);
}

TEST_F(DefaultMonitorStreamTest, AMoveByTheServerIsHeldBackUntilItIsKnownToBeTheDefaultMonitor)
{
    struct Case {
        const char* name;
        std::string movedTo;
        std::vector<float> expected;
        int opened;
    };
    const std::vector<Case> cases {
        // PipeWire moves the stream to the new default output's monitor: what
        // was held goes out in order.
        { "to the new default monitor", "headset.monitor", { 0.1F, 0.2F, 0.3F, 0.4F }, 1 },
        // PulseAudio rescues it to the default input: never system audio.
        { "to the microphone", "mic", { 0.1F, 0.4F }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend->output = outputNamed("headset", 48000, 2);
        Fake::Stream* first = current();
        first->push(block(0.1F));
        first->move(c.movedTo);
        first->push(block(0.2F));
        first->push(block(0.3F));
        EXPECT_EQ(received, std::vector<float> { 0.1F });
        spin();
        EXPECT_EQ(backend->state->opened, c.opened);
        current()->push(block(0.4F));
        EXPECT_EQ(received, c.expected);
        EXPECT_EQ(stream->sourceName(), "headset.monitor");
        received.clear();
        stream.reset();
        backend = std::make_shared<Fake>();
        SetUp();
    }
}

// An output that plays renders ahead: a monitor opened once it became the
// default would miss what was moved onto it. The other outputs' monitors
// are recorded meanwhile, and the new one carries on at the frame after the
// last one handed on.
TEST_F(DefaultMonitorStreamTest, AStandbyMonitorTakesOverAtTheFrameWhereTheOldOutputEnded)
{
    backend->others = { outputNamed("headset", 44100, 1) };
    backend->fireChange();
    ASSERT_EQ(backend->state->open.size(), 2U);
    Fake::Stream* first = backend->state->open[0];
    Fake::Stream* standby = backend->state->open[1];
    EXPECT_EQ(standby->request().sourceName, "headset.monitor");
    EXPECT_EQ(standby->request().sampleRate, 48000);
    EXPECT_EQ(standby->request().channelCount, 2U);

    first->push(block(0.1F, 10000.0)); // ends at 10 010 ms
    // The standby's blocks wait meanwhile.
    standby->push(block(0.6F, 9000.0));
    for (int i = 0; i < 60; ++i)
        standby->push(block(0.7F, 9395.0 + 10 * i));
    standby->push(block(0.8F, 10005.0)); // half of it after 10 010 ms
    standby->push(block(0.9F, 10015.0));
    EXPECT_EQ(received, std::vector<float> { 0.1F });

    backend->others = { outputNamed("speakers", 48000, 2) };
    backend->output = outputNamed("headset", 44100, 1);
    backend->fireChange();
    EXPECT_EQ(stream->sourceName(), "headset.monitor");
    EXPECT_EQ(stream->switchCount(), 1);
    // No new stream for either output: the old one's stream stays open as
    // its standby, hearing on what that output renders.
    ASSERT_EQ(backend->state->open.size(), 2U);
    EXPECT_EQ(backend->state->open[0], first);
    EXPECT_EQ(backend->state->open[1], standby);
    EXPECT_EQ(backend->state->opened, 2);

    standby->push(block(1.0F, 10025.0));
    first->push(block(0.2F, 10020.0)); // kept, not handed on
    EXPECT_EQ(received, (std::vector<float> { 0.1F, 0.8F, 0.9F, 1.0F }));
    EXPECT_EQ(receivedFrames, (std::vector<std::uint32_t> { 480, 240, 480, 480 }));

    // Straight back: the old output's stream takes over again after the
    // last frame handed on (10 035 ms), from what it kept meanwhile.
    first->push(block(0.3F, 10030.0)); // half of it after 10 035 ms
    first->push(block(0.4F, 10040.0));
    backend->others = { outputNamed("headset", 44100, 1) };
    backend->output = outputNamed("speakers", 48000, 2);
    backend->fireChange();
    EXPECT_EQ(stream->sourceName(), "speakers.monitor");
    EXPECT_EQ(stream->switchCount(), 2);
    EXPECT_EQ(backend->state->opened, 2);
    standby->push(block(1.1F, 10035.0)); // now the headset's standby: kept
    first->push(block(0.5F, 10050.0));
    EXPECT_EQ(received, (std::vector<float> { 0.1F, 0.8F, 0.9F, 1.0F, 0.3F, 0.4F, 0.5F }));
    EXPECT_EQ(receivedFrames, (std::vector<std::uint32_t> { 480, 240, 480, 480, 240, 480, 480 }));
    // Each stream's blocks are a run of their own, so that the consumer
    // places each take-over by its own times: within a run they follow on.
    ASSERT_EQ(receivedRuns.size(), 7U);
    const std::uint64_t firstRun = receivedRuns[0];
    const std::uint64_t headsetRun = receivedRuns[1];
    const std::uint64_t backRun = receivedRuns[4];
    EXPECT_NE(firstRun, headsetRun);
    EXPECT_NE(headsetRun, backRun);
    EXPECT_NE(firstRun, backRun);
    EXPECT_EQ(receivedRuns,
        (std::vector<std::uint64_t> { firstRun, headsetRun, headsetRun, headsetRun, backRun, backRun, backRun }));
}

// A stream the server moved elsewhere (PulseAudio rescues a monitor stream
// to the microphone) is not kept as a standby at a switch: it is closed.
TEST_F(DefaultMonitorStreamTest, AStreamMovedByTheServerIsClosedAtATakeOverNotKept)
{
    backend->others = { outputNamed("headset", 48000, 2) };
    backend->fireChange();
    ASSERT_EQ(backend->state->open.size(), 2U);
    Fake::Stream* first = backend->state->open[0];
    Fake::Stream* standby = backend->state->open[1];
    first->push(block(0.1F, 1000.0));
    standby->push(block(0.2F, 1005.0));
    first->move("mic");
    backend->output = outputNamed("headset", 48000, 2);
    backend->others.clear();
    spin();
    EXPECT_EQ(stream->sourceName(), "headset.monitor");
    ASSERT_EQ(backend->state->open.size(), 1U);
    EXPECT_EQ(backend->state->open[0], standby);
    standby->push(block(0.4F, 1015.0));
    EXPECT_EQ(received, (std::vector<float> { 0.1F, 0.2F, 0.4F }));
}

// Without capture times the place cannot be told: the standby carries on
// from its next block, never doubling what went out.
TEST_F(DefaultMonitorStreamTest, AnUntimedStandbyCarriesOnFromItsNextBlock)
{
    backend->others = { outputNamed("headset", 48000, 2) };
    backend->fireChange();
    ASSERT_EQ(backend->state->open.size(), 2U);
    Fake::Stream* standby = backend->state->open[1];
    backend->state->open[0]->push(block(0.1F));
    standby->push(block(0.2F));
    backend->output = outputNamed("headset", 48000, 2);
    backend->others.clear();
    backend->fireChange();
    standby->push(block(0.3F));
    EXPECT_EQ(received, (std::vector<float> { 0.1F, 0.3F }));
    ASSERT_EQ(backend->state->open.size(), 1U);
}

TEST_F(DefaultMonitorStreamTest, AStreamEndedByTheServerIsReplacedOrReportedLost)
{
    current()->end();
    EXPECT_EQ(backend->state->opened, 2);
    EXPECT_TRUE(stream->isRunning());
    EXPECT_EQ(ended, 0);

    backend->output.reset(); // the server is gone
    current()->end();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(stream->isRunning());
    backend->fireChange();
    EXPECT_EQ(ended, 1);
}

TEST_F(DefaultMonitorStreamTest, APausedStreamIsReplacedByAPausedOne)
{
    test::awaitTask(stream->setCorked(true));
    backend->output = outputNamed("headset", 48000, 2);
    backend->fireChange();
    EXPECT_TRUE(current()->corked());
    current()->push(block(0.5F));
    EXPECT_TRUE(received.empty());
    test::awaitTask(stream->setCorked(false));
    EXPECT_FALSE(current()->corked());
}

} // namespace
