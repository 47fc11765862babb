/*
 * Turns an audio file held in memory into interleaved float samples. FFmpeg pulls the bytes
 * through the reader's callbacks, its demuxer yields packets, the decoder turns those of one audio
 * stream into frames, and the collector converts each frame and appends it to the result.
 * `start()` has to succeed before the first `append()`, as it makes the converter and the length
 * limit. All state is local to one `decode()` call, and the handles free it on each early return.
 */
#include "Audio/EncodedAudioDecoder.h"

#include "Audio/FFmpegHandles.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vell {

namespace {

constexpr int ioBufferSize = 32 * 1024;

// The bytes FFmpeg reads through its I/O callbacks.
struct MemoryReader {
    // Borrowed, not copied: the array has to outlive the I/O context that reads through it.
    const QByteArray* bytes;
    std::int64_t position = 0;

    static int read(void* opaque, std::uint8_t* buffer, int size)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        const std::int64_t left = self->bytes->size() - self->position;
        // FFmpeg expects the end as this code, not as a count of 0.
        if (left <= 0)
            return AVERROR_EOF;
        const int count = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(buffer, self->bytes->constData() + self->position, static_cast<std::size_t>(count));
        self->position += count;
        return count;
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* self = static_cast<MemoryReader*>(opaque);
        const std::int64_t size = self->bytes->size();
        // A question about the length, not a move, so the position stays as it is.
        if (whence & AVSEEK_SIZE)
            return size;
        std::int64_t target = 0;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = self->position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // The end itself is a valid target, and the next read there reports end of file. With 1000
        // bytes, `SEEK_END` and -128 give 872, while +1 gives 1001 and is refused.
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        self->position = target;
        return target;
    }
};

struct IoContextDeleter {
    void operator()(AVIOContext* context) const
    {
        // FFmpeg may have replaced the buffer it was given, so the one the context holds now is
        // freed. `avio_context_free` leaves the buffer alone, so this has to come first.
        if (context)
            av_freep(&context->buffer);
        avio_context_free(&context);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using ffmpeg::FrameDeleter;
using ffmpeg::PacketDeleter;
struct ResamplerDeleter {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Converts decoded frames to interleaved float and appends them.
class Collector {
public:
    bool start(AVCodecContext& codec, DecodedAudio& out)
    {
        if (codec.sample_rate <= 0 || codec.ch_layout.nb_channels <= 0)
            return false;
        out.sampleRate = static_cast<std::uint32_t>(codec.sample_rate);
        out.channels = codec.ch_layout.nb_channels == 1 ? 1 : 2;
        // A file that names no speaker positions gets the usual ones.
        if (codec.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            // Saved first, because the uninit call clears the layout and its count.
            const int count = codec.ch_layout.nb_channels;
            av_channel_layout_uninit(&codec.ch_layout);
            av_channel_layout_default(&codec.ch_layout, count);
        }
        AVChannelLayout outLayout;
        av_channel_layout_default(&outLayout, static_cast<int>(out.channels));
        SwrContext* made = nullptr;
        // Input and output rates are equal, so only sample format and channel layout change. No
        // samples wait inside a rate filter, and the collector needs no final flush.
        const int status = swr_alloc_set_opts2(&made, &outLayout, AV_SAMPLE_FMT_FLT, codec.sample_rate,
            &codec.ch_layout, codec.sample_fmt, codec.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&outLayout);
        m_resampler.reset(made);
        if (status < 0 || swr_init(m_resampler.get()) < 0)
            return false;
        // Counted in samples, not frames: 14400 s at 48000 Hz in stereo gives 1,382,400,000.
        m_limit = static_cast<std::uint64_t>(EncodedAudioDecoder::maximumSeconds * codec.sample_rate) * out.channels;
        return true;
    }

    // False when the audio is longer than allowed or cannot be converted.
    bool append(const AVFrame& frame, DecodedAudio& out)
    {
        if (frame.nb_samples <= 0)
            return true;
        const int capacity = swr_get_out_samples(m_resampler.get(), frame.nb_samples);
        if (capacity <= 0)
            return capacity == 0;
        const std::size_t start = out.samples.size();
        // Tested before the vector grows. The capacity is an upper bound, so a file just under the
        // limit can be refused too.
        if (start + static_cast<std::size_t>(capacity) * out.channels > m_limit)
            return false;
        out.samples.resize(start + static_cast<std::size_t>(capacity) * out.channels);
        // Taken after the resize, which may move the storage.
        auto* target = reinterpret_cast<std::uint8_t*>(out.samples.data() + start);
        const int converted = swr_convert(m_resampler.get(), &target, capacity,
            const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (converted < 0)
            return false;
        // Cuts the unused part of the estimate, so that the next frame follows without a gap.
        out.samples.resize(start + static_cast<std::size_t>(converted) * out.channels);
        return true;
    }

private:
    std::unique_ptr<SwrContext, ResamplerDeleter> m_resampler;
    std::uint64_t m_limit = 0;
};

// Takes every frame the decoder has ready; false on a failure.
bool drainFrames(AVCodecContext& codec, AVFrame& frame, Collector& collector, DecodedAudio& out)
{
    while (true) {
        const int status = avcodec_receive_frame(&codec, &frame);
        // Both are normal ends: the decoder wants another packet, or it has been flushed and is
        // empty.
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0)
            return false;
        const bool kept = collector.append(frame, out);
        av_frame_unref(&frame);
        if (!kept)
            return false;
    }
}

} // namespace

std::optional<DecodedAudio> EncodedAudioDecoder::decode(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    MemoryReader reader { &bytes };
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (!ioBuffer)
        return std::nullopt;
    // Declared before `format`, so it is destroyed after it: closing the format may still use the
    // I/O context.
    std::unique_ptr<AVIOContext, IoContextDeleter> io(
        avio_alloc_context(ioBuffer, ioBufferSize, 0, &reader, &MemoryReader::read, nullptr, &MemoryReader::seek));
    if (!io) {
        // Without a context no deleter owns the buffer yet.
        av_free(ioBuffer);
        return std::nullopt;
    }
    AVFormatContext* opened = avformat_alloc_context();
    if (!opened)
        return std::nullopt;
    opened->pb = io.get();
    // Tells FFmpeg that the I/O context belongs to the caller, so closing the format does not free
    // it a second time.
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    // avformat_open_input frees the context when it fails.
    if (avformat_open_input(&opened, nullptr, nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext, FormatDeleter> format(opened);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return std::nullopt;
    const AVCodec* decoder = nullptr;
    const int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (streamIndex < 0 || !decoder)
        return std::nullopt;
    std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> codec(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), format->streams[streamIndex]->codecpar) < 0
        || avcodec_open2(codec.get(), decoder, nullptr) < 0)
        return std::nullopt;

    DecodedAudio out;
    Collector collector;
    if (!collector.start(*codec, out))
        return std::nullopt;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return std::nullopt;
    // A read error ends the loop as the end of the file does, and the audio decoded before it is
    // kept.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == streamIndex;
        // A damaged packet is skipped, as a player would.
        const bool sent = !ours || avcodec_send_packet(codec.get(), packet.get()) >= 0;
        av_packet_unref(packet.get());
        // Emptying the decoder after each packet leaves it room to accept the next one.
        if (ours && sent && !drainFrames(*codec, *frame, collector, out))
            return std::nullopt;
    }
    // A null packet starts the flush: codecs that delay their output give up their last frames
    // only then.
    avcodec_send_packet(codec.get(), nullptr);
    if (!drainFrames(*codec, *frame, collector, out))
        return std::nullopt;
    if (out.frames() == 0)
        return std::nullopt;
    return out;
}

} // namespace vell
