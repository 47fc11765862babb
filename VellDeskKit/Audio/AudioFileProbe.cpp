#include "Audio/AudioFileProbe.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vell {

bool AudioFileProbe::hasReadableAudio(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    AVFormatContext* context = nullptr;
    if (avformat_open_input(&context, native.constData(), nullptr, nullptr) != 0)
        return false;
    bool found = false;
    if (avformat_find_stream_info(context, nullptr) >= 0)
        found = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    avformat_close_input(&context);
    return found;
}

} // namespace vell
