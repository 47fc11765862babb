/*
 * Covers the JSON messages a desktop client exchanges: a heartbeat, the queue of actions it
 * fetches and the result it reports back. Requests are tested by encoding them, replies by
 * decoding them, and malformed input through decodeFailure. Where that helper's return value is
 * ignored, the test cares that decoding fails, not where or why.
 */
#include "Models/DesktopActionQueue.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;
using recordstest::encoded;

TEST(DesktopHeartbeatTest, RequestWritesOnlyWhatItHas)
{
    // Comparing the encoded text also fixes the key order and spacing. The next check compares
    // parsed documents, where key order does not count.
    EXPECT_EQ(json::encode(DeviceHeartbeatRequest { "macos", std::nullopt, std::nullopt }), R"({"platform":"macos"})");
    EXPECT_EQ(encoded(DeviceHeartbeatRequest { "macos", "Desk", "dev-1" }),
        nlohmann::json::parse(R"({"platform":"macos","name":"Desk","device_id":"dev-1"})"));
}

TEST(DesktopHeartbeatTest, ReplyNeedsABooleanOnline)
{
    EXPECT_EQ(json::decode<DeviceHeartbeatResponse>(R"({"device_id":"d","online":true,"extra":1})"),
        (DeviceHeartbeatResponse { "d", true }));
    // Each document breaks one rule: online missing, online as text, online as a number, device_id
    // missing. Neither "true" nor 1 is converted to a boolean.
    for (const char* bad : { R"({"device_id":"d"})", R"({"device_id":"d","online":"true"})",
             R"({"device_id":"d","online":1})", R"({"online":false})" })
        decodeFailure<DeviceHeartbeatResponse>(bad);
}

TEST(DesktopActionQueueTest, DecodesItemsInOrderWithOptionalTargets)
{
    // The first action has a null chat_id and no agent keys; the second has every target set.
    // Together they cover null, missing and present optionals.
    const auto queue = json::decode<DesktopActionQueue>(R"({"actions":[
        {"action_id":"a1","chat_id":null,"tool":"desktop_click","args":{},"preview":"Click"},
        {"action_id":"a2","chat_id":"c","agent_id":"g","agent_run_id":"r","tool":"desktop_type",
         "args":{"text":"hi","n":1,"x":null},"preview":""}]})");
    // An assertion rather than an expectation, because the indexing below would be out of bounds
    // on a shorter list.
    ASSERT_EQ(queue.actions.size(), 2u);
    EXPECT_EQ(queue.actions[0].chatId, std::nullopt);
    EXPECT_TRUE(queue.actions[0].args.empty());
    EXPECT_EQ(queue.actions[1].chatId, "c");
    EXPECT_EQ(queue.actions[1].agentRunId, "r");
    EXPECT_EQ(queue.actions[1].args.at("n"), CompanionJSONValue::int_(1));
    // A null argument stays in the map as a null value instead of being dropped, so a tool can
    // tell it from an argument that was not given.
    EXPECT_TRUE(queue.actions[1].args.at("x").isNull());

    EXPECT_TRUE(json::decode<DesktopActionQueue>(R"({"actions":[]})").actions.empty());
}

TEST(DesktopActionQueueTest, OneMalformedItemFailsTheWholeQueue)
{
    // The first action is valid and the second lacks args, so the path ends up at index 1. An
    // empty args object is fine, a missing one is not.
    const auto noArgs = decodeFailure<DesktopActionQueue>(
        R"({"actions":[{"action_id":"a","tool":"t","args":{},"preview":"p"},{"action_id":"b","tool":"t","preview":"p"}]})");
    EXPECT_EQ(noArgs.path(), "actions[1].args");
    decodeFailure<DesktopActionQueue>(R"({"actions":[{"action_id":"a","tool":null,"args":{},"preview":"p"}]})");
    // A reply without the actions key is an error, not an empty queue.
    decodeFailure<DesktopActionQueue>(R"({})");
}

TEST(DesktopResultTest, RequestWritesStatusTextAndPayloadOnlyWhenPresent)
{
    EXPECT_EQ(json::encode(DesktopResultRequest { "dev", DesktopResultStatus::refused, std::nullopt }),
        R"({"device_id":"dev","status":"refused"})");
    // The payload is an optional map: without a value its key is omitted, as in the check above,
    // and with one it is written after the status.
    const DesktopResultRequest withReason { "dev", DesktopResultStatus::failed,
        std::map<std::string, CompanionJSONValue> { { "reason", CompanionJSONValue::string("no") } } };
    EXPECT_EQ(json::encode(withReason), R"({"device_id":"dev","status":"failed","payload":{"reason":"no"}})");
}

TEST(DesktopResultTest, StatusDecodesOnlyFromItsThreeTexts)
{
    EXPECT_EQ(json::decode<DesktopResultStatus>(R"("executed")"), DesktopResultStatus::executed);
    // These are raw JSON texts, so the last one is a number while the others are strings with the
    // wrong case or an unlisted word.
    for (const char* bad : { R"("Executed")", R"("done")", "1" })
        decodeFailure<DesktopResultStatus>(bad);
}

TEST(DesktopResultTest, ReplyKeepsAnyStatusText)
{
    // The status in the reply is a plain string, so "queued" is stored as it came, without passing
    // through DesktopResultStatus.
    EXPECT_EQ(json::decode<DesktopResultResponse>(R"({"action_id":"a","status":"queued"})"),
        (DesktopResultResponse { "a", "queued", std::nullopt }));
    EXPECT_EQ(
        json::decode<DesktopResultResponse>(R"({"action_id":"a","status":"executed","run_status":"done"})").runStatus,
        "done");
}

} // namespace
} // namespace vell
