#pragma once

#include <cstdint>

namespace vell {

// What a capture delivers and what it asks of the audio input.
struct AudioCaptureConfig {
    double sampleRate = 16000; // Hz, of the delivered buffers
    std::uint32_t channelCount = 1; // of the delivered buffers
    std::uint32_t bufferSize = 2560; // frames requested per input callback (a hint)
    // The server's packets, in seconds; none: `bufferSize` frames. Short
    // packets time the audio closely (their arrival is what lines up the two
    // sides of a dual capture), at the cost of more wake-ups.
    double packetSeconds = 0;

    // 16 kHz, one channel, 2560-frame requests: what recordings use.
    static constexpr AudioCaptureConfig defaultConfig() { return {}; }

    friend bool operator==(const AudioCaptureConfig&, const AudioCaptureConfig&) = default;
};

} // namespace vell
