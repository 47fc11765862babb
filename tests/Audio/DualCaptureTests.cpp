/*
 * Checks how DualAudioCapture joins a microphone and a system audio source into one stream: chunk
 * lengths, placement by capture time, mono mixing, stalls, losses, pausing and release. The
 * fixture gives the capture two hand-fed FakeSources and a VirtualClock that moves only when a
 * test advances it. A typical test starts the capture, pushes blocks, calls flush() or advances
 * the clock, and then reads the result with drainOutput(). Pushed blocks are mono at 16 kHz, so
 * 1600 frames are 100 ms. The last test uses the in-memory device backend instead of the fixture.
 */
#include "Audio/AudioDeviceError.h"
#include "Audio/AudioTestSupport.h"
#include "Audio/DualAudioCapture.h"
#include "Audio/DualAudioCaptureError.h"
#include "CaptureFakeDevice.h"
#include "Foundation/Async/Sleep.h"
#include "Foundation/Async/VirtualClock.h"
#include "Foundation/Text/LanguageManager.h"
#include "support/AwaitTask.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

using namespace vell;
using namespace std::chrono_literals;

namespace {

// A capture source the test feeds by hand.
class FakeSource final : public SystemAudioCaptureSource {
public:
    explicit FakeSource(Clock& clock)
        : m_clock(clock)
    {
    }
    // Like a real source, a released one ends the stream it handed out.
    ~FakeSource() override
    {
        m_slot.renew();
        *destroyed = true;
    }
    bool isRecording() const override { return recording; }
    bool isPaused() const override { return paused; }
    QCoro::Task<void> start() override
    {
        // Thrown before anything is recorded, so a failed start leaves both `recording` and
        // `starts` untouched.
        if (failStart)
            throw std::runtime_error("no tap");
        recording = true;
        ++starts;
        co_return;
    }
    QCoro::Task<void> pause() override
    {
        // Runs before `paused` is set and before the task completes, so blocks pushed from here
        // reach the capture while it is still waiting for the pause.
        if (whilePausing)
            whilePausing();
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
        ++stops;
        // Ends the stream handed out earlier without an error, unlike loseInput(), which ends it
        // with one.
        m_slot.renew();
        co_return;
    }
    AudioBufferStream audioBuffers() override { return m_slot.take(); }
    QCoro::Task<bool> waitForAudio(Clock::Duration timeout) override
    {
        // The flag is shared and copied before the wait, so the coroutine can read it afterwards
        // even if this source has been destroyed meanwhile. The wait lasts the whole timeout,
        // since the token is never cancelled, even when audio arrives early.
        auto flag = delivered;
        vell::CancellationToken never;
        co_await sleepFor(timeout, never, m_clock);
        co_return *flag;
    }
    // The server ends this source's stream.
    void loseInput()
    {
        // The state changes and the stream fails before the signal goes out, so a slot connected
        // to it finds the source already stopped.
        recording = false;
        m_slot.renew(AudioDeviceError::inputLost(QStringLiteral("gone")));
        Q_EMIT inputLost();
    }
    void push(std::uint32_t frames, float value)
    {
        *delivered = true;
        m_slot.yield(test::makeBuffer(16000, 1, frames, [&](std::uint32_t, std::uint32_t) { return value; }));
        // Runs pending events so that the capture's reading side can take the block before the
        // test's next step.
        VirtualClock::drainEvents();
    }
    // A block whose first frame the server timed at `capturedAt` seconds.
    void pushTimed(const PCMBuffer& buffer, double capturedAt)
    {
        *delivered = true;
        // Fractional seconds do not convert implicitly to the clock's ticks; the cast drops
        // whatever is finer than one tick.
        buffer.setCaptureTime(PCMBuffer::CaptureTime(
            std::chrono::duration_cast<PCMBuffer::CaptureTime::duration>(std::chrono::duration<double>(capturedAt))));
        m_slot.yield(buffer);
        VirtualClock::drainEvents();
    }

    bool recording = false;
    bool paused = false;
    bool failStart = false;
    std::function<void()> whilePausing; // what the source hands on as it pauses
    int starts = 0;
    int stops = 0;
    std::shared_ptr<bool> delivered = std::make_shared<bool>(false);
    std::shared_ptr<bool> destroyed = std::make_shared<bool>(false);

private:
    Clock& m_clock;
    CaptureOutputStream m_slot;
};

class DualCaptureTest : public ::testing::Test {
protected:
    // What still waits on this clock once the capture is gone (the flush
    // loop's last wake-up, the early check of the system side) runs to its
    // end, so no test leaves a coroutine waiting for ever.
    void TearDown() override
    {
        // The sources are owned by the capture and go with it, so m_mic and m_system must not be
        // used from here on.
        m_capture.reset();
        m_clock.advance(DualAudioCapture::earlyCheckTimeout);
        VirtualClock::drainEvents();
    }
    void make(bool mixToMono)
    {
        auto mic = std::make_unique<FakeSource>(m_clock);
        auto system = std::make_unique<FakeSource>(m_clock);
        // The raw pointers are taken before ownership moves into the capture. They hold until the
        // next make() or TearDown(). On a repeated call they already point at the new sources when
        // the assignment below destroys the previous capture.
        m_mic = mic.get();
        m_system = system.get();
        m_capture = std::make_unique<DualAudioCapture>(
            std::move(mic), std::move(system), AudioCaptureConfig::defaultConfig(), mixToMono, m_clock);
    }
    void startCapture(bool mixToMono = true)
    {
        make(mixToMono);
        test::awaitTask(m_capture->start());
        // Belongs to this start only: after a restart, m_output is still the stream of the earlier
        // recording.
        m_output = m_capture->audioBuffers();
    }
    std::vector<PCMBuffer> drainOutput()
    {
        VirtualClock::drainEvents();
        std::vector<PCMBuffer> out;
        // tryNext() takes what is ready without waiting, so an empty result means that nothing
        // came out, not that the stream has ended.
        while (auto buffer = m_output.tryNext())
            out.push_back(*buffer);
        return out;
    }

    // Declared before the capture, hence destroyed after it: the capture and both sources hold
    // references to this clock.
    VirtualClock m_clock;
    FakeSource* m_mic = nullptr;
    FakeSource* m_system = nullptr;
    std::unique_ptr<DualAudioCapture> m_capture;
    AudioBufferStream m_output;
};

} // namespace

// A chunk is as long as both sides can fill: 2000 and 1500 frames give 1500. With 1600 against
// 1000 the chunk is still 1280, its last 280 system samples being zeros. A microphone with only
// 1000 frames yields nothing, however much system audio waits. With no system audio at all, 20000
// microphone frames give one chunk of 16000, a second.
TEST_F(DualCaptureTest, ChunkLengthFollowsTheMicrophone)
{
    struct Case {
        const char* name;
        std::uint32_t mic;
        std::uint32_t sys;
        std::uint32_t chunk; // 0: nothing emitted
        std::uint32_t systemSamples; // real system samples in the chunk; the rest is zeros
    };
    const Case cases[] = {
        { "both above the minimum", 2000, 1500, 1500, 1500 },
        { "microphone below the minimum", 1000, 5000, 0, 0 },
        { "system slightly behind", 1600, 1000, 1280, 1000 },
        { "no system audio: up to a second", 20000, 0, 16000, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the mono mix the microphone stays in channel 0 and the system side in channel 1,
        // so each can be checked alone.
        startCapture(false);
        m_mic->push(c.mic, 0.25F);
        if (c.sys)
            m_system->push(c.sys, 0.5F);
        // Called directly rather than by advancing the clock, so that a single flush accounts for
        // the result.
        m_capture->flush();
        const auto out = drainOutput();
        if (c.chunk == 0) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1U);
            ASSERT_EQ(out[0].frameLength(), c.chunk);
            ASSERT_EQ(out[0].format().channelCount, 2U);
            const auto mic = test::channelSamples(out[0], 0);
            const auto sys = test::channelSamples(out[0], 1);
            EXPECT_TRUE(std::all_of(mic.begin(), mic.end(), [](float x) { return x == 0.25F; }));
            for (std::uint32_t i = 0; i < c.chunk; ++i)
                ASSERT_EQ(sys[i], i < c.systemSamples ? 0.5F : 0.0F) << i;
        }
        test::awaitTask(m_capture->stop());
    }
}

// Blocks the server timed are lined up by when they were captured: the
// system side's first sample lands on the microphone's timeline where its
// time falls, however late its blocks arrive, and every sample follows it in
// order, none lost or doubled; the microphone's channel is exactly what the
// microphone recorded. After a pause the sides are lined up afresh.
TEST_F(DualCaptureTest, TimedSystemAudioLiesWhereItWasCaptured)
{
    struct Case {
        const char* name;
        double systemStart; // capture time of the system's first sample, s after the microphone's
        int arrivesLate; // the system's blocks arrive this many blocks after the microphone's (before: < 0)
        bool pauseFirst; // lined up after a pause and resume instead of at the start
    };
    const Case cases[] = {
        { "started with the microphone", 0.0, 0, false },
        { "started 130 ms late, its blocks a while later still", 0.130, 3, false },
        { "started 350 ms late", 0.350, 1, false },
        { "started 50 ms early: its head is left out", -0.050, 2, false },
        { "resumed 100 ms after the microphone", 0.100, 2, true },
        { "delivering 150 ms before the microphone's first block", -0.150, -3, false },
        { "resumed, delivering before the microphone", -0.100, -4, true },
    };
    constexpr std::uint32_t block = 800; // 50 ms
    constexpr int blocks = 40;
    // Each sample has a value of its own, and none is zero: index 0 gives 0.00001. A lost, doubled
    // or shifted sample therefore shows, and padding cannot be mistaken for recorded audio.
    const auto systemValue = [](std::int64_t index) { return float(index + 1) / 100000.0F; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCapture(false);
        std::vector<float> mic;
        std::vector<float> sys;
        const auto collect = [&] {
            for (const auto& out : drainOutput()) {
                const auto m = test::channelSamples(out, 0);
                const auto y = test::channelSamples(out, 1);
                mic.insert(mic.end(), m.begin(), m.end());
                sys.insert(sys.end(), y.begin(), y.end());
            }
        };
        double t0 = 1000.0;
        if (c.pauseFirst) {
            // Gives the capture something to record before the pause. Its output is collected and
            // thrown away below, so the comparison starts with the first sample after the resume.
            m_mic->push(3200, 0.25F);
            m_system->push(3200, 0.0F);
            test::awaitTask(m_capture->pause());
            test::awaitTask(m_capture->resume());
            collect();
            mic.clear();
            sys.clear();
            t0 = 5000.0; // the sources' times go on from somewhere else
        }
        // At most one of the two is above zero. With arrivesLate at -3 the system's first block is
        // pushed in round 0 and the microphone's in round 3. Only the order of arrival shifts; the
        // capture times stay as they are.
        const int micLate = std::max(0, -c.arrivesLate);
        const int systemLate = std::max(0, c.arrivesLate);
        // The extra rounds let the side that starts later deliver all of its 40 blocks too.
        for (int k = 0; k < blocks + micLate + systemLate; ++k) {
            if (const int i = k - micLate; i >= 0 && i < blocks) {
                m_mic->pushTimed(test::makeBuffer(16000, 1, block, [](std::uint32_t, std::uint32_t) { return 0.25F; }),
                    t0 + i * 0.05);
            }
            const int j = k - systemLate;
            if (j >= 0 && j < blocks) {
                m_system->pushTimed(test::makeBuffer(16000, 1, block,
                                        [&](std::uint32_t, std::uint32_t f) { return systemValue(j * block + f); }),
                    t0 + c.systemStart + j * 0.05);
            }
            // The clock stands still in this test, so the flushes are made by hand. One in every
            // three rounds leaves blocks of both sides waiting in between, as uneven arrival
            // would.
            if (k % 3 == 2) {
                m_capture->flush();
                collect();
            }
        }
        // Stopping hands out what the last flush left behind, so the output has to be collected
        // once more before the lengths are compared.
        test::awaitTask(m_capture->stop());
        collect();

        ASSERT_EQ(mic.size(), std::size_t(blocks) * block) << "the microphone is whole";
        EXPECT_TRUE(std::all_of(mic.begin(), mic.end(), [](float x) { return x == 0.25F; }));
        ASSERT_EQ(sys.size(), mic.size());
        // The output position of the system's first sample. A start 0.130 s late gives 2080: that
        // many zeros, then index 0. A start 0.050 s early gives -800: position 0 holds index 800,
        // and the last 800 positions are zeros because the system's blocks have run out. Rounding
        // matters, as the products need not be exact in floating point.
        const auto first = std::int64_t(std::llround(c.systemStart * 16000));
        for (std::size_t i = 0; i < sys.size(); ++i) {
            const std::int64_t index = std::int64_t(i) - first;
            const bool recorded = index >= 0 && index < std::int64_t(blocks) * block;
            ASSERT_EQ(sys[i], recorded ? systemValue(index) : 0.0F) << "at " << i;
        }
    }
}

// Another run of system blocks (another output's stream took over) goes
// where its own times put it on the microphone's timeline: after silence
// for what no output played, less what it holds of time already recorded;
// blocks of one run follow on from each other whatever their times say.
TEST_F(DualCaptureTest, ASystemSideTakenOverByAnotherStreamIsPlacedByItsOwnTimes)
{
    struct Case {
        const char* name;
        double shift; // how much later than following on the second part's times say it starts, s
        bool newRun; // the second part comes from another run
        // The shift in seconds times 16000: 0.030 gives 480 and -0.120 gives -1920, which is two
        // whole blocks and 320 samples of a third. 0.0003 s would be 4.8 samples, but so small a
        // difference counts as following on. In the last row the run stays the same, so its times
        // move nothing.
        std::int64_t expectedShift; // where it lands, samples later than following on
    };
    const Case cases[] = {
        { "a gap no output played", 0.030, true, 480 },
        { "a stretch both outputs heard", -0.020, true, -320 },
        { "more of it than one block", -0.120, true, -1920 },
        { "within half a millisecond", 0.0003, true, 0 },
        { "the same run, its times retimed", 0.030, false, 0 },
    };
    constexpr std::uint32_t block = 800; // 50 ms
    constexpr int blocks = 30;
    constexpr int switchAt = 12;
    // As in the test above, distinct values that are never zero make each misplaced sample
    // visible.
    const auto systemValue = [](std::int64_t index) { return float(index + 1) / 100000.0F; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCapture(false);
        std::vector<float> sys;
        const auto collect = [&] {
            for (const auto& out : drainOutput()) {
                const auto y = test::channelSamples(out, 1);
                sys.insert(sys.end(), y.begin(), y.end());
            }
        };
        const double t0 = 1000.0;
        for (int k = 0; k < blocks; ++k) {
            m_mic->pushTimed(
                test::makeBuffer(16000, 1, block, [](std::uint32_t, std::uint32_t) { return 0.25F; }), t0 + k * 0.05);
            // From block 12 on, at output position 9600, the blocks belong to the second part.
            // Their contents go on counting without a break; only the capture times, and mostly
            // the run, differ.
            const bool second = k >= switchAt;
            auto buffer = test::makeBuffer(
                16000, 1, block, [&](std::uint32_t, std::uint32_t f) { return systemValue(k * block + f); });
            buffer.setCaptureRun(second && c.newRun ? 2 : 1);
            m_system->pushTimed(buffer, t0 + k * 0.05 + (second ? c.shift : 0.0));
            if (k % 3 == 2) {
                m_capture->flush();
                collect();
            }
        }
        test::awaitTask(m_capture->stop());
        collect();

        ASSERT_EQ(sys.size(), std::size_t(blocks) * block);
        const std::int64_t joint = std::int64_t(switchAt) * block;
        for (std::size_t i = 0; i < sys.size(); ++i) {
            const auto at = std::int64_t(i);
            // Silence unless one of the two parts covers the position. For a shift of 480,
            // positions 9600 to 10079 stay silent and 10080 holds index 9600. For -320, position
            // 9600 holds index 9920, so the overlapping 320 samples are left out, and the last 320
            // positions are silent because the input is used up.
            float expected = 0.0F;
            if (at < joint)
                expected = systemValue(at);
            else if (at >= joint + std::max<std::int64_t>(0, c.expectedShift)
                && at - c.expectedShift < std::int64_t(sys.size()))
                expected = systemValue(at - c.expectedShift);
            ASSERT_EQ(sys[i], expected) << "at " << i;
        }
    }
}

// A silent system block is no reason to scale the microphone, so 0.4 comes out unchanged. Once the
// system side is audible the two are averaged: (0.4 + 0.2) / 2 = 0.3.
TEST_F(DualCaptureTest, MonoMixHalvesOnlyOnceSystemAudioIsAudible)
{
    startCapture(true);
    m_mic->push(1600, 0.4F);
    m_system->push(1600, 0.0F); // silent: not stalled, not audible
    m_capture->flush();
    auto out = drainOutput();
    ASSERT_EQ(out.size(), 1U);
    // Compared exactly, since a microphone passed through unscaled must not change in a single
    // bit. The averaged value further down is allowed rounding.
    EXPECT_EQ(test::channelSamples(out[0])[0], 0.4F);
    EXPECT_FALSE(m_capture->systemAudioReceivedAny());
    EXPECT_FALSE(m_capture->systemAudioStalled());

    m_mic->push(1600, 0.4F);
    m_system->push(1600, 0.2F);
    m_capture->flush();
    out = drainOutput();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_FLOAT_EQ(test::channelSamples(out[0])[0], 0.3F);
    EXPECT_TRUE(m_capture->systemAudioReceivedAny());
}

TEST_F(DualCaptureTest, MissingSystemAudioIsMarkedStalledAndTheMicrophoneFlowsUnscaled)
{
    test::LogCapture logs;
    startCapture(true);
    QSignalSpy stalled(m_capture.get(), &DualAudioCapture::systemAudioStalledChanged);
    // Twenty steps of 160 ms make 3.2 s, just past the 3 s after which the missing system audio is
    // reported.
    for (int i = 0; i < 20; ++i) {
        m_mic->push(2560, 0.3F); // 0.16 s of microphone per tick
        m_clock.advance(160ms);
    }
    EXPECT_TRUE(m_capture->systemAudioStalled());
    // The signal comes once, at the change, not again on each later step.
    EXPECT_EQ(stalled.count(), 1);
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"[Dual] System audio tap produced no buffers within 3s"));
    EXPECT_TRUE(logs.contains(u"NO SYSTEM AUDIO"));
    const auto out = drainOutput();
    ASSERT_FALSE(out.empty());
    std::size_t frames = 0;
    for (const auto& buffer : out) {
        frames += buffer.frameLength();
        const auto samples = test::channelSamples(buffer);
        ASSERT_TRUE(std::all_of(samples.begin(), samples.end(), [](float x) { return x == 0.3F; }));
    }
    // The frames emitted equal the frames pushed: waiting for a system side that never delivers
    // costs no microphone audio.
    EXPECT_EQ(frames, 20U * 2560U);

    // An audible system buffer clears the stall.
    m_system->push(1600, 0.5F);
    EXPECT_FALSE(m_capture->systemAudioStalled());
    ASSERT_EQ(stalled.count(), 2);
    // The second signal carries the new state, no longer stalled.
    EXPECT_FALSE(stalled.at(1).at(0).toBool());
}

TEST_F(DualCaptureTest, ALostSystemSideIsAStallAndALostMicrophoneEndsTheRecording)
{
    startCapture(false);
    QSignalSpy stalled(m_capture.get(), &DualAudioCapture::systemAudioStalledChanged);
    QSignalSpy lost(m_capture.get(), &AudioCaptureSource::inputLost);
    QSignalSpy changed(m_capture.get(), &AudioCaptureSource::stateChanged);
    m_system->push(1600, 0.5F);
    m_system->loseInput();
    VirtualClock::drainEvents();
    EXPECT_TRUE(m_capture->systemAudioStalled());
    EXPECT_EQ(stalled.count(), 1);
    // Losing the system side is not passed on as a loss of input; the recording goes on with the
    // microphone alone.
    EXPECT_TRUE(m_capture->isRecording());
    EXPECT_EQ(lost.count(), 0);

    // The microphone keeps the pace alone; when it goes, what it recorded
    // still comes out, then the stream ends with the loss.
    m_mic->push(1600, 0.25F);
    m_mic->loseInput();
    VirtualClock::drainEvents();
    EXPECT_EQ(lost.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(m_capture->isRecording());
    // No flush is called and the clock is not advanced, so this chunk can only come from the
    // handling of the loss itself.
    const auto out = drainOutput();
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].frameLength(), 1600U);
    EXPECT_EQ(test::channelSamples(out[0], 0)[0], 0.25F);
    EXPECT_TRUE(m_output.isFinished());
    ASSERT_TRUE(m_output.failure());
    EXPECT_THROW(std::rethrow_exception(m_output.failure()), AudioDeviceError);
    // The system source is stopped along with the recording, although its own stream had already
    // ended.
    EXPECT_EQ(m_system->stops, 1);
}

TEST_F(DualCaptureTest, SystemSideThatGoesQuietIsReportedStalledByTheFlushLoop)
{
    test::LogCapture logs;
    startCapture(true);
    // With this block delivered the early check finds audio, so the stall below has to come from
    // the flush loop noticing the silence that follows.
    m_system->push(1600, 0.5F);
    // Sixty steps of 160 ms make 9.6 s, well beyond the 6 s named in the log line.
    for (int i = 0; i < 60; ++i) {
        m_mic->push(2560, 0.1F);
        m_clock.advance(160ms);
    }
    EXPECT_TRUE(m_capture->systemAudioStalled());
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"[Dual] System audio produced no buffers for 6s."));
    EXPECT_FALSE(drainOutput().empty());
}

TEST_F(DualCaptureTest, StopEmitsAtMostOneChunkThenEndsTheStream)
{
    startCapture(true);
    // The sides are uneven on purpose: what remains must come out as a single chunk, not as one
    // chunk per side or a tail of its own.
    m_mic->push(1500, 0.2F);
    m_system->push(500, 0.2F);
    test::awaitTask(m_capture->stop());
    const auto out = drainOutput();
    EXPECT_EQ(out.size(), 1U);
    EXPECT_TRUE(m_output.isFinished());
    EXPECT_EQ(m_mic->stops, 1);
    EXPECT_EQ(m_system->stops, 1);
    EXPECT_FALSE(m_capture->hasSystemAudio());
    EXPECT_FALSE(m_capture->isRecording());
}

TEST_F(DualCaptureTest, PauseDropsWhatArrivesAndStartWhileRecordingRestarts)
{
    startCapture(true);
    test::awaitTask(m_capture->pause());
    EXPECT_TRUE(m_capture->isPaused());
    EXPECT_TRUE(m_mic->paused);
    m_mic->push(4000, 0.2F);
    // Time enough for the flush loop to emit something had the 4000 frames been taken in.
    m_clock.advance(320ms);
    EXPECT_TRUE(drainOutput().empty());
    test::awaitTask(m_capture->resume());
    EXPECT_FALSE(m_capture->isPaused());

    const test::LogCapture logs;
    // A start during a recording stops both sources and starts them again, hence one stop and two
    // starts on the microphone. The stream taken at the first start must end, or its reader would
    // wait for audio that now goes to another stream.
    test::awaitTask(m_capture->start());
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"[Dual] Already recording — stopping first"));
    EXPECT_EQ(m_mic->stops, 1);
    EXPECT_EQ(m_mic->starts, 2);
    EXPECT_TRUE(m_output.isFinished());
    test::awaitTask(m_capture->stop());
}

TEST_F(DualCaptureTest, WhatTheSourcesHandOnAsTheyPauseGoesIntoTheRecordingOnce)
{
    startCapture(false);
    m_mic->push(1600, 0.25F);
    m_system->push(1600, 0.5F);
    // Called from within the source's pause(), so these 800 frames arrive after the capture began
    // pausing but still belong to the recording.
    m_mic->whilePausing = [this] { m_mic->push(800, 0.25F); };
    m_system->whilePausing = [this] { m_system->push(800, 0.5F); };
    test::awaitTask(m_capture->pause());
    m_mic->push(4000, 0.75F); // after the pause: dropped
    m_system->push(4000, 0.75F);
    m_clock.advance(320ms);
    test::awaitTask(m_capture->resume());
    test::awaitTask(m_capture->stop());
    std::vector<float> mic;
    std::vector<float> sys;
    for (const PCMBuffer& buffer : drainOutput()) {
        const auto first = test::channelSamples(buffer, 0);
        const auto second = test::channelSamples(buffer, 1);
        mic.insert(mic.end(), first.begin(), first.end());
        sys.insert(sys.end(), second.begin(), second.end());
    }
    // 1600 frames from before the pause and 800 handed over during it, each once. The 4000 frames
    // at 0.75 pushed while paused appear nowhere.
    EXPECT_EQ(mic, std::vector<float>(2400, 0.25F));
    EXPECT_EQ(sys, std::vector<float>(2400, 0.5F));
}

TEST_F(DualCaptureTest, SystemSideThatCannotStartStopsTheMicrophone)
{
    // Only built here, not started, because failStart has to be set before start() runs.
    make(true);
    m_system->failStart = true;
    const test::LogCapture logs;
    try {
        test::awaitTask(m_capture->start());
        // Reached only if start() does not throw; without it such a run would skip the checks on
        // the error unnoticed.
        ADD_FAILURE() << "started";
    } catch (const DualAudioCaptureError& error) {
        EXPECT_EQ(error.kind(), DualAudioCaptureError::Kind::systemAudioUnavailable);
        EXPECT_EQ(error.code(), 0);
        // The text of the source's own exception is kept as the reason, apart from the sentence
        // shown to the user.
        EXPECT_EQ(error.reason(), QStringLiteral("no tap"));
        // One sentence, whatever the interface language.
        const SupportedLanguage before = LanguageManager::shared().current();
        for (const auto language : { SupportedLanguage::russian, SupportedLanguage::english }) {
            LanguageManager::shared().setLanguage(language);
            EXPECT_EQ(error.localizedDescription(),
                QStringLiteral("System audio capture could not start. Complete System Audio setup in onboarding or "
                               "enable VellDesk in system settings."));
        }
        // The language manager is shared by the whole process, so the earlier language is put back
        // for the tests that follow.
        LanguageManager::shared().setLanguage(before);
    }
    // No half-started recording may remain: when the system side fails, the microphone must not be
    // left recording.
    EXPECT_FALSE(m_mic->recording);
    EXPECT_FALSE(m_capture->isRecording());
    EXPECT_TRUE(logs.containsAt(QtCriticalMsg, u"[Dual] System audio unavailable: "));
}

TEST(DualCaptureReleaseTest, ReleasedWithoutStopClosesBothStreams)
{
    // Declared before the capture so that it outlives it; waits begun by the capture are still
    // pending on this clock after the reset.
    VirtualClock clock;
    auto backend = std::make_shared<test::FakeAudioDeviceBackend>();
    auto capture = std::make_unique<DualAudioCapture>(backend, AudioCaptureConfig::defaultConfig(), true, clock);
    test::awaitTask(capture->start());
    // One stream for the microphone and one for the system side.
    ASSERT_EQ(backend->state->open.size(), 2U);
    capture.reset();
    EXPECT_TRUE(backend->state->open.empty()); // the microphone is off
    // Moves past the 3 s early check, so that a wait left over from the capture would wake up
    // here, after the capture is gone.
    clock.advance(5s); // nothing left behind runs on a gone capture
    VirtualClock::drainEvents();
}
