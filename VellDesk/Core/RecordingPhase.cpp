/*
 * Turns phases, input sources and durations into text, and input-source text back into its enum
 * value. The way back compares with the forward mapping, so the raw spellings stand in one place.
 */
#include "Core/RecordingPhase.h"

#include <algorithm>
#include <cmath>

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
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return QStringLiteral("idle");
}

QString formatRecordingDuration(double seconds)
{
    // Negative lengths count as zero and fractions are cut off: 3725.9 becomes 3725, written
    // "62:05".
    const auto whole = static_cast<long long>(std::trunc(std::max(0.0, seconds)));
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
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
    // A new source must join this list too, or its raw value is not recognised here.
    for (auto source :
        { RecordingInputSource::dual, RecordingInputSource::microphone, RecordingInputSource::systemAudio }) {
        if (raw == rawValue(source))
            return source;
    }
    return std::nullopt;
}

} // namespace vell
