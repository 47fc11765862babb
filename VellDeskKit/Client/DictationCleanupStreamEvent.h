#pragma once

#include "Foundation/StreamEvent.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

namespace cleanupevent {

struct Token {
    std::string text;
    bool operator==(const Token&) const = default;
};
struct Done {
    std::string text;
    std::optional<std::string> model;
    std::int64_t latencyMs = 0;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<std::int64_t> cachedTokens;
    bool operator==(const Done&) const = default;
};
struct Error {
    std::string code;
    std::string message;
    bool operator==(const Error&) const = default;
};

} // namespace cleanupevent

// One event of a streamed dictation clean-up: a piece of the cleaned text,
// the finished text with its figures, or an error.
class DictationCleanupStreamEvent final
    : public StreamEvent<cleanupevent::Token, cleanupevent::Done, cleanupevent::Error> {
public:
    using Token = cleanupevent::Token;
    using Done = cleanupevent::Done;
    using Error = cleanupevent::Error;

    using StreamEvent::StreamEvent;

    bool operator==(const DictationCleanupStreamEvent&) const = default;
};

} // namespace vell
