/*
 * Turns the recording phase and the input source into fixed strings, and reads a source back from
 * its string. Values outside the enumerators become "idle" and "dual".
 */
#include "Recording/MacRecordingPhase.h"

namespace vell {

QString phaseName(MacRecordingPhase phase)
{
    switch (phase) {
    case MacRecordingPhase::idle:
        return QStringLiteral("idle");
    case MacRecordingPhase::preparing:
        return QStringLiteral("preparing");
    case MacRecordingPhase::recording:
        return QStringLiteral("recording");
    case MacRecordingPhase::finalizing:
        return QStringLiteral("finalizing");
    }
    return QStringLiteral("idle");
}

QString rawValue(MacRecordingInputSource source)
{
    switch (source) {
    case MacRecordingInputSource::dual:
        return QStringLiteral("dual");
    case MacRecordingInputSource::microphone:
        return QStringLiteral("microphone");
    case MacRecordingInputSource::systemAudio:
        return QStringLiteral("system_audio");
    }
    return QStringLiteral("dual");
}

std::optional<MacRecordingInputSource> inputSourceFromRawValue(const QString& raw)
{
    // Matches against rawValue, so writing and reading share one spelling; the comparison is exact
    // and case-sensitive. A new source must be added to this list as well, or its string reads
    // back as nothing.
    for (auto source :
        { MacRecordingInputSource::dual, MacRecordingInputSource::microphone, MacRecordingInputSource::systemAudio }) {
        if (raw == rawValue(source))
            return source;
    }
    return std::nullopt;
}

} // namespace vell
