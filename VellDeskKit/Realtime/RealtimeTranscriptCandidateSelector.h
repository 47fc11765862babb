#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace vell {

// Picks the text a dictation inserts among its transcript versions, given in
// order of preference: a later candidate wins only when it extends the
// current choice (contains it, ignoring case and spacing).
class RealtimeTranscriptCandidateSelector final {
public:
    RealtimeTranscriptCandidateSelector() = delete;

    // Empty when no candidate has text.
    static QString select(const std::vector<std::optional<QString>>& candidates);
};

} // namespace vell
