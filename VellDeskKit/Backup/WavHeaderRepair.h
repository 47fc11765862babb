#pragma once

#include <QString>
#include <cstdint>

namespace vell {

// Mends the header of a WAV file whose recording ended without being
// finalized (the process was killed or crashed): the writer's placeholder
// sizes are replaced by those of the samples on disk.
class WavHeaderRepair final {
public:
    struct Result {
        std::int64_t dataBytes = 0; // sample bytes the header now describes
        std::int64_t sampleRate = 0;
        std::int64_t channels = 0;
        double durationSeconds = 0; // dataBytes ÷ (channels × 2) ÷ sampleRate
    };

    WavHeaderRepair() = delete;

    // Sets the size fields from the file's length in whole frames (a partly
    // written last frame stays on disk, outside the data chunk), capped at
    // what 32 bits can describe, and flushes. A file shorter than its
    // header holds no audio: 0 bytes, header untouched. Throws
    // AudioFileError when the file cannot be read or written, or its header
    // is not the 16-bit PCM header that AudioFileWriter writes.
    static Result repair(const QString& path);
};

} // namespace vell
