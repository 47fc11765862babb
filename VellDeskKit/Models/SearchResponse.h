#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/RecordingType.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One transcript search hit: a segment of a recording. Identified by
// `segmentId`. Kept exactly as sent: nothing sorts or checks it.
struct SearchResult {
    std::string recordingId;
    std::optional<std::string> recordingTitle;
    RecordingType recordingType {};
    std::string segmentId;
    std::optional<std::string> speaker;
    std::string content;
    std::optional<std::int64_t> startMs;
    std::optional<std::int64_t> endMs;
    double score = 0;

    static auto jsonFields()
    {
        using R = SearchResult;
        return json::FieldTable {
            json::required("recording_id", &R::recordingId),
            json::optional("recording_title", &R::recordingTitle),
            json::required("recording_type", &R::recordingType),
            json::required("segment_id", &R::segmentId),
            json::optional("speaker", &R::speaker),
            json::required("content", &R::content),
            json::optional("start_ms", &R::startMs),
            json::optional("end_ms", &R::endMs),
            json::required("score", &R::score),
        };
    }

    const std::string& id() const { return segmentId; }
};

// Reply of the plain, semantic and full-text transcript searches.
struct SearchResponse {
    std::vector<SearchResult> results;
    std::int64_t total = 0;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("results", &SearchResponse::results),
            json::required("total", &SearchResponse::total),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::SearchResult>;
extern template struct vell::json::Codec<vell::SearchResponse>;
