#pragma once

#include <QCoroTask>
#include <QString>
#include <cstdint>

namespace vell {

// Re-encodes a recording's WAV file to AAC (.m4a) at the same rate and
// channel count, for upload.
class AudioCompressor final {
public:
    struct CompressedAudio {
        QString filePath; // the target given
        std::int64_t byteCount = 0; // of the finished file; 0 when it cannot be read
        double durationSeconds = 0; // source frames ÷ source rate
    };

    AudioCompressor() = delete;

    // Encodes `wavPath` into `targetPath` at `bitRate` bits per second. The
    // copy is written under a temporary name beside the target and renamed
    // over it only when complete, so the target is either the previous file
    // or a finished copy, never a partial one. Memory stays constant whatever
    // the length.
    //
    // Throws CompressionError (emptySource before anything is written) and
    // AudioFileError (opening, reading, encoding, writing). Blocks: run it on
    // a worker, as compressInBackground does.
    static CompressedAudio compress(const QString& wavPath, const QString& targetPath, int bitRate);

    // compress() on the thread pool, awaited; errors are rethrown here.
    static QCoro::Task<CompressedAudio> compressInBackground(QString wavPath, QString targetPath, int bitRate);
};

} // namespace vell
