/*
 * Checks companion messages, conversations and scopes as they are read from and written to JSON.
 * Message content gets the closest look, since it may be plain text or a list of blocks and
 * plainText has to give one string for both. The remaining tests settle which parts may be absent,
 * which must be present, and how far down an error path reaches.
 */
#include "Models/CompanionConversation.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;
using recordstest::encodedKeys;

// This is the inside of an object, without braces and without content. Each user adds the braces
// and its own content, so content is the only part that varies.
constexpr const char* kMessageFields
    = R"("id":"m1","role":"assistant","citations":[],"created_at":"2025-01-31T09:30:00Z")";

// The content argument is JSON text, so a plain string has to arrive with its own quotes.
CompanionMessage messageWithContent(const std::string& content)
{
    return json::decode<CompanionMessage>("{" + std::string(kMessageFields) + R"(,"content":)" + content + "}");
}

TEST(CompanionMessageContentTest, DecodesTextOrBlocksAndGivesPlainText)
{
    struct Case {
        const char* content;
        bool isText;
        const char* plainText;
    };
    // Block texts are joined with no separator: "Hel", a block without text and "lo" give "Hello".
    // A text that is a number, null or a list adds nothing and does not fail the message, and
    // neither does a block with no text key.
    const Case cases[] = {
        { R"("Hello")", true, "Hello" },
        { "[]", false, "" },
        { R"([{"text":"Hel"},{},{"type":"x","text":"lo"}])", false, "Hello" },
        { R"([{"text":5}])", false, "" },
        { R"([{"text":null},{"text":["a"]},{"body":"ignored"}])", false, "" },
    };
    for (const auto& c : cases) {
        const auto message = messageWithContent(c.content);
        EXPECT_EQ(message.content.isText(), c.isText) << c.content;
        EXPECT_EQ(message.plainText(), c.plainText) << c.content;
    }
}

TEST(CompanionMessageContentTest, AnythingButTextOrAListOfObjectsFails)
{
    // The list form accepts objects only, so a number or a string inside it fails the whole
    // message. A lone object is not treated as a list of one.
    for (const char* content : { "{}", "null", "[1]", R"(["a"])", "3" }) {
        const std::string document = "{" + std::string(kMessageFields) + R"(,"content":)" + content + "}";
        decodeFailure<CompanionMessage>(document);
    }
    // The list attempt's failure is the one reported.
    const auto error = decodeFailure<CompanionMessage>("{" + std::string(kMessageFields) + R"(,"content":[{},1]})");
    // The empty object at index 0 is a valid block, so the first fault is the number at index 1.
    EXPECT_EQ(error.path(), "content[1]");
}

TEST(CompanionMessageContentTest, EncodesTextAsAStringAndBlocksAsObjects)
{
    EXPECT_EQ(json::encode(CompanionMessageContent::text("hi")), R"("hi")");
    // An empty block is kept as {} and not skipped, so the number of blocks survives encoding.
    EXPECT_EQ(json::encode(CompanionMessageContent::blocks({ {}, { { "text", CompanionJSONValue::string("a") } } })),
        R"([{},{"text":"a"}])");
}

TEST(CompanionMessageTest, ToolCallsAndCitationsFollowTheirRules)
{
    // Null in place of the list means no tool calls, whereas a list holding null, decoded next, is
    // a real list with one null value.
    const auto nullCalls
        = json::decode<CompanionMessage>("{" + std::string(kMessageFields) + R"(,"content":"x","tool_calls":null})");
    EXPECT_EQ(nullCalls.toolCalls, std::nullopt);
    const auto oneNull
        = json::decode<CompanionMessage>("{" + std::string(kMessageFields) + R"(,"content":"x","tool_calls":[null]})");
    // Stops the test here if the list is unset, because the next check dereferences it.
    ASSERT_TRUE(oneNull.toolCalls.has_value());
    EXPECT_EQ(*oneNull.toolCalls, std::vector { CompanionJSONValue::null() });

    const auto cited = json::decode<CompanionMessage>(R"({"id":"m","role":"user","content":"x",
        "citations":[{"id":"c","span_start":0,"span_end":3,"citation_index":1}],"created_at":"2025-01-31T09:30:00Z"})");
    ASSERT_EQ(cited.citations.size(), 1u);
    EXPECT_EQ(cited.citations[0].segmentId, std::nullopt);

    decodeFailure<CompanionMessage>(R"({"id":"m","role":"user","content":"x","created_at":"2025-01-31T09:30:00Z"})");
    // The role is a closed set, and "system" is outside it. The document is otherwise complete, so
    // the role alone causes the failure.
    decodeFailure<CompanionMessage>(
        R"({"id":"m","role":"system","content":"x","citations":[],"created_at":"2025-01-31T09:30:00Z"})");
    // The citation lacks citation_index, which is required, while the missing segment id above was
    // accepted.
    decodeFailure<CompanionMessage>(R"({"id":"m","role":"user","content":"x","created_at":"2025-01-31T09:30:00Z",
        "citations":[{"id":"c","span_start":0,"span_end":3}]})");
}

TEST(CompanionConversationTest, OptionalPartsStayAbsentAndTimesAreRequired)
{
    const auto chat = json::decode<CompanionConversation>(
        R"({"id":"c1","created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:31:00.5Z","scope":null})");
    EXPECT_EQ(chat.title, std::nullopt);
    EXPECT_EQ(chat.scope, std::nullopt);
    // Title was missing and scope was null; both count as absent, so neither key is written.
    EXPECT_EQ(encodedKeys(chat), (std::set<std::string> { "id", "created_at", "updated_at" }));
    decodeFailure<CompanionConversation>(R"({"id":"c1","created_at":"2025-01-31T09:30:00Z"})");
}

TEST(CompanionConversationTest, DetailAndListNeedTheirLists)
{
    const auto detail = json::decode<CompanionConversationDetail>(
        R"({"id":"c","created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z","messages":[]})");
    EXPECT_TRUE(detail.messages.empty());
    // The same document as above without "messages": an empty list is valid, a missing one is not.
    decodeFailure<CompanionConversationDetail>(
        R"({"id":"c","created_at":"2025-01-31T09:30:00Z","updated_at":"2025-01-31T09:30:00Z"})");
    // One bad message fails the detail.
    const auto bad = decodeFailure<CompanionConversationDetail>(R"({"id":"c","created_at":"2025-01-31T09:30:00Z",
        "updated_at":"2025-01-31T09:30:00Z","messages":[{"id":"m","role":"system","content":"x","citations":[],
        "created_at":"2025-01-31T09:30:00Z"}]})");
    EXPECT_EQ(bad.path(), "messages[0].role");

    EXPECT_TRUE(json::decode<CompanionConversationList>(R"({"chats":[]})").chats.empty());
    decodeFailure<CompanionConversationList>("{}");
}

TEST(CompanionScopeTest, EncodesPresentFieldsOnlyWithUtcDates)
{
    EXPECT_EQ(json::encode(CompanionScope {}), "{}");
    CompanionScope scope;
    scope.recordingIds = std::vector<std::string> { "r1" };
    // The calendar date gives midnight UTC and the 14 hours are added to it, hence 14:00:00Z below
    // whatever the local time zone.
    scope.dateFrom = Timestamp(std::chrono::sys_days(std::chrono::year(2026) / 3 / 1) + std::chrono::hours(14));
    EXPECT_EQ(json::encode(scope), R"({"recording_ids":["r1"],"date_from":"2026-03-01T14:00:00Z"})");
    // A null date leaves the field unset, so the result equals a scope that was never filled in.
    EXPECT_EQ(json::decode<CompanionScope>(R"({"date_from":null})"), CompanionScope {});
}

} // namespace
} // namespace vell
