/*
 * Places a record stream on the steady clock from the sound server's timing answers. Each answer
 * yields one estimate of when frame 0 was captured, and the class keeps the earliest recent one,
 * restarting from newer answers when the count has fallen behind.
 */
#include "Platform/RecordStreamTiming.h"

#include <algorithm>
#include <iterator>

namespace vell {

double recordCountOrigin(const RecordTimingAnswer& answer, std::uint64_t countedFrames, double sampleRate)
{
    // The server's frame index of frame 0 of the count: what has been read of
    // the stream is where the count stands now, whatever the server skipped
    // before.
    const double countStart = answer.readFrames - double(countedFrames);
    // With 4800 frames written, 4320 read, 480 counted, 10 ms of latency and 48 kHz, the count
    // starts at 3840 and capture stands at 5280, so frame 0 is 30 ms before the answer.
    const double capturing = answer.writtenFrames + answer.sourceLatency * sampleRate;
    return answer.answeredAt - (capturing - countStart) / sampleRate - answer.heldBack;
}

void RecordCountOrigin::take(std::uint64_t countedFrames, double bound, double sampleRate, double window)
{
    const auto windowFrames = std::uint64_t(window * sampleRate);
    while (!m_bounds.empty() && m_bounds.front().counted + windowFrames < countedFrames)
        m_bounds.pop_front();
    m_bounds.push_back({ countedFrames, bound });
    m_laterInARow = m_origin && bound > *m_origin + behindSeconds ? m_laterInARow + 1 : 0;
    if (m_laterInARow >= behindAnswers) {
        const auto row = std::prev(m_bounds.end(), std::ptrdiff_t(behindAnswers));
        const auto [low, high] = std::minmax_element(
            row, m_bounds.end(), [](const Bound& a, const Bound& b) { return a.origin < b.origin; });
        // With the origin at 10.000, a row from 10.010 to 10.013 spreads 3 ms, within half its 10
        // ms lateness, and replaces the older bounds.
        if (high->origin - low->origin <= (low->origin - *m_origin) / 2) {
            m_bounds.erase(m_bounds.begin(), row);
            m_laterInARow = 0;
        }
    }
    m_origin = std::min_element(m_bounds.begin(), m_bounds.end(), [](const Bound& a, const Bound& b) {
        return a.origin < b.origin;
    })->origin;
}

void RecordCountOrigin::reset()
{
    m_bounds.clear();
    m_laterInARow = 0;
    m_origin.reset();
}

} // namespace vell
