#include "Core/RecordingPhase.h"

namespace vell {

QString phaseName(RecordingPhase phase)
{
    switch (phase) {
    case RecordingPhase::idle:
        return QStringLiteral("idle");
    case RecordingPhase::preparing:
        return QStringLiteral("preparing");
    case RecordingPhase::recording:
        return QStringLiteral("recording");
    case RecordingPhase::finalizing:
        return QStringLiteral("finalizing");
    }
    return QStringLiteral("idle");
}

QString rawValue(RecordingInputSource source)
{
    switch (source) {
    case RecordingInputSource::dual:
        return QStringLiteral("dual");
    case RecordingInputSource::microphone:
        return QStringLiteral("microphone");
    case RecordingInputSource::systemAudio:
        return QStringLiteral("system_audio");
    }
    return QStringLiteral("dual");
}

std::optional<RecordingInputSource> inputSourceFromRawValue(const QString& raw)
{
    for (auto source :
        { RecordingInputSource::dual, RecordingInputSource::microphone, RecordingInputSource::systemAudio }) {
        if (raw == rawValue(source))
            return source;
    }
    return std::nullopt;
}

} // namespace vell
