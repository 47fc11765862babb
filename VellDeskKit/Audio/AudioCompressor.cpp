/*
 * Turns a WAV file into an AAC file in an MPEG-4 container. compress() reads the source in chunks;
 * AacFileEncoder cuts them into encoder frames and passes the packets to M4aTrackWriter, which
 * writes the samples at once, spools their sizes to disk and adds the index in finish(). Without
 * that last call the file has no index and can't be played. The work goes to a partial file that
 * is renamed when complete and removed on failure. compressInBackground() does the same on a pool
 * thread and brings the result or the exception back to the awaiting coroutine.
 */
#include "Audio/AudioCompressor.h"

#include "Audio/AudioFileError.h"
#include "Audio/AudioLog.h"
#include "Audio/CompressionError.h"
#include "Audio/FFmpegHandles.h"
#include "Audio/PCMBuffer.h"
#include "Audio/WavFileReader.h"
#include "Foundation/Async/AsyncStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vell {

namespace {

// Frames read from the source per turn: 16 AAC frames of 1024, or 1.024 s at 16 kHz.
constexpr std::uint32_t kTransferFrames = 16384;

using ffmpeg::CodecContextDeleter;
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;

// av_strerror() fills in a generic text for a code it does not know, so its result needs no check.
QString ffmpegReason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Big-endian box fields, gathered in memory.
class BoxBytes final {
public:
    // Keeps the low eight bits, which lets the wider helpers pass values unmasked: u16(0x1234)
    // appends 0x12 and then 0x34.
    void u8(std::uint32_t value) { m_bytes.push_back(std::uint8_t(value)); }
    void u16(std::uint32_t value)
    {
        u8(value >> 8);
        u8(value);
    }
    void u24(std::uint32_t value)
    {
        u8(value >> 16);
        u16(value & 0xffff);
    }
    void u32(std::uint32_t value)
    {
        u16(value >> 16);
        u16(value & 0xffff);
    }
    void u64(std::uint64_t value)
    {
        u32(std::uint32_t(value >> 32));
        u32(std::uint32_t(value));
    }
    void zeros(std::size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    void bytes(const std::uint8_t* data, std::size_t count) { m_bytes.insert(m_bytes.end(), data, data + count); }
    // The parameter takes exactly four characters and the closing zero, so a name of another
    // length does not compile. The zero is not written.
    void type(const char (&name)[5]) { bytes(reinterpret_cast<const std::uint8_t*>(name), 4); }

    // Opens a box whose size is patched by close() (or by the caller, for a
    // box that ends after what is gathered here); returns its offset.
    std::size_t open(const char (&name)[5])
    {
        // An offset and not a pointer, because the vector moves its storage as it grows.
        const std::size_t at = m_bytes.size();
        u32(0);
        type(name);
        return at;
    }
    std::size_t openFull(const char (&name)[5], std::uint8_t version, std::uint32_t flags)
    {
        const std::size_t at = open(name);
        u8(version);
        u24(flags);
        return at;
    }
    // A box's size counts its own header and everything appended since open(), so close() must
    // come before anything that belongs after the box.
    void close(std::size_t at) { patch32(at, std::uint32_t(m_bytes.size() - at)); }
    void patch32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_bytes[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    }

    // The unity matrix of the movie and track headers.
    void unityMatrix()
    {
        // The first two columns are 16.16 fixed point, where 0x10000 is 1.0; the last one is 2.30,
        // where 0x40000000 is 1.0.
        for (std::uint32_t value : { 0x10000U, 0U, 0U, 0U, 0x10000U, 0U, 0U, 0U, 0x40000000U })
            u32(value);
    }

    // A descriptor of the elementary stream box: tag and a four-byte length.
    void descriptor(std::uint8_t tag, std::uint32_t length)
    {
        // Seven bits of the length go into each byte, and the high bit says that another follows.
        // Length 200 is written as 0x80 0x80 0x81 0x48, since 200 = 1 * 128 + 72. Lengths must
        // stay below 2^28.
        u8(tag);
        u8(0x80 | ((length >> 21) & 0x7f));
        u8(0x80 | ((length >> 14) & 0x7f));
        u8(0x80 | ((length >> 7) & 0x7f));
        u8(length & 0x7f);
    }

    const std::vector<std::uint8_t>& data() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    void clear() { m_bytes.clear(); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A file written through a buffer, with the path for its errors.
class OutputFile final {
public:
    // Takes over the descriptor: close() or the destructor closes it.
    OutputFile(int fd, QString path)
        : m_fd(fd)
        , m_path(std::move(path))
    {
        m_buffer.reserve(kCapacity);
    }
    ~OutputFile()
    {
        // Still open here when close() was not reached, as after an error. Bytes left in the
        // buffer are dropped.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(const std::uint8_t* data, std::size_t count)
    {
        // Flushing first keeps the bytes in order. With 60,000 bytes buffered, another 10,000
        // would pass 65,536, so the buffer goes out and the new bytes start it afresh. A block of
        // 64 KiB or more thus finds the buffer empty and can go straight to the file.
        if (m_buffer.size() + count > kCapacity)
            flush();
        if (count >= kCapacity)
            writeOut(data, count);
        else
            m_buffer.insert(m_buffer.end(), data, data + count);
        m_position += count;
    }
    void write(const BoxBytes& bytes) { write(bytes.data().data(), bytes.size()); }

    // Bytes written so far, buffered ones included.
    std::uint64_t position() const { return m_position; }

    void flush()
    {
        writeOut(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    // Overwrites bytes already written (after a flush).
    void patch(std::uint64_t offset, const BoxBytes& bytes)
    {
        // The bytes to replace may still be in the buffer. pwrite() leaves the file offset alone,
        // so later writes go on at the end.
        flush();
        if (::pwrite(m_fd, bytes.data().data(), bytes.size(), off_t(offset)) != ssize_t(bytes.size()))
            fail(errno);
    }

    void close()
    {
        flush();
        // Given up before the call, so that the destructor does not close the descriptor a second
        // time when close() reports an error.
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) != 0)
            fail(errno);
    }

    [[noreturn]] void fail(int error) const
    {
        // A short pwrite() may leave errno at 0; EIO then stands in, so that the error is still
        // one.
        throw AudioFileError::fromErrno(AudioFileError::Operation::write, m_path, error ? error : EIO);
    }

private:
    static constexpr std::size_t kCapacity = 64 * 1024;

    void writeOut(const std::uint8_t* data, std::size_t count)
    {
        // write() may take less than asked, so the rest is offered again. An interrupted call is
        // repeated, and a write of nothing is reported as a full disk instead of looping for ever.
        while (count > 0) {
            const ssize_t written = ::write(m_fd, data, count);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                fail(written < 0 ? errno : ENOSPC);
            data += written;
            count -= std::size_t(written);
        }
    }

    int m_fd;
    QString m_path;
    std::vector<std::uint8_t> m_buffer;
    // Counts bytes accepted by write(), whether flushed or not. patch() leaves it alone, as it
    // adds no length.
    std::uint64_t m_position = 0;
};

// The size of every sample, in the order written, kept in an unnamed file
// beside the target rather than in memory, so that a long recording costs no
// more memory than a short one. The file goes away when closed, or with the
// process.
class SampleSizeSpool final {
public:
    explicit SampleSizeSpool(const QString& folder, QString path)
        : m_path(std::move(path))
    {
        // O_TMPFILE takes the folder, not a file name, and creates a file that has no name in it.
        m_fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            // A file system without unnamed files: a named one, unlinked at once.
            QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".sizes-XXXXXX")));
            // mkostemp() puts the real name in place of the X's in `name`, which unlink() then
            // needs.
            m_fd = ::mkostemp(name.data(), O_CLOEXEC);
            if (m_fd >= 0)
                ::unlink(name.constData());
        }
        if (m_fd < 0)
            throw AudioFileError::fromErrno(AudioFileError::Operation::write, m_path, errno);
        m_block.reserve(kBlock);
    }
    ~SampleSizeSpool() { ::close(m_fd); }
    SampleSizeSpool(const SampleSizeSpool&) = delete;
    SampleSizeSpool& operator=(const SampleSizeSpool&) = delete;

    void append(std::uint32_t size)
    {
        // Stored big-endian, as the index wants them, so that finish() can copy whole blocks into
        // the "stsz" table. A size of 300 becomes 00 00 01 2C.
        for (int shift = 24; shift >= 0; shift -= 8)
            m_block.push_back(std::uint8_t(size >> shift));
        ++m_count;
        // 64 KiB hold 16,384 sizes, and as 4 divides the block, the limit is met exactly and no
        // size is split between two blocks.
        if (m_block.size() >= kBlock)
            flush();
    }
    std::uint64_t count() const { return m_count; }

    // Calls `visit(bigEndianSizes, count)` over every size, in order, a block
    // at a time.
    template <class Visit> void forEachBlock(Visit&& visit)
    {
        // Brings the sizes still in memory into the file, or the visitor would miss the last ones.
        flush();
        std::vector<std::uint8_t> block(kBlock);
        off_t offset = 0;
        for (;;) {
            // Reads at its own offset from the start and does not move the file's, so the sizes
            // can be walked more than once; finish() does so twice.
            const ssize_t got = ::pread(m_fd, block.data(), block.size(), offset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw AudioFileError::fromErrno(AudioFileError::Operation::write, m_path, errno);
            if (got == 0)
                break;
            visit(block.data(), std::size_t(got) / 4);
            offset += got;
        }
    }

private:
    static constexpr std::size_t kBlock = 64 * 1024; // a multiple of 4

    void flush()
    {
        // Counts what is already written, since write() may take a part of the block; the block is
        // cleared once all of it is on disk.
        std::size_t done = 0;
        while (done < m_block.size()) {
            const ssize_t written = ::write(m_fd, m_block.data() + done, m_block.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw AudioFileError::fromErrno(AudioFileError::Operation::write, m_path, written < 0 ? errno : ENOSPC);
            done += std::size_t(written);
        }
        m_block.clear();
    }

    QString m_path;
    int m_fd = -1;
    std::vector<std::uint8_t> m_block;
    std::uint64_t m_count = 0;
};

std::uint32_t bigEndian32(const std::uint8_t* bytes)
{
    // The casts come before the shifts: a byte is promoted to a signed int, and 0x80 or more
    // shifted by 24 would not fit in it.
    return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 | bytes[3];
}

// Writes one AAC track as an MPEG-4 audio file (.m4a): the samples in one
// "mdat" as they come, then the index ("moov") after them, as FFmpeg's own
// muxer lays the file out. FFmpeg's muxer keeps an entry for every sample in
// memory until the end, which grows with the length; this writer keeps only
// running totals and spools the sample sizes to disk.
class M4aTrackWriter final {
public:
    // Takes over `fd`. m_file is declared before m_sizes and so built first: if the spool cannot
    // be created, m_file's destructor closes the descriptor. The chunk length is a whole number of
    // 1024-sample frames, 15 at 16 kHz and 43 at 44.1 kHz, and at least 1, as finish() divides by
    // it.
    M4aTrackWriter(int fd, const QString& path, int sampleRate, int channels)
        : m_file(fd, path)
        , m_sizes(QFileInfo(path).absolutePath(), path)
        , m_sampleRate(std::uint32_t(sampleRate))
        , m_channels(std::uint32_t(channels))
        // Chunks of about a second, as the usual muxers make them.
        , m_samplesPerChunk(std::max<std::uint32_t>(1, std::uint32_t(sampleRate) / 1024))
    {
        BoxBytes head;
        const std::size_t ftyp = head.open("ftyp");
        head.type("M4A ");
        head.u32(0x200);
        head.type("M4A ");
        head.type("isom");
        head.type("iso2");
        // The box is 28 bytes long: 8 of header and five fields of 4.
        head.close(ftyp);
        // Room for a 64-bit "mdat" header: a "free" box and a 32-bit header,
        // or the large form over both when the samples pass 4 GiB.
        m_mdatAt = head.size();
        // With "ftyp" ending at 28, the "free" box takes bytes 28 to 35, the "mdat" header 36 to
        // 43, and the samples start at 44.
        head.u32(8);
        head.type("free");
        // The size is unknown until the last sample is written; finish() patches it.
        head.u32(0);
        head.type("mdat");
        m_file.write(head);
    }

    void writeSample(const std::uint8_t* data, std::uint32_t size, std::uint32_t duration)
    {
        m_file.write(data, size);
        m_sizes.append(size);
        // Equal durations in a row share one entry: 1024, 1024, 1024, 500 is kept as (1024, 3),
        // (500, 1). The list stays short as long as the durations rarely change.
        if (!m_durations.empty() && m_durations.back().first == duration)
            ++m_durations.back().second;
        else
            m_durations.push_back({ duration, 1 });
        m_largestSample = std::max(m_largestSample, size);
        m_sampleBytes += size;
        // The peak bit rate over whole seconds of the media.
        const std::uint64_t second = m_mediaDuration / m_sampleRate;
        // A sample counts for the second it starts in. At 16 kHz the first 16 samples of 1024
        // start in second 0, the last of them at 15,360, and the next, at 16,384, opens second 1.
        // The bytes of the final second stay in m_secondBytes, where sampleDescription() picks
        // them up.
        if (second != m_second) {
            m_peakSecondBytes = std::max(m_peakSecondBytes, m_secondBytes);
            m_second = second;
            m_secondBytes = 0;
        }
        m_secondBytes += size;
        m_mediaDuration += duration;
    }

    // Writes the index and closes the file. `priming` is the encoder's delay,
    // left out of what plays through an edit list; `frames` the length of the
    // source.
    void finish(const std::uint8_t* config, std::size_t configSize, std::uint32_t priming, std::uint64_t frames)
    {
        // Taken before the index is written, so it marks the end of the samples.
        const std::uint64_t mdatEnd = m_file.position();
        BoxBytes mdat;
        // The size counts from the "mdat" header, 8 bytes after m_mdatAt: 1,000 bytes of samples
        // end at 1,044 and give 1,044 - 36 = 1,008.
        if (const std::uint64_t size = mdatEnd - (m_mdatAt + 8); size <= 0xffffffffU) {
            mdat.u32(std::uint32_t(size));
            mdat.type("mdat");
            m_file.patch(m_mdatAt + 8, mdat);
        } else {
            // Size 1 says that a 64-bit size follows the type. This 16-byte header covers the
            // "free" box and the short header, so the samples need not move.
            mdat.u32(1);
            mdat.type("mdat");
            mdat.u64(mdatEnd - m_mdatAt);
            m_file.patch(m_mdatAt, mdat);
        }
        // The same for both header forms.
        const std::uint64_t dataStart = m_mdatAt + 16;
        // Chunk offsets lie below the end of the samples, so this decides whether 32 bits hold
        // them all.
        const bool wideOffsets = mdatEnd > 0xffffffffU;
        const std::uint64_t samples = m_sizes.count();
        // Rounded up: 100 samples at 15 per chunk make 7 chunks.
        const std::uint64_t chunks = (samples + m_samplesPerChunk - 1) / m_samplesPerChunk;
        // The movie header uses the sample rate as its time scale, so a count of source frames is
        // already a duration in its units.
        const std::uint64_t editDuration = frames;
        // One switch for all the headers with times: when either duration passes 32 bits, each of
        // them takes its version 1 form.
        const bool wideTimes = std::max(editDuration, m_mediaDuration) > 0xffffffffU;

        BoxBytes moov;
        // This box and "trak", "mdia", "minf" and "stbl" are not closed: they end after the tables
        // that go straight to the file, and their sizes are patched once the length of those is
        // known.
        const std::size_t moovAt = moov.open("moov");
        const std::size_t mvhd = moov.openFull("mvhd", wideTimes ? 1 : 0, 0);
        times(moov, wideTimes, m_sampleRate, editDuration);
        moov.u32(0x10000); // rate 1.0
        moov.u16(0x100); // volume 1.0
        moov.zeros(10);
        moov.unityMatrix();
        moov.zeros(24);
        moov.u32(2); // the next track id
        moov.close(mvhd);

        const std::size_t trak = moov.open("trak");
        const std::size_t tkhd = moov.openFull("tkhd", wideTimes ? 1 : 0, 3); // enabled, in the movie
        if (wideTimes) {
            moov.u64(0);
            moov.u64(0);
        } else {
            moov.u32(0);
            moov.u32(0);
        }
        moov.u32(1); // track id
        moov.u32(0);
        if (wideTimes)
            moov.u64(editDuration);
        else
            moov.u32(std::uint32_t(editDuration));
        moov.zeros(8);
        moov.u16(0); // layer
        moov.u16(1); // alternate group
        moov.u16(0x100); // volume 1.0
        moov.u16(0);
        moov.unityMatrix();
        moov.u32(0); // width
        moov.u32(0); // height
        moov.close(tkhd);

        const std::size_t edts = moov.open("edts");
        const std::size_t elst = moov.openFull("elst", wideTimes ? 1 : 0, 0);
        // One edit, which plays `frames` from media time `priming` on. With a priming of 1,024 and
        // 16,000 source frames, media time 1,024 to 17,024 is heard and the encoder's delay is
        // skipped.
        moov.u32(1);
        if (wideTimes) {
            moov.u64(editDuration);
            moov.u64(priming);
        } else {
            moov.u32(std::uint32_t(editDuration));
            moov.u32(priming);
        }
        moov.u32(0x10000); // rate 1.0
        moov.close(elst);
        moov.close(edts);

        const std::size_t mdia = moov.open("mdia");
        const std::size_t mdhd = moov.openFull("mdhd", wideTimes ? 1 : 0, 0);
        // The media's own length, priming included, unlike the movie and track headers, which give
        // what is heard.
        times(moov, wideTimes, m_sampleRate, m_mediaDuration);
        // Three letters of five bits each, counted from 0x60: 21, 14 and 4 give 21 * 1024 + 14 *
        // 32 + 4 = 0x55c4.
        moov.u16(0x55c4); // "und"
        moov.u16(0);
        moov.close(mdhd);
        const std::size_t hdlr = moov.openFull("hdlr", 0, 0);
        moov.u32(0);
        moov.type("soun");
        moov.zeros(12);
        static constexpr char kHandlerName[] = "SoundHandler";
        // sizeof takes in the closing zero, which the format wants after the name.
        moov.bytes(reinterpret_cast<const std::uint8_t*>(kHandlerName), sizeof kHandlerName);
        moov.close(hdlr);

        const std::size_t minf = moov.open("minf");
        const std::size_t smhd = moov.openFull("smhd", 0, 0);
        moov.u32(0); // balance, reserved
        moov.close(smhd);
        const std::size_t dinf = moov.open("dinf");
        const std::size_t dref = moov.openFull("dref", 0, 0);
        moov.u32(1);
        moov.close(moov.openFull("url ", 0, 1)); // the data is in this file
        moov.close(dref);
        moov.close(dinf);

        const std::size_t stbl = moov.open("stbl");
        sampleDescription(moov, config, configSize);
        // How long the samples last, as runs of a count and a duration, straight from m_durations.
        const std::size_t stts = moov.openFull("stts", 0, 0);
        moov.u32(std::uint32_t(m_durations.size()));
        for (const auto& [duration, count] : m_durations) {
            moov.u32(count);
            moov.u32(duration);
        }
        moov.close(stts);
        const std::size_t stsc = moov.openFull("stsc", 0, 0);
        // What the full chunks leave over: 100 samples in 7 chunks leave 100 - 6 * 15 = 10.
        const std::uint32_t lastChunkSamples = std::uint32_t(samples - (chunks - 1) * m_samplesPerChunk);
        const bool lastChunkDiffers = chunks > 1 && lastChunkSamples != m_samplesPerChunk;
        // An entry holds from its first chunk until the next entry's, so equal chunks need one.
        // For 100 samples at 15 per chunk the entries are (1, 15, 1) and (7, 10, 1); for 90
        // samples (1, 15, 1) is enough. The third number selects the sample description.
        moov.u32(lastChunkDiffers ? 2 : 1);
        moov.u32(1);
        moov.u32(chunks > 1 ? m_samplesPerChunk : lastChunkSamples);
        moov.u32(1);
        if (lastChunkDiffers) {
            moov.u32(std::uint32_t(chunks));
            moov.u32(lastChunkSamples);
            moov.u32(1);
        }
        moov.close(stsc);

        // The two tables written from the spool, and what follows them.
        const std::uint64_t stszSize = 20 + 4 * samples;
        // These sizes are worked out ahead of the tables and must match the bytes written below.
        // For 100 samples in 7 chunks "stsz" takes 20 + 400 = 420 bytes and "stco" 16 + 28 = 44.
        const std::uint64_t stcoSize = 16 + (wideOffsets ? 8 : 4) * chunks;
        // Gathered now, though written last, because its size counts towards the open boxes.
        BoxBytes tail;
        const std::size_t sgpd = tail.openFull("sgpd", 1, 0); // AAC decodes one sample ahead
        tail.type("roll");
        tail.u32(2);
        tail.u32(1);
        tail.u16(0xffff); // -1
        tail.close(sgpd);
        const std::size_t sbgp = tail.openFull("sbgp", 0, 0);
        tail.type("roll");
        tail.u32(1);
        // One run puts all the samples into the group described above.
        tail.u32(std::uint32_t(samples));
        tail.u32(1);
        tail.close(sbgp);
        const std::uint64_t after = stszSize + stcoSize + tail.size();
        // The five boxes end at the same byte, the end of the file. Each size is what `moov` holds
        // from the box's start, plus the tables and the tail still to come.
        for (const std::size_t box : { moovAt, trak, mdia, minf, stbl })
            moov.patch32(box, std::uint32_t(moov.size() - box + after));
        m_file.write(moov);

        BoxBytes table;
        // Written by hand and not with open(), as the box runs on past what is gathered in memory.
        table.u32(std::uint32_t(stszSize));
        table.type("stsz");
        table.u32(0);
        table.u32(0); // sizes vary
        table.u32(std::uint32_t(samples));
        m_file.write(table);
        // The spool already holds the sizes in the table's byte order, so the blocks are copied as
        // they are.
        m_sizes.forEachBlock([&](const std::uint8_t* sizes, std::size_t count) { m_file.write(sizes, 4 * count); });

        table.clear();
        table.u32(std::uint32_t(stcoSize));
        table.type(wideOffsets ? "co64" : "stco");
        table.u32(0);
        table.u32(std::uint32_t(chunks));
        m_file.write(table);
        // `offset` and `index` live outside the visitor because a chunk may run from one block of
        // sizes into the next.
        std::uint64_t offset = dataStart;
        std::uint64_t index = 0;
        BoxBytes entries;
        m_sizes.forEachBlock([&](const std::uint8_t* sizes, std::size_t count) {
            entries.clear();
            for (std::size_t i = 0; i < count; ++i, ++index) {
                // The offset of a chunk is that of its first sample. With 15 per chunk, samples 0,
                // 15 and 30 add an entry, and the others just move the offset on.
                if (index % m_samplesPerChunk == 0) {
                    if (wideOffsets)
                        entries.u64(offset);
                    else
                        entries.u32(std::uint32_t(offset));
                }
                offset += bigEndian32(sizes + 4 * i);
            }
            m_file.write(entries);
        });
        // The order of the writes must be that of the size sums above: the gathered boxes, "stsz",
        // the chunk offsets, the tail.
        m_file.write(tail);
        // Closed here and not in the destructor, so that a late write error is thrown to the
        // caller.
        m_file.close();
    }

private:
    // Creation and modification time (none), time scale and duration.
    static void times(BoxBytes& box, bool wide, std::uint32_t scale, std::uint64_t duration)
    {
        // The wide form has 64-bit times, but its time scale stays at 32 bits. `wide` must agree
        // with the version given to openFull().
        if (wide) {
            box.u64(0);
            box.u64(0);
            box.u32(scale);
            box.u64(duration);
        } else {
            box.u32(0);
            box.u32(0);
            box.u32(scale);
            box.u32(std::uint32_t(duration));
        }
    }

    // "stsd" with one "mp4a" entry and its elementary stream descriptor.
    void sampleDescription(BoxBytes& box, const std::uint8_t* config, std::size_t configSize) const
    {
        const std::size_t stsd = box.openFull("stsd", 0, 0);
        box.u32(1);
        const std::size_t mp4a = box.open("mp4a");
        box.zeros(6);
        box.u16(1); // data reference index
        box.zeros(8);
        box.u16(m_channels);
        box.u16(16); // sample size
        box.u16(0);
        box.u16(0);
        // The rate is 16.16 fixed point: 16,000 becomes 0x3E800000. A rate above 65,535 does not
        // fit and is written as 0; the media header's time scale still carries it.
        box.u32(m_sampleRate <= 0xffff ? m_sampleRate << 16 : 0);

        const auto configLength = std::uint32_t(configSize);
        const std::size_t esds = box.openFull("esds", 0, 0);
        // The lengths are nested, and 5 is the header of an inner descriptor: a tag and four
        // length bytes. A 5-byte configuration gives 13 + 10 = 23 for the inner descriptor below,
        // and 3 + 5 + 23 + 5 + 1 = 37 here. A field added below must be counted here as well.
        box.descriptor(0x03, 3 + 5 + 13 + (configLength ? 5 + configLength : 0) + 5 + 1);
        box.u16(1); // stream id: the track's
        box.u8(0);
        box.descriptor(0x04, 13 + (configLength ? 5 + configLength : 0));
        box.u8(0x40); // MPEG-4 audio
        box.u8(0x15); // an audio stream
        box.u24(m_largestSample);
        // Bits per second: 120,000 bytes over 320,000 units at 16 kHz, which is 20 s, give 48,000.
        // The divisor is at least 1, so an empty track does not divide by zero.
        const auto average
            = std::uint32_t(m_sampleBytes * 8 * m_sampleRate / std::max<std::uint64_t>(1, m_mediaDuration));
        // Includes the last second, which no later sample has moved into the peak.
        const auto peak = std::uint32_t(std::max(m_peakSecondBytes, m_secondBytes) * 8);
        // For media shorter than a second the average can exceed the peak: 3,000 bytes in half a
        // second average 48,000 bit/s but count as 24,000 in their second. The larger value keeps
        // the maximum from falling below the average.
        box.u32(std::max(average, peak));
        box.u32(average);
        if (configLength) {
            box.descriptor(0x05, configLength);
            box.bytes(config, configSize);
        }
        box.descriptor(0x06, 1);
        box.u8(0x02);
        box.close(esds);
        box.close(mp4a);
        box.close(stsd);
    }

    OutputFile m_file;
    SampleSizeSpool m_sizes;
    std::uint32_t m_sampleRate;
    std::uint32_t m_channels;
    std::uint32_t m_samplesPerChunk;
    std::uint64_t m_mdatAt = 0;
    // Runs of equal sample durations: (duration, count).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_durations;
    std::uint32_t m_largestSample = 0;
    std::uint64_t m_sampleBytes = 0;
    std::uint64_t m_mediaDuration = 0;
    std::uint64_t m_second = 0;
    std::uint64_t m_secondBytes = 0;
    std::uint64_t m_peakSecondBytes = 0;
};

// Writes one AAC file: the encoder, the container and the frame being filled.
class AacFileEncoder final {
public:
    // The encoder is opened before the file, so settings it refuses leave no file behind.
    AacFileEncoder(const QString& path, int sampleRate, int channels, int bitRate)
        : m_path(path)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            fail(QStringLiteral("no AAC encoder"));
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        // Planar float, one plane per channel, which is also how write() finds the samples in a
        // PCMBuffer.
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = sampleRate;
        av_channel_layout_default(&m_codec->ch_layout, channels);
        m_codec->bit_rate = bitRate;
        // Timestamps count samples, so m_pts can simply add up frame lengths.
        m_codec->time_base = AVRational { 1, sampleRate };
        // The decoder configuration goes into the file's index, not into
        // every packet.
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(m_codec.get(), codec, nullptr));

        // The file exists owner-only before anything is written; a name
        // taken meanwhile, or a link, fails.
        const QByteArray fileName = QFile::encodeName(path);
        const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw AudioFileError::fromErrno(AudioFileError::Operation::write, path, errno);
        // The writer owns the descriptor from here on and closes it if a later step throws.
        m_output.emplace(fd, path, sampleRate, channels);

        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = sampleRate;
        // The format, length and channel layout must be set before av_frame_get_buffer(), which
        // sizes the planes from them.
        m_frame->nb_samples = m_codec->frame_size;
        check(av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout));
        if (av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
    }

    // Chunks need not match the encoder's frames. With frames of 1,024, a chunk of 1,500 sends one
    // frame and leaves 476 samples in m_filled; the next chunk first adds the missing 548. The
    // chunk must have at least the encoder's channels.
    void write(const PCMBuffer& chunk)
    {
        const int channels = m_codec->ch_layout.nb_channels;
        const int frameSize = m_codec->frame_size;
        std::uint32_t offset = 0;
        while (offset < chunk.frameLength()) {
            // The encoder may still hold a reference to the samples of the frame sent before. This
            // gives the frame a buffer of its own, so that filling it does not change those.
            if (m_filled == 0)
                check(av_frame_make_writable(m_frame.get()));
            const int take = std::min<int>(frameSize - m_filled, int(chunk.frameLength() - offset));
            for (int c = 0; c < channels; ++c) {
                auto* plane = reinterpret_cast<float*>(m_frame->data[c]);
                std::copy_n(chunk.floatChannelData(std::uint32_t(c)) + offset, take, plane + m_filled);
            }
            m_filled += take;
            offset += std::uint32_t(take);
            if (m_filled == frameSize)
                sendFrame();
        }
    }

    // Encodes the last partial frame, drains the encoder, writes the index
    // and closes the file.
    void finish()
    {
        // Only the last frame may be shorter than the encoder's frame size, so no write() may
        // follow.
        if (m_filled > 0)
            sendFrame();
        // A null frame tells the encoder that the input is over; it then gives out the packets it
        // held back.
        check(avcodec_send_frame(m_codec.get(), nullptr));
        drain();
        // By now m_pts is the number of samples fed in, priming left out: the source length that
        // the writer's edit list needs.
        m_output->finish(m_codec->extradata, std::size_t(std::max(0, m_codec->extradata_size)),
            std::uint32_t(std::max(0, m_codec->initial_padding)), std::uint64_t(m_pts));
    }

private:
    [[noreturn]] void fail(const QString& reason) const
    {
        throw AudioFileError(AudioFileError::Operation::write, m_path, reason);
    }

    void check(int result) const
    {
        if (result < 0)
            fail(ffmpegReason(result));
    }

    void sendFrame()
    {
        // The frame's own length, equal to the frame size except at the end of the source.
        m_frame->nb_samples = m_filled;
        // The position of the frame's first sample, so m_pts moves on after this.
        m_frame->pts = m_pts;
        m_pts += m_filled;
        check(avcodec_send_frame(m_codec.get(), m_frame.get()));
        m_filled = 0;
        // Emptied after each frame, so that the encoder has room to accept the next one.
        drain();
    }

    void drain()
    {
        for (;;) {
            const int result = avcodec_receive_packet(m_codec.get(), m_packet.get());
            // EAGAIN means that the encoder wants another frame first, EOF that it has given its
            // last packet after the null frame. Both end this round without an error.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result);
            // The encoder gives each packet its length, the last one's cut
            // to where the source ends.
            const auto duration
                = m_packet->duration > 0 ? std::uint32_t(m_packet->duration) : std::uint32_t(m_codec->frame_size);
            // The writer takes its copy of the bytes before the packet is released below.
            m_output->writeSample(m_packet->data, std::uint32_t(m_packet->size), duration);
            av_packet_unref(m_packet.get());
        }
    }

    QString m_path;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_codec;
    std::optional<M4aTrackWriter> m_output;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    int m_filled = 0;
    std::int64_t m_pts = 0;
};

// Removes the temporary file unless the work completed.
class PartialFileGuard final {
public:
    // Set up before the file is created; removing a file that does not exist does no harm.
    explicit PartialFileGuard(QString path)
        : m_path(std::move(path))
    {
    }
    ~PartialFileGuard()
    {
        if (!m_done)
            QFile::remove(m_path);
    }
    PartialFileGuard(const PartialFileGuard&) = delete;
    PartialFileGuard& operator=(const PartialFileGuard&) = delete;
    void commit() { m_done = true; }

private:
    QString m_path;
    bool m_done = false;
};

// Asks the system to put the file on disk before it gets its final name, so that a crash is less
// likely to leave the target name on incomplete data. A failure here is ignored.
void syncToStorage(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

AudioCompressor::CompressedAudio AudioCompressor::compress(
    const QString& wavPath, const QString& targetPath, int bitRate)
{
    // Lowers FFmpeg's log output once. The level holds for the whole process, and the static's
    // initialisation runs a single time even when several threads compress at once.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    WavFileReader source(wavPath);
    // Refused before the target folder is touched.
    if (source.lengthInFrames() < 1)
        throw CompressionError(CompressionError::Kind::emptySource);
    const int sampleRate = int(source.sampleRate());
    const int channels = int(source.channelCount());

    const QFileInfo target(targetPath);
    // "talk.m4a" is written as "talk.partial.m4a". It lies in the target's own folder because
    // rename() cannot cross file systems.
    const QString partialPath
        = target.dir().filePath(target.completeBaseName() + QStringLiteral(".partial.") + target.suffix());
    // A run that was cut short may have left one, and the encoder refuses to open a file that
    // exists.
    QFile::remove(partialPath);
    PartialFileGuard guard(partialPath);
    {
        // The inner scope destroys the encoder, and closes its file after an error, before the
        // guard removes the partial file.
        AacFileEncoder encoder(partialPath, sampleRate, channels, bitRate);
        auto transfer = PCMBuffer::allocate(source.processingFormat(), kTransferFrames);
        if (!transfer)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        while (source.framePosition() < source.lengthInFrames()) {
            // A read that gives nothing ends the loop even if the header promised more frames;
            // otherwise it would never finish.
            if (source.read(*transfer) == 0)
                break;
            encoder.write(*transfer);
        }
        encoder.finish();
    }
    syncToStorage(partialPath);
    // Replaces an existing target in one step: a reader sees the old file or the complete new one.
    // If it fails, the guard still removes the partial file.
    if (::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(targetPath).constData()) != 0)
        throw AudioFileError::fromErrno(AudioFileError::Operation::write, targetPath, errno);
    guard.commit();

    // Read once the file is closed and in place.
    const QFileInfo written(targetPath);
    const std::int64_t byteCount = written.exists() ? written.size() : 0;
    // Seconds of the source: 40,000 frames at 16 kHz are 2.5.
    const double duration = double(source.lengthInFrames()) / source.sampleRate();
    qCInfo(loggers::audio(), "Compressed WAV→AAC frames=%lld bytes=%lld",
        static_cast<long long>(source.lengthInFrames()), static_cast<long long>(byteCount));
    return { targetPath, byteCount, duration };
}

QCoro::Task<AudioCompressor::CompressedAudio> AudioCompressor::compressInBackground(
    QString wavPath, QString targetPath, int bitRate)
{
    // The worker hands its one outcome back through a stream, which wakes
    // this coroutine on the main loop.
    using Outcome = std::pair<std::optional<CompressedAudio>, std::exception_ptr>;
    auto [stream, continuation] = makeStream<Outcome>();
    // The worker has its own copies of the paths, because it may still run when the coroutine's
    // frame is gone.
    QThreadPool::globalInstance()->start([continuation = std::move(continuation), wavPath, targetPath, bitRate] {
        try {
            continuation.yield({ compress(wavPath, targetPath, bitRate), nullptr });
        } catch (...) {
            // An exception must not leave the worker function, so it travels through the stream
            // like a result.
            continuation.yield({ std::nullopt, std::current_exception() });
        }
        continuation.finish();
    });
    auto outcome = co_await stream.next();
    // The stream ended without an outcome.
    if (!outcome)
        throw AudioFileError(AudioFileError::Operation::write, targetPath, QStringLiteral("the encoder stopped"));
    if (outcome->second)
        std::rethrow_exception(outcome->second);
    // Without an exception the first half is set, so it can be read unchecked.
    co_return std::move(*outcome->first);
}

} // namespace vell
