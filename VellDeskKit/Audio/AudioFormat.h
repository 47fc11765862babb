#pragma once

#include <cstdint>
#include <optional>

namespace vell {

enum class SampleFormat : std::uint8_t {
    float32, // 32-bit IEEE float, nominal range -1 to 1
    int16, // signed 16-bit integer, native byte order
};

// The format of a PCM buffer: sample type, rate, channel count and layout.
//
// Planar ("non-interleaved") buffers hold one plane per channel; interleaved
// buffers hold one plane with the channels of a frame side by side. Every
// buffer of the capture path is 32-bit float planar.
struct AudioFormat {
    SampleFormat sampleFormat = SampleFormat::float32;
    double sampleRate = 0;
    std::uint32_t channelCount = 0;
    bool interleaved = false;

    // The most channels a format may have (the WAV header's limit as well).
    static constexpr std::uint32_t maxChannels = 64;

    // 32-bit float, planar; none when the rate is not a positive finite
    // number or the channel count is outside 1...maxChannels.
    static std::optional<AudioFormat> planarFloat(double sampleRate, std::uint32_t channelCount);
    static std::optional<AudioFormat> make(
        SampleFormat sampleFormat, double sampleRate, std::uint32_t channelCount, bool interleaved);

    bool isValid() const;
    std::uint32_t bytesPerSample() const { return sampleFormat == SampleFormat::float32 ? 4 : 2; }
    // Planes a buffer of this format holds: one per channel, or one.
    std::uint32_t planeCount() const { return interleaved ? 1 : channelCount; }
    // Samples one frame occupies in each plane.
    std::uint32_t samplesPerFrameInPlane() const { return interleaved ? channelCount : 1; }

    // Exact comparison of every field; a rate that is not a number never
    // compares equal, not even to itself.
    friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

} // namespace vell
