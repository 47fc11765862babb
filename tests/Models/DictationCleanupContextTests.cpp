/*
 * Encodes dictation cleanup contexts and compares the exact text, which fixes key order and
 * escaping as well as content.
 */
#include "Foundation/Json/JsonCodec.h"
#include "Models/DictationCleanupContext.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(DictationCleanupContextTest, WritesOnlyPresentMembers)
{
    struct Case {
        DictationCleanupContext context;
        const char* json;
    };
    // The rows go from no parts, through app or textbox alone, to both. A key is left out when its
    // optional has no value, at both levels. In the last row the two raw literals join into one
    // string, and their backslashes are JSON escapes.
    const Case cases[] = {
        { {}, "{}" },
        { { DictationCleanupAppContext { std::nullopt, "org.example.Mail", std::nullopt }, std::nullopt },
            R"({"app":{"bundle_id":"org.example.Mail"}})" },
        { { std::nullopt, DictationCleanupTextboxContext { std::nullopt, "", std::nullopt } },
            R"({"textbox":{"selected_text":""}})" },
        { { DictationCleanupAppContext { "Mail", "m", "email" },
              DictationCleanupTextboxContext { "Dear \"Bob\",\n", std::nullopt, "Thanks" } },
            R"({"app":{"name":"Mail","bundle_id":"m","category":"email"},)"
            R"("textbox":{"before_text":"Dear \"Bob\",\n","after_text":"Thanks"}})" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::encode(c.context), c.json);
}

} // namespace
} // namespace vell
