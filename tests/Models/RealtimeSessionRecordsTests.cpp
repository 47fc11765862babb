/*
 * Checks the records used to open realtime transcription and voice sessions. Session replies are
 * decoded from JSON text, with optional keys present, absent or null, and broken variants must
 * fail with a path naming the bad key. Requests are encoded and compared as exact text, so the
 * order of their members counts too. Two tests also make sure that the debug text of a decoded
 * reply does not show its token or signed URL.
 */
#include "Models/RealtimeTranscriptionSessionConfig.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;
using recordstest::encodedKeys;

// The required members without the surrounding braces, so that a test can append more members,
// starting with a comma, before it closes the object.
constexpr const char* kRequired = R"("provider":"deepgram","token":"tok","expires_in_seconds":60,"sample_rate":16000,)"
                                  R"("audio_format":"linear16","language":"en","channels":1,"model":"nova-3")";

TEST(RealtimeTranscriptionSessionConfigTest, DecodesWithAndWithoutItsOptionalKeys)
{
    const auto bare = json::decode<RealtimeTranscriptionSessionConfig>("{" + std::string(kRequired) + "}");
    EXPECT_EQ(bare.sampleRate, 16000);
    EXPECT_EQ(bare.keepAliveIntervalSeconds, std::nullopt);
    EXPECT_EQ(bare.websocketURL, std::nullopt);
    // Absent optional members leave no key behind; they are not written as null.
    EXPECT_EQ(encodedKeys(bare),
        (std::set<std::string> { "provider", "token", "expires_in_seconds", "sample_rate", "audio_format", "language",
            "channels", "model" }));

    const auto full = json::decode<RealtimeTranscriptionSessionConfig>("{" + std::string(kRequired)
        + R"(,"keep_alive_interval_seconds":5,"commit_strategy":"vad","no_verbatim":false,)"
          R"("websocket_url":"wss://api.example/v1/listen","auth_scheme":"bearer"})");
    EXPECT_EQ(full.keepAliveIntervalSeconds, 5);
    EXPECT_EQ(full.noVerbatim, false);
    EXPECT_EQ(full.authScheme, "bearer");
    // The 8 required keys plus the 5 optional ones given above. no_verbatim counts although it is
    // false, because a present false differs from an absent value.
    EXPECT_EQ(encodedKeys(full).size(), 13u);

    const auto nullKeepAlive = json::decode<RealtimeTranscriptionSessionConfig>(
        "{" + std::string(kRequired) + R"(,"keep_alive_interval_seconds":null})");
    EXPECT_EQ(nullKeepAlive.keepAliveIntervalSeconds, std::nullopt);
}

TEST(RealtimeTranscriptionSessionConfigTest, EveryRequiredKeyAndTypeCounts)
{
    for (const char* key :
        { "provider", "token", "expires_in_seconds", "sample_rate", "audio_format", "language", "channels", "model" }) {
        // Parsed afresh on each pass, so that exactly one key is missing at a time.
        auto document = nlohmann::json::parse("{" + std::string(kRequired) + "}");
        document.erase(key);
        EXPECT_EQ(decodeFailure<RealtimeTranscriptionSessionConfig>(document.dump()).path(), key);
    }
    auto textRate = nlohmann::json::parse("{" + std::string(kRequired) + "}");
    textRate["sample_rate"] = "16000";
    EXPECT_EQ(decodeFailure<RealtimeTranscriptionSessionConfig>(textRate.dump()).path(), "sample_rate");
}

TEST(RealtimeTranscriptionSessionConfigTest, TheTokenIsNeverPrinted)
{
    const auto config = json::decode<RealtimeTranscriptionSessionConfig>("{" + std::string(kRequired) + "}");
    // The closing quote belongs to the search text: the key name token also starts with tok and
    // would match without it.
    EXPECT_EQ(json::debugString(config).find("tok\""), std::string::npos);
}

TEST(RealtimeSessionRequestTest, EncodeExactlyTheirMembers)
{
    EXPECT_EQ(
        json::encode(CreateRealtimeTranscriptionSessionRequest { "en", 1, RealtimeTranscriptionPurpose::dictation }),
        R"({"language":"en","channels":1,"purpose":"dictation"})");
    // Enum text is case-sensitive. The returned error is not needed, since decodeFailure itself
    // fails the test if the text decodes.
    decodeFailure<CreateRealtimeTranscriptionSessionRequest>(R"({"language":"en","channels":1,"purpose":"Dictation"})");

    // The three absent members are left out, while include_conversation_id is written even when
    // false.
    EXPECT_EQ(json::encode(CreateRealtimeVoiceSessionRequest {
                  RealtimeVoiceMode::conversation, std::nullopt, false, std::nullopt, std::nullopt }),
        R"({"mode":"conversation","include_conversation_id":false})");
    EXPECT_EQ(
        json::encode(CreateRealtimeVoiceSessionRequest { RealtimeVoiceMode::recording, "agent-7", true, "b", "prod" }),
        R"({"mode":"recording","agent_id":"agent-7","include_conversation_id":true,"branch_id":"b","environment":"prod"})");
}

TEST(RealtimeVoiceSessionTest, KeepsAnyModeText)
{
    const auto session = json::decode<RealtimeVoiceSession>(
        R"({"provider":"p","mode":"duplex","agent_id":"a","signed_url":"wss://x?sig=1","expires_in_seconds":30})");
    // The mode in the reply is kept as plain text, so a value that the request enum tests do not
    // use still decodes.
    EXPECT_EQ(session.mode, "duplex");
    EXPECT_EQ(session.branchId, std::nullopt);
    EXPECT_EQ(json::debugString(session).find("sig=1"), std::string::npos);
}

} // namespace
} // namespace vell
