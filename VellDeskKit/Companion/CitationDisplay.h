#pragma once

#include "Models/CompanionConversation.h"
#include "Models/CompanionStreamEvent.h"
#include "Models/Recording.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One cited source as a chip shows it.
struct CitationDisplay {
    std::int64_t index = 0;
    std::string segmentId;
    std::string recordingId;
    std::optional<std::int64_t> startMs; // only for an answer still streaming

    // The segment, "-", the index: equal for a repeated citation.
    std::string id() const { return segmentId + "-" + std::to_string(index); }

    static CitationDisplay fromStored(const CompanionCitation& citation);
    static CitationDisplay fromStream(const CompanionStreamCitation& citation);

    // "[2] Weekly sync · 2:05": the first recording with that id names it
    // ("Recording", in the panel's language, without a title or match).
    QString text(const std::vector<Recording>& recordings, bool russian) const;

    // Sorted by index; equal indices keep their order.
    static std::vector<CitationDisplay> sorted(std::vector<CitationDisplay> citations);
};

} // namespace vell
