#pragma once

#include "Audio/PCMBuffer.h"

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace vell {

// One float sample as a 16-bit value: 1 and above, and not-a-number, give
// 32767; -1 and below give -32767; otherwise s × 32767 truncated toward zero.
inline std::int16_t pcm16Sample(float s)
{
    if (!(s < 1.0f))
        return 32767; // also NaN
    return static_cast<std::int16_t>((s < -1.0f ? -1.0f : s) * 32767.0f);
}

// A float buffer as 16-bit signed little-endian PCM, channels interleaved
// frame by frame (channel 0 first). None when the buffer has no float data or
// no frames.
std::optional<QByteArray> pcm16Data(const PCMBuffer& buffer);

} // namespace vell
