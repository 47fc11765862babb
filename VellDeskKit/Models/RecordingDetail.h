#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/ActionItem.h"
#include "Models/RecordingCommonFields.h"
#include "Models/Segment.h"
#include "Models/Summary.h"
#include "Models/SummaryAudioState.h"
#include "Models/SummaryGenerationState.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One notable moment of a recording, carried only inside a RecordingDetail.
// `category` and `importance` are free text.
struct RecordingHighlight {
    std::string id;
    std::string recordingId;
    std::string category;
    std::string title;
    std::optional<std::string> description;
    std::optional<std::string> speaker;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    std::string importance;

    static auto jsonFields()
    {
        using H = RecordingHighlight;
        return json::FieldTable {
            json::required("id", &H::id),
            json::required("recording_id", &H::recordingId),
            json::required("category", &H::category),
            json::required("title", &H::title),
            json::optional("description", &H::description),
            json::optional("speaker", &H::speaker),
            json::optional("start_ms", &H::startMs),
            json::optional("end_ms", &H::endMs),
            json::required("importance", &H::importance),
        };
    }
};

// A recording with everything the service derived from it: the fields of a
// Recording (it repeats them, it holds no Recording), then transcript,
// summary, job states, action items and highlights. Identified by `id`; no
// equality.
struct RecordingDetail : RecordingCommonFields {
    std::vector<Segment> segments;
    std::optional<Summary> summary;
    std::optional<SummaryGenerationState> summaryGeneration;
    std::optional<SummaryAudioState> summaryAudio;
    std::vector<ActionItem> actionItems;
    std::vector<RecordingHighlight> highlights;

    static auto jsonFields()
    {
        using D = RecordingDetail;
        return json::joinFields(commonJsonFields(),
            json::FieldTable {
                json::withDefault("segments", &D::segments),
                json::optional("summary", &D::summary),
                json::optional("summary_generation", &D::summaryGeneration),
                json::optional("summary_audio", &D::summaryAudio),
                json::withDefault("action_items", &D::actionItems),
                json::withDefault("highlights", &D::highlights),
            });
    }

    // Copies equal to this detail in every field but the one named; no value
    // clears that field.
    RecordingDetail withTitle(std::optional<std::string> newTitle) const;
    RecordingDetail withSummary(std::optional<Summary> newSummary) const;
    RecordingDetail withSummaryGeneration(std::optional<SummaryGenerationState> state) const;
    RecordingDetail withSummaryAudio(std::optional<SummaryAudioState> state) const;
};

} // namespace vell

// Compiled once, in Models/RecordingDetail.cpp.
extern template struct vell::json::Codec<vell::RecordingHighlight>;
extern template struct vell::json::Codec<vell::RecordingDetail>;
