/*
 * Checks the JSON form of a live transcript segment: which keys it writes, how an absent speaker
 * is treated and which inputs the decoder refuses. The failure cases start from one complete JSON
 * text and use the helpers to replace or remove a single member, so the path in the error must
 * name that member.
 */
#include "Models/LiveTranscriptSegment.h"
#include "RecordsTestHelpers.h"

#include <gtest/gtest.h>

using namespace vell;
using namespace vell::recordstest;
using Kind = json::DecodeError::Kind;

namespace {

// end_ms is 2^53 + 1, which a double cannot hold: a detour through one would give
// 9007199254740992.
constexpr std::string_view kSegment
    = R"({"text":"Привет","speaker":"0","is_final":true,"start_ms":-63,"end_ms":9007199254740993,"confidence":0.5})";

TEST(LiveTranscriptSegment, AnAbsentSpeakerIsLeftOutAndReadBackAbsent)
{
    LiveTranscriptSegment segment { "hello", std::nullopt, false, 10, 20, 0 };
    EXPECT_EQ(encodedKeys(segment), (std::set<std::string> { "text", "is_final", "start_ms", "end_ms", "confidence" }));
    const auto back = json::decode<LiveTranscriptSegment>(json::encode(segment));
    EXPECT_FALSE(back.speaker);
    EXPECT_EQ(back.text, "hello");
    EXPECT_EQ(back.endMs, 20);

    // An explicit null reads the same as a missing speaker.
    EXPECT_FALSE(json::decode<LiveTranscriptSegment>(withMember(kSegment, "speaker", "null")).speaker);
}

TEST(LiveTranscriptSegment, EveryFieldRoundTripsWhole)
{
    const auto segment = json::decode<LiveTranscriptSegment>(kSegment);
    EXPECT_EQ(segment.speaker, "0");
    EXPECT_TRUE(segment.isFinal);
    EXPECT_EQ(segment.startMs, -63);
    EXPECT_EQ(segment.endMs, 9007199254740993);
    EXPECT_EQ(roundTrip<LiveTranscriptSegment>(kSegment), nlohmann::json::parse(kSegment));
}

TEST(LiveTranscriptSegment, NothingIsDefaulted)
{
    for (const char* key : { "text", "is_final", "start_ms", "end_ms", "confidence" }) {
        const auto error = decodeFailure<LiveTranscriptSegment>(withoutMember(kSegment, key));
        EXPECT_EQ(error.kind(), Kind::missingKey) << key;
        EXPECT_EQ(error.path(), key);
    }
    // Wrong JSON types are not converted: "0" is no integer, 1.5 is not cut to 1, and 1 does not
    // stand for true.
    EXPECT_EQ(decodeFailure<LiveTranscriptSegment>(withMember(kSegment, "start_ms", R"("0")")).path(), "start_ms");
    EXPECT_EQ(decodeFailure<LiveTranscriptSegment>(withMember(kSegment, "end_ms", "1.5")).path(), "end_ms");
    EXPECT_EQ(decodeFailure<LiveTranscriptSegment>(withMember(kSegment, "is_final", "1")).path(), "is_final");
}

} // namespace
