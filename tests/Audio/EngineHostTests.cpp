#include "Audio/AudioCaptureError.h"
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioEngineHost.h"
#include "Audio/AudioTestSupport.h"
#include "CaptureFakeDevice.h"
#include "Foundation/Async/VirtualClock.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"
#include "support/RecordingCrashBackend.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace vell;

namespace {

QCoro::Task<std::optional<PCMBuffer>> nextBuffer(AudioBufferStream stream)
{
    co_return co_await stream.next();
}

// Runs the main loop until `done` holds; false when it does not within the time.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::yield();
    }
    return true;
}

class EngineHostTest : public ::testing::Test {
protected:
    // 2048 native frames of a ramp continuing from `m_frame`, so order shows.
    void pushBlock()
    {
        auto* stream = m_backend->lastStream();
        ASSERT_NE(stream, nullptr);
        const std::uint64_t offset = m_frame;
        stream->push(test::sineBuffer(48000, 2, 2048, 300, offset));
        m_frame += 2048;
    }
    // Blocks, then a wait until the host's executor has taken them in.
    void pushBlocks(int n)
    {
        for (int i = 0; i < n; ++i)
            pushBlock();
        test::awaitTask(m_host.caughtUp());
        VirtualClock::drainEvents();
    }
    AudioCaptureError::Kind leaseError()
    {
        try {
            test::awaitTask(m_host.acquireLease());
        } catch (const AudioCaptureError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "lease granted";
        return AudioCaptureError::Kind::permissionDenied;
    }

    std::shared_ptr<test::RecordingCrashBackend> m_crash = test::RecordingCrashBackend::install();
    std::shared_ptr<test::FakeAudioDeviceBackend> m_backend = std::make_shared<test::FakeAudioDeviceBackend>();
    AudioEngineHost m_host { m_backend };
    std::uint64_t m_frame = 0;
};

} // namespace

TEST_F(EngineHostTest, LeasesNeedAPreWarmAndComeOneAtATime)
{
    EXPECT_EQ(leaseError(), AudioCaptureError::Kind::notStarted);
    test::awaitTask(m_host.preWarm());
    test::awaitTask(m_host.preWarm());
    EXPECT_EQ(m_backend->state->opened, 1);
    EXPECT_EQ(m_backend->lastStream()->request().framesPerBuffer, AudioEngineHost::tapBufferSize);
    auto lease = test::awaitTask(m_host.acquireLease());
    EXPECT_EQ(leaseError(), AudioCaptureError::Kind::leaseInUse);

    // Another id changes nothing; the held lease keeps receiving audio.
    test::awaitTask(m_host.releaseLease(Uuid::random()));
    pushBlocks(3);
    int live = 0;
    while (lease.buffers.tryNext())
        ++live;
    EXPECT_GE(live, 2);
    test::awaitTask(m_host.releaseLease(lease.id));
    VirtualClock::drainEvents();
    EXPECT_TRUE(lease.buffers.isFinished());
    EXPECT_NO_THROW(test::awaitTask(m_host.acquireLease()));
}

TEST_F(EngineHostTest, PreRollIsTheNewestHalfSecondAndLiveAudioFollowsInOrder)
{
    test::awaitTask(m_host.preWarm());
    pushBlocks(24); // about a second at 48 kHz
    auto lease = test::awaitTask(m_host.acquireLease());
    std::vector<float> joined;
    for (const PCMBuffer& buffer : lease.preRoll) {
        ASSERT_EQ(buffer.format(), *AudioFormat::planarFloat(16000, 1));
        const auto samples = test::channelSamples(buffer);
        joined.insert(joined.end(), samples.begin(), samples.end());
    }
    EXPECT_LE(joined.size(), AudioEngineHost::preRollFrames);
    EXPECT_GT(joined.size(), AudioEngineHost::preRollFrames - 700);

    pushBlocks(12);
    while (auto buffer = lease.buffers.tryNext()) {
        const auto samples = test::channelSamples(*buffer);
        joined.insert(joined.end(), samples.begin(), samples.end());
    }
    // One unbroken sine across the pre-roll and the live buffers: a buffer
    // out of order, doubled or missing would jump.
    const double maxStep = 2 * 3.14159265 * 300 / 16000 * 0.5 * 1.1;
    for (std::size_t i = 1; i < joined.size(); ++i)
        ASSERT_LT(std::fabs(joined[i] - joined[i - 1]), maxStep) << i;
}

TEST_F(EngineHostTest, LostStreamEndsTheLeaseAndTheNextPreWarmRestarts)
{
    for (bool withLease : { true, false }) {
        SCOPED_TRACE(withLease ? "with a lease" : "without a lease");
        QSignalSpy lost(&m_host, &AudioEngineHost::inputLost);
        QSignalSpy changed(&m_host, &AudioEngineHost::stateChanged);
        test::awaitTask(m_host.preWarm());
        EXPECT_EQ(changed.count(), 1);
        std::optional<AudioEngineHost::Lease> lease;
        if (withLease) {
            lease = test::awaitTask(m_host.acquireLease());
            pushBlocks(2);
        }

        // A change that leaves the stream running only leaves a breadcrumb.
        m_backend->fireChange();
        VirtualClock::drainEvents();
        EXPECT_TRUE(m_host.isPreWarmed());
        EXPECT_FALSE(m_crash->breadcrumbs(QStringLiteral("audio.engine")).isEmpty());

        EXPECT_EQ(lost.count(), 0);
        m_backend->lastStream()->end();
        VirtualClock::drainEvents();
        test::awaitTask(m_host.caughtUp());
        VirtualClock::drainEvents();
        EXPECT_FALSE(m_host.isPreWarmed());
        EXPECT_EQ(lost.count(), 1);
        EXPECT_EQ(changed.count(), 2);
        if (lease) {
            // What arrived before the loss is still delivered; then the loss.
            int delivered = 0;
            while (lease->buffers.tryNext())
                ++delivered;
            EXPECT_GE(delivered, 1);
            EXPECT_TRUE(lease->buffers.isFinished());
            EXPECT_THROW(test::awaitTask(nextBuffer(std::move(lease->buffers))), AudioDeviceError);
        }
        EXPECT_EQ(leaseError(), AudioCaptureError::Kind::notStarted);

        // The next preWarm() opens a new stream whose audio reaches a lease.
        const int opened = m_backend->state->opened;
        test::awaitTask(m_host.preWarm());
        EXPECT_EQ(m_backend->state->opened, opened + 1);
        auto next = test::awaitTask(m_host.acquireLease());
        pushBlocks(3);
        EXPECT_TRUE(next.buffers.tryNext().has_value());
        test::awaitTask(m_host.shutdown());
        EXPECT_TRUE(next.buffers.isFinished() || next.buffers.tryNext().has_value());
    }
}

TEST_F(EngineHostTest, FailedStartCanBeRetriedAndShutdownForgetsThePreRoll)
{
    m_backend->failOpens = 1;
    {
        const test::LogCapture logs;
        EXPECT_THROW(test::awaitTask(m_host.preWarm()), AudioDeviceError);
        EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"[Host] engine.start() failed — tap removed for retry safety"));
    }
    EXPECT_FALSE(m_host.isPreWarmed());
    test::awaitTask(m_host.preWarm());
    pushBlocks(4);
    EXPECT_GT(m_host.preRollFrameCount(), 0U);
    test::awaitTask(m_host.shutdown());
    EXPECT_EQ(m_host.preRollFrameCount(), 0U);
    EXPECT_TRUE(m_backend->state->open.empty());
    test::awaitTask(m_host.shutdown()); // cold: nothing happens
}

TEST_F(EngineHostTest, BuffersKeepTheTimeTheServerCapturedThem)
{
    test::awaitTask(m_host.preWarm());
    // Blocks the server timed back to back from one origin, and one it did not time.
    const auto origin = PCMBuffer::CaptureTime(std::chrono::seconds(1000));
    const auto blockAt = [&](std::uint64_t frame) {
        return origin
            + std::chrono::duration_cast<PCMBuffer::CaptureTime::duration>(
                std::chrono::duration<double>(double(frame) / 48000));
    };
    const auto pushTimed = [&](bool timed) {
        auto block = test::sineBuffer(48000, 2, 2048, 300, m_frame);
        if (timed)
            block.setCaptureTime(blockAt(m_frame));
        m_backend->lastStream()->push(block);
        m_frame += 2048;
        test::awaitTask(m_host.caughtUp());
    };
    for (int i = 0; i < 6; ++i)
        pushTimed(true);
    auto lease = test::awaitTask(m_host.acquireLease());
    for (int i = 0; i < 6; ++i)
        pushTimed(true);
    pushTimed(false);

    // Six blocks fit the pre-roll whole, so it starts with the first frame
    // converted. Each buffer's first frame lies as far from the origin as the
    // frames converted before it, across the pre-roll and the live buffers.
    std::vector<PCMBuffer> buffers = lease.preRoll;
    while (auto buffer = lease.buffers.tryNext())
        buffers.push_back(*buffer);
    ASSERT_GE(buffers.size(), 12U);
    std::uint64_t out = 0;
    for (std::size_t i = 0; i + 1 < buffers.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(buffers[i].captureTime().has_value());
        const double offset = std::chrono::duration<double>(*buffers[i].captureTime() - origin).count();
        EXPECT_NEAR(offset, double(out) / 16000, 1e-6);
        out += buffers[i].frameLength();
    }
    EXPECT_FALSE(buffers.back().captureTime().has_value());
}

// While a recording has the microphone, the warm stream is corked and fills
// no pre-roll; it flows again when the rest ends, or when a dictation takes a
// lease. A dictation under way keeps its audio through a rest.
TEST_F(EngineHostTest, ARestCorksTheWarmInputUntilItEndsOrALeaseIsTaken)
{
    test::awaitTask(m_host.preWarm());
    pushBlocks(2);
    ASSERT_GT(m_host.preRollFrameCount(), 0U);
    test::awaitTask(m_host.setResting(true));
    EXPECT_TRUE(m_backend->lastStream()->corked());
    EXPECT_EQ(m_host.preRollFrameCount(), 0U);
    pushBlocks(2);
    EXPECT_EQ(m_host.preRollFrameCount(), 0U) << "audio flowed while resting";
    EXPECT_EQ(m_backend->state->opened, 1) << "the stream stays open through the rest";

    test::awaitTask(m_host.setResting(false));
    EXPECT_FALSE(m_backend->lastStream()->corked());
    pushBlocks(1);
    EXPECT_GT(m_host.preRollFrameCount(), 0U);

    // A lease taken during a rest ends it; a rest during a lease corks nothing.
    test::awaitTask(m_host.setResting(true));
    auto lease = test::awaitTask(m_host.acquireLease());
    EXPECT_FALSE(m_backend->lastStream()->corked());
    EXPECT_FALSE(m_host.isResting());
    test::awaitTask(m_host.setResting(true));
    EXPECT_FALSE(m_backend->lastStream()->corked());
    pushBlocks(1);
    const auto live = test::awaitTask(nextBuffer(std::move(lease.buffers)));
    EXPECT_TRUE(live.has_value()) << "the dictation lost its audio to the rest";

    // A refused cork leaves the stream flowing, and says nothing to the caller.
    test::awaitTask(m_host.releaseLease(lease.id));
    m_backend->lastStream()->failCork = true;
    test::awaitTask(m_host.setResting(true));
    EXPECT_FALSE(m_backend->lastStream()->corked());
}

// The server's thread hands blocks over while the main thread takes and
// releases leases, as dictations start and stop during a day in the tray.
// Every sample is its frame's number (16 kHz mono in, so the converter copies
// it unchanged): each lease's pre-roll and live audio together must count on
// without a gap or a repeat, and once the blocks stop, the pre-roll must end
// with the last frame handed over.
TEST_F(EngineHostTest, LeasesTakenWhileBlocksArriveMissAndDoubleNothing)
{
    m_backend->input = AudioDeviceInfo { "mic", "Microphone", 16000, 1, "usb", "alsa", "sound" };
    test::awaitTask(m_host.preWarm());
    auto* stream = m_backend->lastStream();
    ASSERT_NE(stream, nullptr);

    constexpr std::uint32_t kBlockFrames = 160;
    constexpr int kLeases = 40;
    std::atomic<bool> stop { false };
    std::atomic<std::uint64_t> handedOver { 0 };
    std::thread server([&] {
        std::uint64_t frame = 0;
        while (!stop.load()) {
            const std::uint64_t first = frame;
            stream->push(test::makeBuffer(
                16000, 1, kBlockFrames, [first](std::uint32_t, std::uint32_t f) { return double(first + f); }));
            frame += kBlockFrames;
            handedOver.store(frame);
            // About ten times the server's pace: leases begin and end between
            // blocks, and between a block's hand-over and its conversion.
            std::this_thread::sleep_for(std::chrono::microseconds(1000));
        }
    });
    // Stopped and joined however the test ends.
    const auto joined = qScopeGuard([&] {
        stop.store(true);
        if (server.joinable())
            server.join();
    });

    const auto countsOn = [](const std::vector<PCMBuffer>& buffers, std::uint64_t& last) {
        for (const PCMBuffer& buffer : buffers) {
            for (float sample : test::channelSamples(buffer)) {
                if (std::uint64_t(sample) != last + 1)
                    return ::testing::AssertionFailure() << "frame " << std::uint64_t(sample) << " after " << last;
                last = std::uint64_t(sample);
            }
        }
        return ::testing::AssertionSuccess();
    };
    std::uint64_t liveFrames = 0;
    for (int i = 0; i < kLeases; ++i) {
        SCOPED_TRACE(i);
        // Some blocks between leases, so each pre-roll has audio to hand out.
        const std::uint64_t before = handedOver.load();
        ASSERT_TRUE(spinUntil([&] { return handedOver.load() >= before + 3 * kBlockFrames; }, 10000));
        auto lease = test::awaitTask(m_host.acquireLease());
        ASSERT_FALSE(lease.preRoll.empty());
        std::vector<PCMBuffer> all = lease.preRoll;
        // Held across a few blocks, or released at once.
        if (i % 2 == 0) {
            const std::uint64_t at = handedOver.load();
            ASSERT_TRUE(spinUntil([&] { return handedOver.load() >= at + 2 * kBlockFrames; }, 10000));
        }
        test::awaitTask(m_host.releaseLease(lease.id));
        // Released: everything live is in the stream, and it has ended.
        while (auto buffer = lease.buffers.tryNext()) {
            liveFrames += buffer->frameLength();
            all.push_back(*buffer);
        }
        EXPECT_TRUE(lease.buffers.isFinished());
        std::uint64_t last = std::uint64_t(test::channelSamples(all.front()).front()) - 1;
        ASSERT_TRUE(countsOn(all, last));
    }
    stop.store(true);
    server.join();
    EXPECT_GT(liveFrames, 0U) << "no lease received live audio";

    test::awaitTask(m_host.caughtUp());
    auto last = test::awaitTask(m_host.acquireLease());
    ASSERT_FALSE(last.preRoll.empty());
    const auto tail = test::channelSamples(last.preRoll.back());
    EXPECT_EQ(std::uint64_t(tail.back()), handedOver.load() - 1) << "the newest blocks never reached the pre-roll";
}
