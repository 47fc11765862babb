#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// Turns a speaker label (a segment's, or a live transcript's "speaker_N") into
// the text shown to the user, in English or Russian.
class SpeakerLabelText final {
public:
    SpeakerLabelText() = delete;

    // No value for an absent or blank label; the caller shows its own generic
    // word then.
    static std::optional<std::string> displayLabel(
        const std::optional<std::string>& label, std::string_view languageCode);
};

} // namespace vell
