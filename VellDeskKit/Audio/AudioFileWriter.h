#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <mutex>

namespace vell {

// Writes one recording's uncompressed WAV file while it runs: the 44-byte
// header first (sized for no data), then the 16-bit PCM bytes appended as
// they come, and at finalize() the two size fields patched in. A file whose
// recording ended without finalize() still holds every sample written; its
// header then says 36 and 0 in the size fields (WavFileReader reads such
// files by their length on disk).
//
// The file is created 0600. append() and finalize() may be called from
// different threads.
class AudioFileWriter final {
public:
    // The largest sample byte count the 32-bit size fields can describe.
    static constexpr std::uint32_t kMaxDataSize = 4294967259u;
    static constexpr int kHeaderSize = 44;

    // Creates (or replaces) the file with a header for a data size of 0 and
    // opens it for appending. Throws AudioFileError when the file cannot be
    // created or opened, or the rate or channel count cannot be described.
    AudioFileWriter(QString filePath, std::int64_t sampleRate, std::int64_t channels);
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    // True when every byte was written. After a failed write (a full disk,
    // say) every later append returns false at once; the bytes that did land
    // are counted and kept. An append that would take the file past
    // kMaxDataSize fails the same way, without writing.
    bool append(QByteArrayView bytes);

    // Patches the sizes, flushes to storage and closes. Idempotent.
    void finalize();

    const QString& filePath() const { return m_filePath; }
    std::int64_t sampleRate() const { return m_sampleRate; }
    std::int64_t channels() const { return m_channels; }
    std::int64_t totalBytesWritten() const;
    bool hasWriteFailure() const;
    // Sample bytes ÷ (channels × 2) ÷ rate; 0 when either is not positive.
    double durationSeconds() const;

    // The 44 header bytes for a rate, a channel count and a data size. The
    // caller keeps rate × channels × 2 and dataSize + 36 within 32 bits.
    static QByteArray makeWAVHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t dataSize);

private:
    bool writeAllLocked(const char* data, std::size_t size, std::size_t* written);

    QString m_filePath;
    std::int64_t m_sampleRate;
    std::int64_t m_channels;
    std::int64_t m_totalBytesWritten = 0;
    bool m_hasWriteFailure = false;
    int m_fd = -1;
    mutable std::mutex m_mutex;
};

} // namespace vell
