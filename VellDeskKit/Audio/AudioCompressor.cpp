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
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vell {

namespace {

constexpr std::uint32_t kTransferFrames = 16384;

using ffmpeg::CodecContextDeleter;
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;
struct OutputDeleter {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

QString ffmpegReason(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Writes one AAC file: the encoder, the container and the frame being filled.
class AacFileEncoder final {
public:
    AacFileEncoder(const QString& path, int sampleRate, int channels, int bitRate)
        : m_path(path)
    {
        const QByteArray fileName = QFile::encodeName(path);
        const AVOutputFormat* format = av_guess_format(nullptr, fileName.constData(), nullptr);
        if (!format)
            format = av_guess_format("ipod", nullptr, nullptr);
        AVFormatContext* output = nullptr;
        check(avformat_alloc_output_context2(&output, format, nullptr, fileName.constData()));
        m_output.reset(output);

        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec)
            fail(QStringLiteral("no AAC encoder"));
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = sampleRate;
        av_channel_layout_default(&m_codec->ch_layout, channels);
        m_codec->bit_rate = bitRate;
        m_codec->time_base = AVRational { 1, sampleRate };
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(m_codec.get(), codec, nullptr));

        m_stream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_stream)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        check(avcodec_parameters_from_context(m_stream->codecpar, m_codec.get()));
        m_stream->time_base = m_codec->time_base;

        // The file exists owner-only before FFmpeg opens it (it would create
        // it 0666 less the umask); a name taken meanwhile, or a link, fails.
        const int fd = ::open(fileName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            throw AudioFileError::fromErrno(AudioFileError::Operation::write, path, errno);
        ::close(fd);
        check(avio_open(&m_output->pb, fileName.constData(), AVIO_FLAG_WRITE));
        check(avformat_write_header(m_output.get(), nullptr));

        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = sampleRate;
        m_frame->nb_samples = m_codec->frame_size;
        check(av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout));
        if (av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
    }

    void write(const PCMBuffer& chunk)
    {
        const int channels = m_codec->ch_layout.nb_channels;
        const int frameSize = m_codec->frame_size;
        std::uint32_t offset = 0;
        while (offset < chunk.frameLength()) {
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

    // Encodes the last partial frame, drains the encoder, writes the trailer
    // and closes the file.
    void finish()
    {
        if (m_filled > 0)
            sendFrame();
        check(avcodec_send_frame(m_codec.get(), nullptr));
        drain();
        check(av_write_trailer(m_output.get()));
        check(avio_closep(&m_output->pb));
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
        m_frame->nb_samples = m_filled;
        m_frame->pts = m_pts;
        m_pts += m_filled;
        check(avcodec_send_frame(m_codec.get(), m_frame.get()));
        m_filled = 0;
        drain();
    }

    void drain()
    {
        for (;;) {
            const int result = avcodec_receive_packet(m_codec.get(), m_packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result);
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            check(av_interleaved_write_frame(m_output.get(), m_packet.get()));
        }
    }

    QString m_path;
    std::unique_ptr<AVFormatContext, OutputDeleter> m_output;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> m_codec;
    std::unique_ptr<AVFrame, FrameDeleter> m_frame;
    std::unique_ptr<AVPacket, PacketDeleter> m_packet;
    AVStream* m_stream = nullptr;
    int m_filled = 0;
    std::int64_t m_pts = 0;
};

// Removes the temporary file unless the work completed.
class PartialFileGuard final {
public:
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
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(quiet);
    WavFileReader source(wavPath);
    if (source.lengthInFrames() < 1)
        throw CompressionError(CompressionError::Kind::emptySource);
    const int sampleRate = int(source.sampleRate());
    const int channels = int(source.channelCount());

    const QFileInfo target(targetPath);
    const QString partialPath
        = target.dir().filePath(target.completeBaseName() + QStringLiteral(".partial.") + target.suffix());
    QFile::remove(partialPath);
    PartialFileGuard guard(partialPath);
    {
        AacFileEncoder encoder(partialPath, sampleRate, channels, bitRate);
        auto transfer = PCMBuffer::allocate(source.processingFormat(), kTransferFrames);
        if (!transfer)
            throw CompressionError(CompressionError::Kind::bufferAllocationFailed);
        while (source.framePosition() < source.lengthInFrames()) {
            if (source.read(*transfer) == 0)
                break;
            encoder.write(*transfer);
        }
        encoder.finish();
    }
    syncToStorage(partialPath);
    if (::rename(QFile::encodeName(partialPath).constData(), QFile::encodeName(targetPath).constData()) != 0)
        throw AudioFileError::fromErrno(AudioFileError::Operation::write, targetPath, errno);
    guard.commit();

    // Read once the file is closed and in place.
    const QFileInfo written(targetPath);
    const std::int64_t byteCount = written.exists() ? written.size() : 0;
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
    QThreadPool::globalInstance()->start([continuation = std::move(continuation), wavPath, targetPath, bitRate] {
        try {
            continuation.yield({ compress(wavPath, targetPath, bitRate), nullptr });
        } catch (...) {
            continuation.yield({ std::nullopt, std::current_exception() });
        }
        continuation.finish();
    });
    auto outcome = co_await stream.next();
    if (!outcome)
        throw AudioFileError(AudioFileError::Operation::write, targetPath, QStringLiteral("the encoder stopped"));
    if (outcome->second)
        std::rethrow_exception(outcome->second);
    co_return std::move(*outcome->first);
}

} // namespace vell
