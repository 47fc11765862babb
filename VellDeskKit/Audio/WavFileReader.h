#pragma once

#include "Audio/AudioFormat.h"
#include "Audio/PCMBuffer.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>

namespace vell {

// Reads the 16-bit PCM WAV files that AudioFileWriter makes, as float planar
// buffers.
//
// The length is the data chunk's size, or, when the header still carries the
// placeholder of an unfinished recording (0) or a size beyond the end of the
// file, every whole frame that is on disk.
class WavFileReader final {
public:
    // Throws AudioFileError when the file cannot be opened or is not a
    // 16-bit PCM WAV file.
    explicit WavFileReader(const QString& filePath);

    // 32-bit float, planar, at the file's rate and channel count.
    const AudioFormat& processingFormat() const { return m_format; }
    double sampleRate() const { return m_format.sampleRate; }
    std::uint32_t channelCount() const { return m_format.channelCount; }
    std::int64_t lengthInFrames() const { return m_lengthFrames; }
    std::int64_t framePosition() const { return m_position; }

    // Reads up to the buffer's capacity from the current position into
    // `buffer` (of the processing format) and sets its frame length; 0 at
    // the end. Throws AudioFileError when reading fails.
    std::uint32_t read(const PCMBuffer& buffer);

private:
    QFile m_file;
    AudioFormat m_format;
    qint64 m_dataOffset = 0;
    std::int64_t m_lengthFrames = 0;
    std::int64_t m_position = 0;
    QByteArray m_scratch;
};

} // namespace vell
