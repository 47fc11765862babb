#pragma once

#include <cstdint>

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

} // namespace vell
