/*
 * Derives what a transcript line displays, its start time, length and speaker label, and compiles
 * its codec.
 */
#include "Models/Segment.h"

#include "Foundation/Json/JsonCodec.h"
#include "Models/SpeakerLabelText.h"

#include <cstdio>

namespace vell {

std::string Segment::formattedStartTime() const
{
    if (!startMs)
        return "--:--";
    // Before the recording's start there is nothing to count: show the start.
    const std::int64_t start = *startMs < 0 ? 0 : *startMs;
    // Integer division drops the milliseconds: 3725900 ms gives 62 minutes and 3725 - 3720 = 5
    // seconds, shown as "62:05".
    const std::int64_t minutes = start / 60000;
    const std::int64_t seconds = start / 1000 - 60 * minutes;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
    return text;
}

std::optional<std::int64_t> Segment::durationMs() const
{
    if (!startMs || !endMs)
        return std::nullopt;
    return *endMs - *startMs;
}

std::optional<std::string> Segment::speakerDisplayLabel(std::string_view languageCode) const
{
    // The first label present wins, even an empty one. All the operands are lvalues of one type,
    // so the reference binds to a member without copying.
    const std::optional<std::string>& label = displayName ? displayName : (rawLabel ? rawLabel : speaker);
    return SpeakerLabelText::displayLabel(label, languageCode);
}

} // namespace vell

template struct vell::json::Codec<vell::Segment>;
