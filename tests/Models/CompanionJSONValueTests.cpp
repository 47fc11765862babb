/*
 * Runs one typed suite over both free-form JSON values, so that decoding, equality, round trips
 * and the nesting limit are held to the same expectations for each. Plain tests after it cover
 * what is particular: the accessors of JSONValue and the error each type reports for nesting that
 * goes too deep. A behaviour meant for both types belongs in the typed suite; one that differs
 * belongs in the plain tests.
 */
#include "Models/CompanionJSONValue.h"
#include "Models/JSONValue.h"
#include "Models/RecordsTestHelpers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace vell {
namespace {

using recordstest::decodeFailure;

// A document nesting `depth` arrays around a 1.
std::string nestedArrays(std::size_t depth)
{
    // A depth of 2 gives "[[1]]".
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

// The two free-form values share their cases, coding and equality; only the
// decode order and the failures differ. These cases hold for both.
template <class V> class FreeFormValueTest : public ::testing::Test {
};

using FreeFormTypes = ::testing::Types<JSONValue, CompanionJSONValue>;
TYPED_TEST_SUITE(FreeFormValueTest, FreeFormTypes);

TYPED_TEST(FreeFormValueTest, DecodesEachJsonTypeToItsOwnCase)
{
    using V = TypeParam;
    using Kind = typename V::Kind;
    struct Case {
        const char* json;
        Kind kind;
    };
    // The rows around the 64-bit limits matter most: 9223372036854775807 is still an integer, and
    // one more becomes a double instead of failing. 0 and 1 must not turn into booleans, and
    // quoted numbers and booleans stay strings.
    const Case cases[] = {
        { "true", Kind::bool_ },
        { "false", Kind::bool_ },
        { "0", Kind::int_ },
        { "1", Kind::int_ },
        { "-7", Kind::int_ },
        { "9223372036854775807", Kind::int_ },
        { "-9223372036854775808", Kind::int_ },
        { "9223372036854775808", Kind::double_ },
        { "1.5", Kind::double_ },
        { "\"1\"", Kind::string },
        { "\"true\"", Kind::string },
        { "null", Kind::null },
        { "[]", Kind::array },
        { "{}", Kind::object },
    };
    for (const auto& c : cases)
        EXPECT_EQ(json::decode<V>(c.json).kind(), c.kind) << c.json;

    EXPECT_EQ(json::decode<V>("1"), V::int_(1));
    EXPECT_EQ(json::decode<V>("true"), V::bool_(true));
    EXPECT_EQ(json::decode<V>("-7"), V::int_(-7));
    // 9223372036854775808 is 2 to the power 63, which a double holds exactly, so comparing for
    // equality is sound.
    EXPECT_EQ(json::decode<V>("9223372036854775808"), V::double_(9223372036854775808.0));
    EXPECT_EQ(json::decode<V>("\"1\""), V::string("1"));
}

TYPED_TEST(FreeFormValueTest, DecodesNestedValuesKeepingNullMembers)
{
    using V = TypeParam;
    const V expected = V::array({ V::int_(1), V::string("a"), V::null(), V::array({ V::bool_(true) }),
        V::object({ { "k", V::null() }, { "n", V::double_(2.5) } }) });
    EXPECT_EQ(json::decode<V>(R"([1, "a", null, [true], {"k": null, "n": 2.5}])"), expected);
}

TYPED_TEST(FreeFormValueTest, EqualityIsByCaseAndPayload)
{
    using V = TypeParam;
    // The case is compared before the number counts: an integer 1 and a double 1.0 differ even
    // though they are numerically equal.
    EXPECT_NE(V::int_(1), V::double_(1.0));
    EXPECT_NE(V::string("1"), V::int_(1));
    EXPECT_NE(V::object({}), V::array({}));
    EXPECT_NE(V::object({}), V::null());
    EXPECT_EQ(V::null(), V::null());
    EXPECT_EQ(V::double_(0.0), V::double_(-0.0));
    // Doubles follow the usual floating-point rules, so a NaN is unequal even to itself, while the
    // two zeros above are equal.
    const auto nan = V::double_(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NE(nan, nan);
    EXPECT_NE(V::array({ V::int_(1), V::int_(2) }), V::array({ V::int_(2), V::int_(1) }));
    // Member order in an object does not affect equality, in contrast to the element order of the
    // arrays above.
    EXPECT_EQ(json::decode<V>(R"({"a": 1, "b": [true, null]})"), json::decode<V>(R"({"b": [true, null], "a": 1})"));
}

TYPED_TEST(FreeFormValueTest, RoundTripsThroughItsEncoding)
{
    using V = TypeParam;
    const char* documents[] = {
        R"({"a":1,"b":"x","c":null,"d":[true,false,-3],"e":{"f":2.5},"g":[]})",
        "null",
        "[{}]",
        R"("text with \"quotes\" and \n")",
    };
    for (const char* document : documents) {
        const V value = json::decode<V>(document);
        // This check relies on the type's own decoder both ways. The next one compares the encoded
        // text with the source through the JSON library, so a mistake that encoding and decoding
        // share would still show.
        EXPECT_EQ(json::decode<V>(json::encode(value)), value) << document;
        EXPECT_EQ(nlohmann::json::parse(json::encode(value)), nlohmann::json::parse(document)) << document;
    }
}

TYPED_TEST(FreeFormValueTest, RefusesToEncodeANonFiniteDouble)
{
    using V = TypeParam;
    EXPECT_THROW(json::encode(V::double_(std::numeric_limits<double>::infinity())), json::EncodeError);
    // JSON has no way to write NaN or infinity, and one buried in an object must fail the whole
    // encoding.
    EXPECT_THROW(json::encode(V::object({ { "x", V::double_(std::nan("")) } })), json::EncodeError);
}

TYPED_TEST(FreeFormValueTest, NestingBeyondTheLimitFailsToDecodeAndEncode)
{
    using V = TypeParam;
    EXPECT_NO_THROW(json::decode<V>(nestedArrays(kMaxFreeFormNesting)));
    EXPECT_THROW(json::decode<V>(nestedArrays(kMaxFreeFormNesting + 1)), json::DecodeError);
    // Far beyond the limit the result must still be a DecodeError, so deep input has to be turned
    // away before recursion can exhaust the stack.
    EXPECT_THROW(json::decode<V>(nestedArrays(100000)), json::DecodeError);

    V deep = V::int_(1);
    // Wraps the integer in exactly as many arrays as the limit allows; the integer itself does not
    // count as a level.
    for (std::size_t i = 0; i < kMaxFreeFormNesting; ++i)
        deep = V::array({ deep });
    EXPECT_NO_THROW(json::encode(deep));
    // One object around the arrays goes a single level past the limit, which shows that objects
    // and arrays count alike.
    deep = V::object({ { "k", deep } });
    EXPECT_THROW(json::encode(deep), json::EncodeError);
}

TEST(JSONValueTest, AccessorsGivePayloadsOfTheirOwnCaseOnly)
{
    EXPECT_EQ(JSONValue::string("a").stringValue(), "a");
    EXPECT_EQ(JSONValue::int_(5).stringValue(), std::nullopt);
    EXPECT_EQ(JSONValue::int_(5).intValue(), 5);
    // Accessors do not convert: 2.0 is not offered as an integer, nor 0 as a boolean.
    EXPECT_EQ(JSONValue::double_(2.0).intValue(), std::nullopt);
    // The result is an optional holding false, which is different from an empty one.
    EXPECT_EQ(JSONValue::bool_(false).boolValue(), false);
    EXPECT_EQ(JSONValue::int_(0).boolValue(), std::nullopt);
    const auto object = JSONValue::object({ { "k", JSONValue::null() } });
    ASSERT_TRUE(object.objectValue().has_value());
    EXPECT_EQ(object.objectValue()->at("k"), JSONValue::null());
    EXPECT_EQ(JSONValue::array({}).objectValue(), std::nullopt);
}

TEST(JSONValueTest, MembersDecodeThroughMapsAndNullStaysExplicit)
{
    const auto map = json::decode<std::map<std::string, JSONValue>>(R"({"a": null, "b": 1})");
    ASSERT_EQ(map.size(), 2u);
    // A null member stays in the map as a null value, so the key is written again on encoding.
    EXPECT_TRUE(map.at("a").isNull());
    EXPECT_EQ(json::encode(map), R"({"a":null,"b":1})");
}

TEST(FreeFormValueErrorTest, NestingTooDeepIsReportedAtTheValueThatNestsTooDeep)
{
    // Nesting past the limit is what a well-formed value can fail on.
    const std::string document = R"({"ok": 1, "command": {"steps": [2, )" + nestedArrays(kMaxFreeFormNesting) + "]}}";
    // "command" is the outermost value: the array at index 1 of "steps" opens
    // its third level, so the 62nd array inside that one is the 65th.
    std::string deepPath = "command.steps[1]";
    // The surrounding map is not a free-form value and adds no level. The count of 62 is the limit
    // of 64 less the two levels of "command" and "steps", so it and the message texts below must
    // change along with the limit.
    for (int i = 0; i < 62; ++i)
        deepPath += "[0]";

    const auto general = decodeFailure<std::map<std::string, JSONValue>>(document);
    EXPECT_EQ(general.path(), deepPath);
    EXPECT_EQ(general.reason(), "Cannot decode JSONValue: nested deeper than 64 levels");

    const auto companion = decodeFailure<std::map<std::string, CompanionJSONValue>>(document);
    // Both types blame the same value; only the wording of the reason differs, as JSONValue puts
    // its own name in front.
    EXPECT_EQ(companion.path(), deepPath);
    EXPECT_EQ(companion.reason(), "nested deeper than 64 levels");
}

} // namespace
} // namespace vell
