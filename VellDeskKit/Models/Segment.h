#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace vell {

// One line of a recording's transcript. Identified by `id`; no equality.
struct Segment {
    std::string id;
    // The label the line was transcribed with.
    std::optional<std::string> speaker;
    // The service's speaker-separation label (what assign-speaker names).
    std::optional<std::string> rawLabel;
    std::optional<std::string> personId;
    std::optional<std::string> displayName;
    bool autoAssigned = false;
    std::optional<double> matchConfidence;
    std::string content;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::optional<double> confidence;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("id", &Segment::id),
            json::optional("speaker", &Segment::speaker),
            json::optional("raw_label", &Segment::rawLabel),
            json::optional("person_id", &Segment::personId),
            json::optional("display_name", &Segment::displayName),
            json::withDefault("auto_assigned", &Segment::autoAssigned),
            json::optional("match_confidence", &Segment::matchConfidence),
            json::required("content", &Segment::content),
            json::optional("start_ms", &Segment::startMs),
            json::optional("end_ms", &Segment::endMs),
            json::optional("confidence", &Segment::confidence),
        };
    }

    // "MM:SS" of the start, minutes not carried into hours; "--:--" without a
    // start. A negative start shows as 00:00.
    std::string formattedStartTime() const;

    std::optional<std::int64_t> durationMs() const;

    // The label shown for the line's speaker: the person's name, else the
    // separation label, else the transcription label, through SpeakerLabelText.
    std::optional<std::string> speakerDisplayLabel(std::string_view languageCode) const;
};

} // namespace vell

// Compiled once, in Models/Segment.cpp.
extern template struct vell::json::Codec<vell::Segment>;
