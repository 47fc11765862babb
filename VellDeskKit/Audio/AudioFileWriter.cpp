/*
 * Writes a WAV file in three stages. The constructor puts down a header for no data and leaves the
 * file position behind it, append() extends the samples from there, and finalize() patches the
 * sizes by absolute offset and closes. The mutex guards the descriptor, the byte count and the
 * failure flag that these stages share; a descriptor of -1 means closed.
 */
#include "Audio/AudioFileWriter.h"

#include "Audio/AudioFileError.h"
#include "Foundation/Reporting/CrashReporting.h"

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vell {

namespace {

void putLE32(QByteArray& bytes, std::uint32_t value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void putLE16(QByteArray& bytes, std::uint16_t value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

// Writes at a fixed offset without moving the file position. Short writes continue where they
// stopped, and a signal's interruption is retried; a return of 0 counts as failure, which keeps
// the loop from spinning.
bool pwriteAll(int fd, const char* data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
        offset += n;
    }
    return true;
}

// Two bytes per sample: 64000 bytes of mono at 16000 Hz give 64000 / 2 / 16000 = 2 seconds.
double secondsOf(std::int64_t bytes, std::int64_t channels, std::int64_t sampleRate)
{
    if (channels * 2 <= 0 || sampleRate <= 0)
        return 0;
    return double(bytes) / double(channels * 2) / double(sampleRate);
}

} // namespace

QByteArray AudioFileWriter::makeWAVHeader(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t dataSize)
{
    QByteArray header;
    header.reserve(kHeaderSize);
    header.append("RIFF", 4);
    // The RIFF size leaves out its own 8-byte chunk header: 44 - 8 = 36, plus the samples.
    putLE32(header, dataSize + 36);
    header.append("WAVE", 4);
    header.append("fmt ", 4);
    putLE32(header, 16);
    putLE16(header, 1);
    putLE16(header, channels);
    putLE32(header, sampleRate);
    putLE32(header, sampleRate * channels * 2u);
    putLE16(header, std::uint16_t(channels * 2));
    putLE16(header, 16);
    header.append("data", 4);
    putLE32(header, dataSize);
    return header;
}

AudioFileWriter::AudioFileWriter(QString filePath, std::int64_t sampleRate, std::int64_t channels)
    : m_filePath(std::move(filePath))
    , m_sampleRate(sampleRate)
    , m_channels(channels)
{
    // These limits keep the header fields from wrapping: 32767 channels make a 65534-byte frame,
    // which still fits 16 bits, and the byte rate must fit 32.
    if (sampleRate <= 0 || channels <= 0 || channels > 32767 || sampleRate * channels * 2 > 4294967295LL)
        throw AudioFileError(AudioFileError::Operation::create, m_filePath,
            QStringLiteral("unsupported format (%1 Hz, %2 channels)").arg(sampleRate).arg(channels));
    const QByteArray path = QFile::encodeName(m_filePath);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw AudioFileError::fromErrno(AudioFileError::Operation::create, m_filePath, errno);
    const QByteArray header = makeWAVHeader(std::uint32_t(sampleRate), std::uint16_t(channels), 0);
    if (!pwriteAll(fd, header.constData(), std::size_t(header.size()), 0)) {
        // Saved before close can change errno. A write that returns 0 sets no errno, so ENOSPC
        // stands in when it is 0.
        const int error = errno ? errno : ENOSPC;
        ::close(fd);
        throw AudioFileError::fromErrno(AudioFileError::Operation::write, m_filePath, error);
    }
    // pwrite left the position at 0; without this seek the first append would overwrite the
    // header.
    if (::lseek(fd, kHeaderSize, SEEK_SET) != kHeaderSize) {
        const int error = errno;
        ::close(fd);
        throw AudioFileError::fromErrno(AudioFileError::Operation::open, m_filePath, error);
    }
    // Stored last: the destructor does not run when a constructor throws, so the failure paths
    // above close the descriptor themselves.
    m_fd = fd;
}

AudioFileWriter::~AudioFileWriter()
{
    // A writer that goes away unfinalized keeps its samples on disk: the
    // header then still says 0, which the reader knows how to handle.
    std::lock_guard lock(m_mutex);
    if (m_fd >= 0)
        ::close(m_fd);
}

// The caller holds the mutex. On failure, written still tells how many bytes landed.
bool AudioFileWriter::writeAllLocked(const char* data, std::size_t size, std::size_t* written)
{
    *written = 0;
    while (*written < size) {
        const ssize_t n = ::write(m_fd, data + *written, size - *written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        *written += std::size_t(n);
    }
    return true;
}

bool AudioFileWriter::append(QByteArrayView bytes)
{
    std::lock_guard lock(m_mutex);
    if (m_hasWriteFailure || m_fd < 0)
        return false;
    // The cap plus 36 is exactly 4294967295, the largest 32-bit value, so neither size field can
    // overflow.
    if (std::uint64_t(m_totalBytesWritten) + std::uint64_t(bytes.size()) > kMaxDataSize) {
        m_hasWriteFailure = true;
        return false;
    }
    std::size_t written = 0;
    const bool complete = writeAllLocked(bytes.data(), std::size_t(bytes.size()), &written);
    // Counted before the result is checked: if 1000 of 4096 bytes land, the total grows by 1000
    // and finalize() describes those bytes as well.
    m_totalBytesWritten += std::int64_t(written);
    if (!complete)
        m_hasWriteFailure = true;
    return complete;
}

void AudioFileWriter::finalize()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return;
    const auto dataSize = std::uint32_t(m_totalBytesWritten);
    char raw[4];
    qToLittleEndian<std::uint32_t>(dataSize + 36, raw);
    // The RIFF size sits at byte 4 and the data size at byte 40.
    bool patched = pwriteAll(m_fd, raw, 4, 4);
    qToLittleEndian<std::uint32_t>(dataSize, raw);
    // The call stands left of the && so that the second field is patched even when the first
    // failed.
    patched = pwriteAll(m_fd, raw, 4, 40) && patched;
    if (!patched)
        m_hasWriteFailure = true;
    ::fsync(m_fd);
    ::close(m_fd);
    // From here on append() returns false, a second finalize() does nothing and the destructor has
    // nothing to close.
    m_fd = -1;
    // Calling durationSeconds() here would lock the mutex, which is not recursive, a second time.
    const double duration = secondsOf(m_totalBytesWritten, m_channels, m_sampleRate);
    CrashReporting::addBreadcrumb(QStringLiteral("audio"), QStringLiteral("audio file finalized"), CrashLevel::info,
        QVariantMap {
            { QStringLiteral("duration"), duration },
            { QStringLiteral("bytes"), qlonglong(m_totalBytesWritten) },
            { QStringLiteral("hadWriteFailure"), m_hasWriteFailure },
        });
}

std::int64_t AudioFileWriter::totalBytesWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_totalBytesWritten;
}

bool AudioFileWriter::hasWriteFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_hasWriteFailure;
}

double AudioFileWriter::durationSeconds() const
{
    std::lock_guard lock(m_mutex);
    return secondsOf(m_totalBytesWritten, m_channels, m_sampleRate);
}

} // namespace vell
