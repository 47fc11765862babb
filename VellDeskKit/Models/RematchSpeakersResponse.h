#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <string>
#include <tuple>

namespace vell {

// Counts of one speaker re-match run over a recording.
struct RematchSpeakersResponse {
    std::string recordingId;
    std::int64_t updatedClusters = 0;
    std::int64_t matchedClusters = 0;

    static auto jsonFields()
    {
        using R = RematchSpeakersResponse;
        return json::FieldTable {
            json::required("recording_id", &R::recordingId),
            json::required("updated_clusters", &R::updatedClusters),
            json::required("matched_clusters", &R::matchedClusters),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::RematchSpeakersResponse>;
