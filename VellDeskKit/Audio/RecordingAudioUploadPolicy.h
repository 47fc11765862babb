#pragma once

#include <cstdint>
#include <optional>

namespace vell {

// Whether finalized audio is worth keeping and uploading.
class RecordingAudioUploadPolicy final {
public:
    static constexpr double minimumDurationSeconds = 0.1;

    RecordingAudioUploadPolicy() = delete;

    // True when there are bytes and the duration is known and at least the
    // minimum.
    static bool shouldUpload(std::optional<double> durationSeconds, std::int64_t byteCount)
    {
        return byteCount > 0 && durationSeconds && *durationSeconds >= minimumDurationSeconds;
    }
};

} // namespace vell
