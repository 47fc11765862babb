// Arbitrary bytes decoded as a free-form value, a chat with its messages and
// a knowledge graph. What decodes must encode, decode again and encode to the
// same text; a free-form value must come back equal, and every message must
// give its plain text.
// Links: VellDeskKit::Models

#include "Models/BrainGraph.h"
#include "Models/CompanionConversation.h"
#include "Models/JSONValue.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

template <class T>
std::optional<T> tryDecode(std::string_view text)
{
    try {
        return vell::json::decode<T>(text);
    } catch (const vell::json::DecodeError& error) {
        (void)error.message();
        return std::nullopt;
    }
}

// Encodes, decodes the result and encodes again; the two texts must agree.
// Returns the first text, or nothing when the value does not write (a date
// past year 9999, a number that overflowed to infinity).
template <class T>
std::optional<std::string> checkRoundTrip(const T& value)
{
    std::string first;
    try {
        first = vell::json::encode(value);
    } catch (const vell::json::EncodeError&) {
        return std::nullopt;
    }
    if (vell::json::encode(vell::json::decode<T>(first)) != first)
        std::abort();
    (void)vell::json::debugString(value);
    return first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto value = tryDecode<vell::JSONValue>(text)) {
        if (const auto written = checkRoundTrip(*value)) {
            // Doubles are written so that they read back as doubles with the
            // same value; NaN cannot come from a parse.
            if (vell::json::decode<vell::JSONValue>(*written) != *value)
                std::abort();
        }
    }

    if (const auto detail = tryDecode<vell::CompanionConversationDetail>(text)) {
        for (const auto& message : detail->messages) {
            const std::string plain = message.plainText();
            if (message.content.isText() && plain != *message.content.textValue())
                std::abort();
        }
        checkRoundTrip(*detail);
    }

    if (const auto graph = tryDecode<vell::BrainGraph>(text))
        checkRoundTrip(*graph);
    return 0;
}
