/*
 * Makes a WAV header agree again with the samples that follow it. The file is opened once,
 * measured, and its header checked field by field; only then is a new header built from the file's
 * length, written over the old one and flushed. A file with another kind of header is therefore
 * refused before a byte of it changes, and the samples themselves are never moved or cut.
 */
#include "Backup/WavHeaderRepair.h"

#include "Audio/AudioFileError.h"
#include "Audio/AudioFileWriter.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {

namespace {

// Builds the value from the last byte down: 44 AC 00 00 gives 0x0000AC44, 44100. `size` is at most
// 4; more would shift the high bytes out.
std::uint32_t readLE(const unsigned char* bytes, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// Closes the descriptor when the repair is over, whichever way it ends.
class FileDescriptor final {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

WavHeaderRepair::Result WavHeaderRepair::repair(const QString& path)
{
    using Operation = AudioFileError::Operation;
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail when the path ends in a symbolic link, so the write below
    // cannot land in a file elsewhere.
    const FileDescriptor file(::open(native.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        throw AudioFileError::fromErrno(Operation::open, path, errno);
    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        throw AudioFileError::fromErrno(Operation::read, path, errno);
    constexpr int headerSize = AudioFileWriter::kHeaderSize;
    if (info.st_size < headerSize)
        return {};

    unsigned char header[headerSize] = {};
    const ssize_t got = ::pread(file.get(), header, headerSize, 0);
    if (got < 0)
        throw AudioFileError::fromErrno(Operation::read, path, errno);
    const auto tagAt = [&](int offset, const char* tag) { return std::equal(tag, tag + 4, header + offset); };
    // The fields may be read before `got` is checked because the array starts zeroed; a short read
    // is refused by the condition below, as are zero channels, which would make the later modulo
    // divide by zero.
    const std::uint32_t channels = readLE(header + 22, 2);
    const std::uint32_t rate = readLE(header + 24, 4);
    const std::uint32_t frameBytes = channels * 2;
    // The two size fields are left out of the check, being the ones that may be wrong. The rest
    // must agree: 44100 Hz stereo has 4-byte frames and a byte rate of 176400.
    const bool isWriterHeader = got == headerSize && tagAt(0, "RIFF") && tagAt(8, "WAVE") && tagAt(12, "fmt ")
        && readLE(header + 16, 4) == 16 && readLE(header + 20, 2) == 1 && channels > 0 && rate > 0
        && readLE(header + 28, 4) == rate * frameBytes && readLE(header + 32, 2) == frameBytes
        && readLE(header + 34, 2) == 16 && tagAt(36, "data");
    if (!isWriterHeader)
        throw AudioFileError(Operation::read, path, QStringLiteral("not a 16-bit PCM WAV header"));

    const std::int64_t onDisk = std::int64_t(info.st_size) - headerSize;
    // Both bounds are whole frames: with 4-byte frames, 1003 bytes on disk count as 1000.
    const std::int64_t limit = AudioFileWriter::kMaxDataSize - AudioFileWriter::kMaxDataSize % frameBytes;
    const std::int64_t dataBytes = std::min(onDisk - onDisk % frameBytes, limit);
    const QByteArray patched = AudioFileWriter::makeWAVHeader(rate, std::uint16_t(channels), std::uint32_t(dataBytes));
    // A short write returns a count without setting errno, so a stale value must not be reported;
    // EIO stands in.
    errno = 0;
    if (::pwrite(file.get(), patched.constData(), size_t(patched.size()), 0) != patched.size())
        throw AudioFileError::fromErrno(Operation::write, path, errno == 0 ? EIO : errno);
    if (::fsync(file.get()) != 0)
        throw AudioFileError::fromErrno(Operation::write, path, errno);

    Result result;
    result.dataBytes = dataBytes;
    result.sampleRate = rate;
    result.channels = channels;
    result.durationSeconds = double(dataBytes) / double(frameBytes) / double(rate);
    return result;
}

} // namespace vell
