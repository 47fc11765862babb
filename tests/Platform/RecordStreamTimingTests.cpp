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

} // namespace
