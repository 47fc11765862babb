/*
 * Tests audio files through FFmpeg at two depths. The quick test opens the container and looks for
 * an audio stream; the full test also feeds each packet of that stream through a decoder and stops
 * at the first error. Both work on local handles only, and failures of any kind come back as a
 * plain false.
 */
#include "Audio/AudioFileProbe.h"

#include "Audio/FFmpegHandles.h"

#include <QFile>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vell {

bool AudioFileProbe::hasReadableAudio(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    AVFormatContext* context = nullptr;
    // A failed open frees the context itself, so there is nothing to close on this return.
    if (avformat_open_input(&context, native.constData(), nullptr, nullptr) != 0)
        return false;
    bool found = false;
    if (avformat_find_stream_info(context, nullptr) >= 0)
        found = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    avformat_close_input(&context);
    return found;
}

bool AudioFileProbe::decodesCompletely(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, native.constData(), nullptr, nullptr) != 0)
        return false;
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(
        opened, [](AVFormatContext* context) { avformat_close_input(&context); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return false;
    const AVCodec* codec = nullptr;
    // Besides the stream index this fills in a decoder for it; without a decoder the file counts
    // as undecodable.
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return false;
    const std::unique_ptr<AVCodecContext, ffmpeg::CodecContextDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return false;
    const std::unique_ptr<AVPacket, ffmpeg::PacketDeleter> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, ffmpeg::FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return false;
    std::int64_t frames = 0;
    // Takes out the frames the decoder has ready. EAGAIN means it wants another packet and EOF
    // that it is fully drained; both are success. Emptying it after each packet keeps the next
    // send from being refused.
    const auto receiveAll = [&] {
        for (;;) {
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return true;
            if (received < 0)
                return false;
            ++frames;
            av_frame_unref(frame.get());
        }
    };
    for (;;) {
        const int read = av_read_frame(format.get(), packet.get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0)
            return false;
        const bool ours = packet->stream_index == stream;
        const bool cut = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
        // Packets of other streams, and corrupt ones, are not sent and leave 0 here; the check
        // below still fails the file for a corrupt packet of our stream.
        const int sent = ours && !cut ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
        av_packet_unref(packet.get());
        if (ours && (cut || sent < 0 || !receiveAll()))
            return false;
    }
    // A null packet starts draining: the decoder hands out frames it was still holding back, and
    // an error in those last ones counts too.
    if (avcodec_send_packet(decoder.get(), nullptr) < 0 || !receiveAll())
        return false;
    // A stream without a single decoded frame raises no error above, yet fails here.
    return frames > 0;
}

} // namespace vell
