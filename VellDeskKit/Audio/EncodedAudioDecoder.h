#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

// Interleaved 32-bit float samples of a whole file, at the file's own rate.
struct DecodedAudio {
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::vector<float> samples;

    std::uint64_t frames() const { return channels ? samples.size() / channels : 0; }
    double duration() const { return sampleRate ? static_cast<double>(frames()) / sampleRate : 0; }
};

// Decodes a whole audio file held in memory (any container and codec FFmpeg
// reads: WAV, MP3, AAC in .m4a, Ogg, ...) to float samples: mono stays mono,
// everything else becomes stereo. Runs on any thread.
class EncodedAudioDecoder final {
public:
    EncodedAudioDecoder() = delete;

    // Files decoding to more than this are refused: a summary is minutes long.
    static constexpr double maximumSeconds = 4 * 60 * 60;

    // None when the bytes hold no audio FFmpeg can read, or decode to nothing.
    static std::optional<DecodedAudio> decode(const QByteArray& bytes);
};

} // namespace vell
