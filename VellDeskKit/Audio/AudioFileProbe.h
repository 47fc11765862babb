#pragma once

#include <QString>

namespace vell {

// Asks FFmpeg whether a file holds audio it can read: it opens as a known
// container and has at least one audio stream. Reads the file's head only;
// safe on any thread.
class AudioFileProbe final {
public:
    AudioFileProbe() = delete;

    static bool hasReadableAudio(const QString& path);
    // Reads the whole file: its best audio stream decodes to its end without
    // an error, in at least one frame, and no packet of it is cut short.
    // Takes a few seconds per hour of compressed audio.
    static bool decodesCompletely(const QString& path);
};

} // namespace vell
