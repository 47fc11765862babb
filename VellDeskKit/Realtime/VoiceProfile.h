#pragma once

#include <optional>
#include <string>

namespace vell {

// Voice attributes of a speaker, as a provider may report them.
struct VoiceProfile {
    std::optional<std::string> age;
    std::optional<std::string> pitch;
    std::optional<std::string> emotion;
    std::optional<std::string> vocalStyle;
    std::optional<std::string> accent;

    friend bool operator==(const VoiceProfile&, const VoiceProfile&) = default;
};

} // namespace vell
