#include "Platform/RecordStreamTiming.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using namespace vell;

namespace {

constexpr double kRate = 16000;

// A server's answer about a stream whose frame 0 of the count was captured
// at `origin`, asked `counted` frames into the count, while the stream's
// queue held back `heldBack` seconds and the source `sourceLatency`, and
// answered `lag` seconds after the moment it describes (a busy machine).
RecordTimingAnswer answerFor(
    double origin, double moment, std::uint64_t counted, double heldBack, double sourceLatency, double lag)
{
    // Where the server's frame index stood when the count started.
    constexpr double countStart = 123456;
    RecordTimingAnswer answer;
    answer.answeredAt = moment + lag;
    answer.readFrames = countStart + double(counted);
    answer.writtenFrames = countStart + (moment - origin - heldBack - sourceLatency) * kRate;
    answer.sourceLatency = sourceLatency;
    answer.heldBack = heldBack;
    return answer;
}

// The answers of a remapped microphone as a busy run gave them: its queue
// held back 20 ms, then 1.25 ms once a low-latency stream joined the
// speakers, and 18.75 ms just after a rewind; each answer is late by what
// the machine kept the server or the client from doing. Each answer taken
// with its own figure bounds the origin from after, and the earliest of
// them meets it: none is early, whichever figure the queue had.
TEST(RecordStreamTiming, EachAnswerWithItsOwnHeldBackFigureBoundsTheOriginFromAfter)
{
    constexpr double origin = 1000.0;
    struct Step {
        double heldBack;
        double sourceLatency;
        double lag;
    };
    const std::vector<Step> steps = { { 0.020, 0, 0.0004 }, { 0.020, 0.0013, 0.0170 }, { 0.00125, 0, 0.0031 },
        { 0.01875, 0, 0.0002 }, { 0.00125, 0.0006, 0.0 }, { 0.020, 0, 0.0085 } };
    double earliest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::uint64_t counted = 320 * (i + 1);
        const double moment = origin + double(counted) / kRate + 0.021;
        const auto& step = steps[i];
        const double bound = recordCountOrigin(
            answerFor(origin, moment, counted, step.heldBack, step.sourceLatency, step.lag), counted, kRate);
        SCOPED_TRACE(testing::Message() << "answer " << i);
        EXPECT_NEAR(bound - origin, step.lag, 1e-9);
        earliest = std::min(earliest, bound);
    }
    EXPECT_NEAR(earliest, origin, 1e-9);
}

// The bounds of a stream's answers, one a block of 20 ms, each late by
// what the machine kept the server from doing, and where the origin must
// stand after them. A server held up answers late by however long each
// answer waited: five such answers in a row (as a loaded machine gave them,
// 5 ms and more late, 13 ms apart) keep the origin where the answers before
// them put it, which the two sides of a recording are placed by. A count
// that fell behind the clock (a cycle PipeWire dropped, the stall after an
// output's burst) makes every later answer late by one amount, and the
// origin follows it after five of them, jitter and all; an answer older
// than the window no longer holds the origin early.
TEST(RecordStreamTiming, TheOriginFollowsACountThatFellBehindAndNotAServerHeldUp)
{
    constexpr double rate = 48000;
    constexpr double origin = 500.0;
    constexpr std::uint64_t block = 960;
    struct Case {
        const char* name;
        std::vector<double> lateness; // seconds, of each answer in turn
        double expected; // the origin's lateness after the last
    };
    std::vector<double> pastWindow(120, 0.0004);
    pastWindow.front() = -0.003;
    const std::vector<Case> cases = {
        { "a server held up", { 0.0001, 0.0002, 0.0141, 0.0168, 0.0050, 0.0170, 0.0114, 0.0002 }, 0.0001 },
        { "held up, answers still arriving late", { 0.0001, 0.0050, 0.0182, 0.0053, 0.0172, 0.0116, 0.0098 }, 0.0001 },
        { "a dropped cycle", { 0.0001, 0.0002, 0.0214, 0.0215, 0.0217, 0.0213, 0.0219, 0.0216 }, 0.0213 },
        { "an output's burst, then the clock", { -0.300, -0.200, 0.0002, 0.0008, 0.0001, 0.0006, 0.0003 }, 0.0001 },
        { "an early answer past the window", pastWindow, 0.0004 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordCountOrigin origins;
        for (std::size_t i = 0; i < c.lateness.size(); ++i)
            origins.take(block * (i + 1), origin + c.lateness[i], rate);
        ASSERT_TRUE(origins.origin());
        EXPECT_NEAR(*origins.origin() - origin, c.expected, 1e-9);
    }
}

} // namespace
