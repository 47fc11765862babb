#pragma once

#include "Audio/PCMBuffer.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace vell::test {

// A planar float buffer filled from `sample(channel, frame)`.
template <class Fn> PCMBuffer makeBuffer(double rate, std::uint32_t channels, std::uint32_t frames, Fn sample)
{
    auto buffer = *PCMBuffer::allocate(*AudioFormat::planarFloat(rate, channels), frames);
    buffer.setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c) {
        for (std::uint32_t f = 0; f < frames; ++f)
            buffer.floatChannelData(c)[f] = float(sample(c, f));
    }
    return buffer;
}

// A sine of `hz` at amplitude 0.5, continuing from frame `offset`.
inline PCMBuffer sineBuffer(
    double rate, std::uint32_t channels, std::uint32_t frames, double hz, std::uint64_t offset = 0)
{
    return makeBuffer(rate, channels, frames, [&](std::uint32_t, std::uint32_t f) {
        return 0.5 * std::sin(2 * std::numbers::pi * hz * double(offset + f) / rate);
    });
}

inline std::vector<float> channelSamples(const PCMBuffer& buffer, std::uint32_t channel = 0)
{
    const float* data = buffer.floatChannelData(channel);
    return { data, data + buffer.frameLength() };
}

// Relative power of `hz` in `samples` (Goertzel), normalised so a full-scale
// sine at that frequency gives about 0.25 × amplitude².
inline double goertzelPower(const std::vector<float>& samples, double rate, double hz)
{
    const double w = 2 * std::numbers::pi * hz / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double n = double(samples.size());
    return power / (n * n);
}

inline double rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float x : samples)
        sum += double(x) * x;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

} // namespace vell::test
