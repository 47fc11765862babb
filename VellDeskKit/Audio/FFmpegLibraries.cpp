/*
 * Defines FFmpeg's own function names as forwarders, so the audio code includes the ordinary
 * FFmpeg headers and calls them as usual. Each entry of the table below names the handle of the
 * library that holds the function, its signature and its arguments, and the macro adds the
 * fallback for the return type. A call thus passes through its forwarder to one of four shared
 * handles, and from there to the real function or to the fallback. The signatures have to agree
 * with the included headers. The handles are local to this source file, so the forwarders have to
 * stay beside them.
 */
#include "Audio/FFmpegLibraries.h"

#include "Audio/AudioLog.h"
#include "Foundation/LazyLibrary.h"

#include <cerrno>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/macros.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}

namespace vell::ffmpeg {

namespace {

// The sonames of the versions the code was compiled against.
constinit LazyLibrary avutil { "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), &loggers::audio };
// Only the major version goes into the name, because FFmpeg keeps its binary interface stable
// within one major version. The decoder reads fields such as `sample_rate` and `ch_layout`
// straight out of `AVCodecContext`, at offsets fixed when it was compiled, and a library of
// another major version could place them elsewhere. `AV_STRINGIFY` expands the version macro
// before quoting it, and the compiler joins the two literals: a major version N gives
// `libavcodec.so.N`.
constinit LazyLibrary avcodec { "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), &loggers::audio };
// FFmpeg's libraries number their major versions separately, so each handle takes the macro of its
// own library; another library's number could name a file that does not exist. The `avio_`
// functions go through this handle too, since FFmpeg keeps its I/O layer in libavformat.
constinit LazyLibrary avformat { "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), &loggers::audio };
// `constinit` makes the compiler reject a handle that would need code run at startup to initialise
// it. A forwarder called from another file's static initialiser therefore finds its handle ready,
// whatever the order of initialisation. The constructor arguments have to stay constant
// expressions for this, so the logger is passed by address and not called here.
constinit LazyLibrary swresample { "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), &loggers::audio };

// What a call answers when FFmpeg is missing: what FFmpeg answers for a
// failure of its own.
template <class Result> Result unavailable()
{
    // Chosen at compile time, because an error number cannot be returned where the result is a
    // pointer or nothing. `ENOSYS` is 38 on x86-64 Linux, so an `int` call answers -38 and a
    // caller's `< 0` check sees a failure. In `drainFrames()` that value is neither `EAGAIN` nor
    // end of file, so it does not pass for a normal end. The test is for exactly `int`:
    // `av_rescale_q` returns `int64_t` and takes the other branch, as an error code there would
    // look like a converted time.
    if constexpr (std::is_same_v<Result, int>)
        return AVERROR(ENOSYS);
    else
        return lazyUnavailable<Result>();
}

} // namespace

// Answers from the handles' own record and calls no FFmpeg function, since such a call would go
// through a forwarder and could itself cause the opening.
bool librariesLoaded()
{
    // One handle is enough for a true answer, as a forwarder names just the handle of its own
    // library. Asking `avutil` alone could miss a process whose first call was
    // `avcodec_find_decoder`, which goes through `avcodec`. A handle added for a further library
    // has to join this expression, or calls into that library alone would not count.
    return avutil.attempted() || avcodec.attempted() || avformat.attempted() || swresample.attempted();
}

} // namespace vell::ffmpeg

// One forwarder per function, in the library that holds it.
#define VELL_FFMPEG_FORWARD(library, result, name, parameters, arguments)                                              \
    VELL_LAZY_FORWARD_OR(                                                                                              \
        vell::ffmpeg::library, vell::ffmpeg::unavailable<result>(), result, name, parameters, arguments)

// libavutil
VELL_FFMPEG_FORWARD(avutil, void*, av_malloc, (size_t size), (size))
VELL_FFMPEG_FORWARD(avutil, void, av_free, (void* ptr), (ptr))
VELL_FFMPEG_FORWARD(avutil, void, av_freep, (void* ptr), (ptr))
VELL_FFMPEG_FORWARD(avutil, void, av_log_set_level, (int level), (level))
VELL_FFMPEG_FORWARD(
    avutil, int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size), (errnum, errbuf, errbuf_size))
VELL_FFMPEG_FORWARD(avutil, AVFrame*, av_frame_alloc, (void), ())
VELL_FFMPEG_FORWARD(avutil, void, av_frame_free, (AVFrame * *frame), (frame))
VELL_FFMPEG_FORWARD(avutil, void, av_frame_unref, (AVFrame * frame), (frame))
VELL_FFMPEG_FORWARD(avutil, int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))
VELL_FFMPEG_FORWARD(avutil, int, av_frame_make_writable, (AVFrame * frame), (frame))
VELL_FFMPEG_FORWARD(
    avutil, int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src), (dst, src))
VELL_FFMPEG_FORWARD(
    avutil, void, av_channel_layout_default, (AVChannelLayout * ch_layout, int nb_channels), (ch_layout, nb_channels))
VELL_FFMPEG_FORWARD(avutil, void, av_channel_layout_uninit, (AVChannelLayout * channel_layout), (channel_layout))
VELL_FFMPEG_FORWARD(avutil, int, av_dict_set, (AVDictionary * *pm, const char* key, const char* value, int flags),
    (pm, key, value, flags))
VELL_FFMPEG_FORWARD(avutil, AVDictionaryEntry*, av_dict_get,
    (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags), (m, key, prev, flags))
VELL_FFMPEG_FORWARD(avutil, void, av_dict_free, (AVDictionary * *m), (m))
VELL_FFMPEG_FORWARD(avutil, int, av_opt_set, (void* obj, const char* name, const char* val, int search_flags),
    (obj, name, val, search_flags))
VELL_FFMPEG_FORWARD(avutil, int, av_opt_set_int, (void* obj, const char* name, int64_t val, int search_flags),
    (obj, name, val, search_flags))
VELL_FFMPEG_FORWARD(avutil, int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))

// libavcodec
VELL_FFMPEG_FORWARD(avcodec, const AVCodec*, avcodec_find_encoder_by_name, (const char* name), (name))
VELL_FFMPEG_FORWARD(avcodec, const AVCodec*, avcodec_find_encoder, (enum AVCodecID id), (id))
VELL_FFMPEG_FORWARD(avcodec, const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
VELL_FFMPEG_FORWARD(avcodec, AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
VELL_FFMPEG_FORWARD(avcodec, void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))
VELL_FFMPEG_FORWARD(avcodec, int, avcodec_open2, (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
    (avctx, codec, options))
VELL_FFMPEG_FORWARD(
    avcodec, int, avcodec_parameters_from_context, (AVCodecParameters * par, const AVCodecContext* codec), (par, codec))
VELL_FFMPEG_FORWARD(
    avcodec, int, avcodec_parameters_to_context, (AVCodecContext * codec, const AVCodecParameters* par), (codec, par))
VELL_FFMPEG_FORWARD(avcodec, int, avcodec_send_frame, (AVCodecContext * avctx, const AVFrame* frame), (avctx, frame))
VELL_FFMPEG_FORWARD(avcodec, int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame))
VELL_FFMPEG_FORWARD(avcodec, int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt), (avctx, avpkt))
VELL_FFMPEG_FORWARD(avcodec, int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket* avpkt), (avctx, avpkt))
VELL_FFMPEG_FORWARD(avcodec, AVPacket*, av_packet_alloc, (void), ())
VELL_FFMPEG_FORWARD(avcodec, void, av_packet_free, (AVPacket * *pkt), (pkt))
VELL_FFMPEG_FORWARD(avcodec, void, av_packet_unref, (AVPacket * pkt), (pkt))
VELL_FFMPEG_FORWARD(avcodec, int, av_packet_ref, (AVPacket * dst, const AVPacket* src), (dst, src))
VELL_FFMPEG_FORWARD(
    avcodec, void, av_packet_rescale_ts, (AVPacket * pkt, AVRational tb_src, AVRational tb_dst), (pkt, tb_src, tb_dst))

// libavformat
VELL_FFMPEG_FORWARD(avformat, AVFormatContext*, avformat_alloc_context, (void), ())
VELL_FFMPEG_FORWARD(avformat, void, avformat_free_context, (AVFormatContext * s), (s))
VELL_FFMPEG_FORWARD(avformat, int, avformat_open_input,
    (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt, AVDictionary** options), (ps, url, fmt, options))
VELL_FFMPEG_FORWARD(avformat, void, avformat_close_input, (AVFormatContext * *s), (s))
VELL_FFMPEG_FORWARD(
    avformat, int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options), (ic, options))
VELL_FFMPEG_FORWARD(avformat, int, av_find_best_stream,
    (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb, int related_stream, const AVCodec** decoder_ret,
        int flags),
    (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
VELL_FFMPEG_FORWARD(avformat, int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
VELL_FFMPEG_FORWARD(avformat, const AVOutputFormat*, av_guess_format,
    (const char* short_name, const char* filename, const char* mime_type), (short_name, filename, mime_type))
VELL_FFMPEG_FORWARD(avformat, int, avformat_alloc_output_context2,
    (AVFormatContext * *ctx, const AVOutputFormat* oformat, const char* format_name, const char* filename),
    (ctx, oformat, format_name, filename))
VELL_FFMPEG_FORWARD(avformat, AVStream*, avformat_new_stream, (AVFormatContext * s, const AVCodec* c), (s, c))
VELL_FFMPEG_FORWARD(avformat, int, avformat_write_header, (AVFormatContext * s, AVDictionary** options), (s, options))
VELL_FFMPEG_FORWARD(avformat, int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
VELL_FFMPEG_FORWARD(avformat, int, av_write_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
VELL_FFMPEG_FORWARD(avformat, int, av_write_trailer, (AVFormatContext * s), (s))
VELL_FFMPEG_FORWARD(avformat, int, avio_open, (AVIOContext * *s, const char* url, int flags), (s, url, flags))
VELL_FFMPEG_FORWARD(avformat, int, avio_closep, (AVIOContext * *s), (s))
VELL_FFMPEG_FORWARD(avformat, void, avio_flush, (AVIOContext * s), (s))
VELL_FFMPEG_FORWARD(avformat, void, avio_context_free, (AVIOContext * *s), (s))
VELL_FFMPEG_FORWARD(avformat, AVIOContext*, avio_alloc_context,
    (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
        int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
        int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
        int64_t (*seek)(void* opaque, int64_t offset, int whence)),
    (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))

// libswresample
VELL_FFMPEG_FORWARD(swresample, int, swr_alloc_set_opts2,
    (struct SwrContext * *ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt, int out_sample_rate,
        AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt, int in_sample_rate, int log_offset,
        void* log_ctx),
    (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt, in_sample_rate, log_offset,
        log_ctx))
VELL_FFMPEG_FORWARD(swresample, int, swr_init, (struct SwrContext * s), (s))
VELL_FFMPEG_FORWARD(swresample, void, swr_free, (struct SwrContext * *s), (s))
VELL_FFMPEG_FORWARD(swresample, int, swr_get_out_samples, (struct SwrContext * s, int in_samples), (s, in_samples))
VELL_FFMPEG_FORWARD(swresample, int, swr_convert,
    (struct SwrContext * s, uint8_t** out, int out_count, const uint8_t** in, int in_count),
    (s, out, out_count, in, in_count))
