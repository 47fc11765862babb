#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace vell {

// One answer of the sound server about where a record stream stands, in the
// stream's frames, and the moment it describes.
struct RecordTimingAnswer {
    double answeredAt = 0; // steady-clock seconds
    double writtenFrames = 0; // what the server has put into the stream's queue
    double readFrames = 0; // what the client has read of it
    double sourceLatency = 0; // seconds the source has captured and not yet put in
    // Seconds of audio the stream's own queue held back at that moment before
    // handing it on: captured before it was written.
    double heldBack = 0;
};

// When frame 0 of a count of the stream's frames was captured, by one
// answer, `countedFrames` frames into the count: the frame the server was
// capturing as it answered (what it has written plus the source's latency),
// less what the count has reached, and earlier again by what the stream's
// queue held back then. An answer that comes late only makes this later, so
// the earliest of several is the sharpest. The held-back figure must belong
// to the answer's own moment: it changes as the output's blocks change
// length and as a rewind takes back audio not yet handed on, and a figure of
// another moment misplaces the stream by the difference.
double recordCountOrigin(const RecordTimingAnswer& answer, std::uint64_t countedFrames, double sampleRate);

// When frame 0 of a stream's count was captured, kept from the bounds its
// answers give (`recordCountOrigin`): an answer that comes late only
// loosens its bound, so the earliest of the recent ones is kept. The count
// does not always follow the clock for good (an output that rendered ahead
// when the stream started hands over a burst and then nothing until the
// clock catches up; a busy PipeWire graph drops a cycle of a stream), so an
// answer older than the window of the count no longer counts, nor one
// that a row of later answers left behind, and only the row holds. Such a
// row must agree with itself: a count that fell behind makes every answer
// late by one amount, where a server held up (a loaded machine) answers
// late by however long each answer waited, and taking that row would move
// the origin late for as long as the stall lasts, and whatever is placed
// by it then with it.
class RecordCountOrigin {
public:
    // Takes the bound of an answer asked `countedFrames` into the count;
    // answers older than `window` seconds of the count no longer count.
    void take(std::uint64_t countedFrames, double bound, double sampleRate, double window = windowSeconds);
    void reset();

    std::optional<double> origin() const { return m_origin; }

    // How far back in the count an answer still bounds the origin, unless
    // the stream says otherwise.
    static constexpr double windowSeconds = 2.0;
    // So many answers in a row this much later than the earliest, lying
    // within half of that lateness of one another, say the count fell
    // behind the clock.
    static constexpr double behindSeconds = 0.002;
    static constexpr std::size_t behindAnswers = 5;

private:
    struct Bound {
        std::uint64_t counted = 0; // the count at the answer
        double origin = 0;
    };
    std::deque<Bound> m_bounds; // the recent answers' bounds, oldest first
    std::size_t m_laterInARow = 0; // the latest answers later than the earliest by behindSeconds
    std::optional<double> m_origin;
};

} // namespace vell
