#include "Platform/RecordStreamTiming.h"

namespace vell {

double recordCountOrigin(const RecordTimingAnswer& answer, std::uint64_t countedFrames, double sampleRate)
{
    // The server's frame index of frame 0 of the count: what has been read of
    // the stream is where the count stands now, whatever the server skipped
    // before.
    const double countStart = answer.readFrames - double(countedFrames);
    const double capturing = answer.writtenFrames + answer.sourceLatency * sampleRate;
    return answer.answeredAt - (capturing - countStart) / sampleRate - answer.heldBack;
}

} // namespace vell
