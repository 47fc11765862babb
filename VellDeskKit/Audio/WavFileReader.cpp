/*
 * Opens a RIFF/WAVE file, walks its chunks to the samples and hands them out as floats. The
 * constructor does the header work, so an object that exists has its format, data offset and frame
 * count. read() then works from m_position, seeking afresh for each block, and moves it on once a
 * block has been read and converted in full. Header and block failures are thrown as
 * AudioFileError.
 */
#include "Audio/WavFileReader.h"

#include "Audio/AudioFileError.h"

#include <QtEndian>
#include <algorithm>

namespace vell {

namespace {

AudioFileError notWav(const QString& path, const QString& reason)
{
    return AudioFileError(AudioFileError::Operation::read, path, reason);
}

} // namespace

WavFileReader::WavFileReader(const QString& filePath)
    : m_file(filePath)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw AudioFileError(AudioFileError::Operation::open, filePath, m_file.errorString());
    // The 12 bytes are the RIFF tag, a 4-byte size that is not looked at, and the WAVE tag.
    const QByteArray riff = m_file.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE")
        throw notWav(filePath, QStringLiteral("not a WAV file"));
    const qint64 fileSize = m_file.size();
    bool haveFormat = false;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    // Walk the chunks up to "data"; "fmt " must come first.
    for (;;) {
        const QByteArray chunk = m_file.read(8);
        if (chunk.size() < 8)
            throw notWav(filePath, QStringLiteral("no audio data"));
        const std::uint32_t size = qFromLittleEndian<std::uint32_t>(chunk.constData() + 4);
        const QByteArray id = chunk.left(4);
        if (id == "fmt ") {
            // The fields used lie in the first 16 bytes; a longer chunk is read up to 64 and the
            // seek below passes over the rest.
            const QByteArray fmt = m_file.read(std::min<std::uint32_t>(size, 64));
            if (fmt.size() < 16)
                throw notWav(filePath, QStringLiteral("damaged format chunk"));
            const auto audioFormat = qFromLittleEndian<std::uint16_t>(fmt.constData());
            channels = qFromLittleEndian<std::uint16_t>(fmt.constData() + 2);
            rate = qFromLittleEndian<std::uint32_t>(fmt.constData() + 4);
            const auto bits = qFromLittleEndian<std::uint16_t>(fmt.constData() + 14);
            if (audioFormat != 1 || bits != 16)
                throw notWav(filePath, QStringLiteral("not 16-bit PCM"));
            haveFormat = true;
            // Counts from the start of the chunk's content past its whole size, plus the pad byte
            // that follows an odd size: 17 moves on by 18.
            m_file.seek(m_file.pos() - fmt.size() + size + (size & 1));
            continue;
        }
        if (id == "data") {
            if (!haveFormat)
                throw notWav(filePath, QStringLiteral("no format chunk"));
            m_dataOffset = m_file.pos();
            const qint64 onDisk = fileSize - m_dataOffset;
            const qint64 declared = (size == 0 || size > onDisk) ? onDisk : qint64(size);
            const auto format = AudioFormat::planarFloat(double(rate), channels);
            if (!format)
                throw notWav(
                    filePath, QStringLiteral("unsupported format (%1 Hz, %2 channels)").arg(rate).arg(channels));
            m_format = *format;
            // The division drops a partial frame at the end: 1003 bytes of stereo, at 4 bytes a
            // frame, give 250 frames.
            m_lengthFrames = declared / (qint64(channels) * 2);
            return;
        }
        if (!m_file.seek(m_file.pos() + size + (size & 1)))
            throw notWav(filePath, QStringLiteral("no audio data"));
    }
}

std::uint32_t WavFileReader::read(const PCMBuffer& buffer)
{
    const std::int64_t remaining = m_lengthFrames - m_position;
    const std::uint32_t frames = std::uint32_t(std::min<std::int64_t>(remaining, buffer.frameCapacity()));
    // Cleared first, so the buffer does not claim old frames when a check or the read below
    // throws.
    buffer.setFrameLength(0);
    if (frames == 0)
        return 0;
    if (!(buffer.format() == m_format))
        throw AudioFileError(
            AudioFileError::Operation::read, m_file.fileName(), QStringLiteral("buffer of another format"));
    const std::uint32_t channels = m_format.channelCount;
    const qint64 bytes = qint64(frames) * channels * 2;
    m_scratch.resize(bytes);
    // Positions count frames, not bytes: stereo frame 100 starts 100 * 2 * 2 = 400 bytes after the
    // data offset.
    if (!m_file.seek(m_dataOffset + m_position * channels * 2) || m_file.read(m_scratch.data(), bytes) != bytes)
        throw AudioFileError(AudioFileError::Operation::read, m_file.fileName(), m_file.errorString());
    const auto* in = reinterpret_cast<const uchar*>(m_scratch.constData());
    for (std::uint32_t c = 0; c < channels; ++c) {
        float* out = buffer.floatChannelData(c);
        // Picks one channel out of the interleaved samples: stereo frame 3, channel 1 lies at byte
        // 2 * (3 * 2 + 1) = 14. The division maps -32768 to -1.0 and 32767 to just under 1.0.
        for (std::uint32_t f = 0; f < frames; ++f)
            out[f] = float(qFromLittleEndian<std::int16_t>(in + 2 * (std::size_t(f) * channels + c))) / 32768.0f;
    }
    buffer.setFrameLength(frames);
    m_position += frames;
    return frames;
}

} // namespace vell
