// Arbitrary bytes decoded as a free-form value, a chat with its messages and
// a knowledge graph. What decodes must encode, decode again and encode to the
// same text; a free-form value must come back equal, and every message must
// give its plain text.
// Links: VellDeskKit::Models

#include "Models/BrainGraph.h"
#include "Models/CompanionConversation.h"
#include "Models/JSONValue.h"
#include "support/FuzzRoundTrip.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto value = vell::fuzz::tryDecode<vell::JSONValue>(text)) {
        if (const auto written = vell::fuzz::checkRoundTrip(*value)) {
            // Doubles are written so that they read back as doubles with the
            // same value; NaN cannot come from a parse.
            if (vell::json::decode<vell::JSONValue>(*written) != *value)
                std::abort();
        }
    }

    if (const auto detail = vell::fuzz::tryDecode<vell::CompanionConversationDetail>(text)) {
        for (const auto& message : detail->messages) {
            const std::string plain = message.plainText();
            if (message.content.isText() && plain != *message.content.textValue())
                std::abort();
        }
        vell::fuzz::checkRoundTrip(*detail);
    }

    if (const auto graph = vell::fuzz::tryDecode<vell::BrainGraph>(text))
        vell::fuzz::checkRoundTrip(*graph);
    return 0;
}
