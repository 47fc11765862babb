/*
 * Exercises the JSON codec at the level of nodes: field tables turned into records and back, error
 * paths, strict typed access, malformed input and key lookup. Records describe themselves through
 * a static jsonFields() table, which decode, encode and the test printer all follow. Failures
 * arrive as DecodeError, whose path names the place in the document. Later tests parse one
 * document inside another and then reuse the parser, so state held per thread is checked as well.
 */
#include "Foundation/Json/JsonCodec.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// A per-field codec: a duration sent as whole seconds, kept in milliseconds.
struct SecondsAsMillis {
    // A fractional value such as 1.5 is refused by int64() before the multiplication, so the
    // failure carries the field's own path.
    static std::int64_t decode(const json::Node& node) { return node.int64() * 1000; }
    // Integer division drops part seconds: 30000 becomes 30, but 1999 would become 1 and not
    // survive a round trip.
    static nlohmann::ordered_json encode(std::int64_t millis) { return millis / 1000; }
};

struct Credentials {
    std::string user;
    std::string password;
    static auto jsonFields()
    {
        return std::tuple {
            json::required("user", &Credentials::user),
            json::required("password", &Credentials::password).secret(),
        };
    }
};

// Combines the shapes a path can run through: a list, a map and a field with its own codec. When
// encoded, an empty optional is left out, whereas a withDefault field is written even when empty.
struct Server {
    std::optional<std::int64_t> timeoutMs;
    std::vector<Credentials> logins;
    std::map<std::string, Credentials> byRole;
    std::optional<std::string> embedded; // JSON text decoded inside a codec

    static auto jsonFields()
    {
        return std::tuple {
            json::optional("timeout", &Server::timeoutMs).with<SecondsAsMillis>(),
            json::withDefault("logins", &Server::logins),
            json::withDefault("by_role", &Server::byRole),
            json::optional("embedded", &Server::embedded),
        };
    }
};

namespace {

// Returns the path of the decoding failure. The marker for success is needed because a failure at
// the root has an empty path, as the "[]" case shows.
std::string failurePath(const char* json)
{
    try {
        json::decode<Server>(json);
    } catch (const json::DecodeError& error) {
        return error.path();
    }
    return "<decoded>";
}

TEST(JsonCodecNode, PathsThroughListsMapsAndCustomCodecs)
{
    EXPECT_EQ(failurePath(R"({"logins":[{"user":"a","password":"p"},{"user":"b"}]})"), "logins[1].password");
    EXPECT_EQ(failurePath(R"({"by_role":{"admin":{"user":"a","password":"p"},"ops":{"user":7}}})"), "by_role.ops.user");
    EXPECT_EQ(failurePath(R"({"timeout":1.5})"), "timeout");
    EXPECT_EQ(failurePath(R"({"logins":{}})"), "logins");
    EXPECT_EQ(failurePath(R"([])"), "");

    const auto server = json::decode<Server>(R"({"timeout":30,"by_role":{"ops":{"user":"o","password":"p"}}})");
    EXPECT_EQ(server.timeoutMs, 30000);
    // The timeout returns to seconds, the empty logins list is still written, and the unset
    // embedded field is missing from the output.
    EXPECT_EQ(json::encode(server), R"({"timeout":30,"logins":[],"by_role":{"ops":{"user":"o","password":"p"}}})");
}

TEST(JsonCodecNode, SecretsOfNestedRecordsAreRedacted)
{
    Server server;
    server.logins.push_back({ "a", "s3cret" });
    server.byRole["ops"] = { "o", "t0ken" };
    // PrintToString is what a failed expectation would use, so secrets must be hidden there even
    // when they sit inside a list or a map. The user name stays readable.
    const auto printed = testing::PrintToString(server);
    EXPECT_EQ(printed.find("s3cret"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("t0ken"), std::string::npos) << printed;
    EXPECT_NE(printed.find(R"({"user":"a","password":"<redacted>"})"), std::string::npos) << printed;
}

TEST(JsonCodecNode, StrictAccessorsAndWalking)
{
    // The fourth number is 2^63, one more than a signed 64-bit integer can hold, so it is typed as
    // number rather than integer. The 30-digit value is treated the same way.
    const json::Document document(
        R"({"a":[1,-7,1.5,9223372036854775808,123456789012345678901234567890,true,null,"1"],"b":{"c":{}}})");
    const auto& root = document.root();
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root.size(), 2u);
    EXPECT_FALSE(root.member("missing"));

    const auto a = root.member("a");
    ASSERT_TRUE(a && a->isArray());
    std::vector<json::Node::Type> types;
    a->forEachElement([&types](const json::Node& element) { types.push_back(element.type()); });
    using T = json::Node::Type;
    EXPECT_EQ(types,
        (std::vector<T> { T::integer, T::integer, T::number, T::number, T::number, T::boolean, T::null, T::string }));
    EXPECT_EQ((*a)[1].int64(), -7);
    // 2^63 is a power of two and therefore exact as a double, which permits an exact comparison;
    // the longer number below is rounded.
    EXPECT_EQ((*a)[3].number(), 9223372036854775808.0);
    EXPECT_DOUBLE_EQ((*a)[4].number(), 1.2345678901234568e29);
    EXPECT_EQ((*a)[7].string(), "1");

    // No conversions between JSON types, and each failure names its path.
    const auto expectFailure = [](auto&& read, const char* path) {
        try {
            read();
            ADD_FAILURE() << path << " read";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.path(), path);
        }
    };
    expectFailure([&] { (void)(*a)[5].int64(); }, "a[5]");
    expectFailure([&] { (void)(*a)[0].boolean(); }, "a[0]");
    expectFailure([&] { (void)(*a)[7].number(); }, "a[7]");
    expectFailure([&] { (void)(*a)[2].int64(); }, "a[2]");
    // The array has eight elements, so index 8 is the first one past the end. The error names the
    // array, not a[8].
    expectFailure([&] { (void)(*a)[8]; }, "a");
    // The missing key is appended to the path of the node it was expected in, although no such
    // node exists.
    expectFailure([&] { root.member("b")->member("c")->failMissingKey("d"); }, "b.c.d");

    std::vector<std::string> keys;
    root.forEachMember([&keys](std::string_view key, const json::Node& value) {
        // The key arrives as a view, so it is copied into a string that can be kept after the
        // callback returns.
        keys.emplace_back(key);
        EXPECT_EQ(value.depth(), 1u);
    });
    EXPECT_EQ(keys, (std::vector<std::string> { "a", "b" }));
}

TEST(JsonCodecNode, SoleStringMemberOnlyOfAnObjectOfOneStringMember)
{
    struct Case {
        const char* json;
        std::optional<std::pair<std::string, std::string>> member;
    };
    const Case cases[] = {
        { R"({"text":"a"})", std::pair<std::string, std::string> { "text", "a" } },
        { R"({ "k\u00e9y" : "b\n" })", std::pair<std::string, std::string> { "k\xc3\xa9y", "b\n" } },
        { R"({"":""})", std::pair<std::string, std::string> { "", "" } },
        { R"({"text":"c","x":1})", std::nullopt },
        { R"({"x":1,"text":"d"})", std::nullopt },
        { R"({"text":"e","text":"f"})", std::nullopt },
        { R"({"text":null})", std::nullopt },
        { R"({"text":5})", std::nullopt },
        { R"({"text":{"text":"g"}})", std::nullopt },
        { R"({"text":["h"]})", std::nullopt },
        { R"({})", std::nullopt },
        { R"(["text","i"])", std::nullopt },
        { R"("text")", std::nullopt },
    };
    for (const auto& c : cases) {
        const json::Document document(c.json);
        const auto member = document.root().soleStringMember();
        // Must be an ASSERT: the block below dereferences c.member on the strength of the two
        // having equal presence.
        ASSERT_EQ(member.has_value(), c.member.has_value()) << c.json;
        if (member) {
            EXPECT_EQ(member->key, c.member->first) << c.json;
            EXPECT_EQ(member->text, c.member->second) << c.json;
        }
    }
    // A member's own object, not only the root.
    const json::Document nested(R"({"a":{"text":"j"},"b":{"text":"k","l":"m"}})");
    ASSERT_TRUE(nested.root().member("a")->soleStringMember());
    EXPECT_EQ(nested.root().member("a")->soleStringMember()->text, "j");
    EXPECT_FALSE(nested.root().member("b")->soleStringMember());
}

TEST(JsonCodecNode, RefusesMalformedAndTooDeepDocuments)
{
    // Besides syntax errors, the list holds a lone surrogate escape, a byte that is not valid
    // UTF-8 and two roots in one text. All must be reported as invalidJson, not as a failure of
    // some field.
    for (const char* bad : { "", "{", R"({"a":1,})", "[1 2]", "1 2", "nul", R"("\ud800")", "\"\xff\"", "{'a':1}" }) {
        try {
            json::decode<Server>(bad);
            ADD_FAILURE() << bad << " decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.kind(), json::DecodeError::Kind::invalidJson) << bad;
        }
    }
    // Builds arrays nested to the given depth, so 2 gives "[[]]". The limit itself must be
    // accepted and one level more refused.
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_NO_THROW(json::Document { nested(json::kMaxDepth) });
    EXPECT_THROW(json::Document { nested(json::kMaxDepth + 1) }, json::DecodeError);
    EXPECT_THROW(json::Document { nested(100000) }, json::DecodeError);
}

// A document parsed inside a codec while the outer one is alive on the same
// thread must leave the outer one intact.
struct Envelope {
    Server inner;
    std::string after;
    static auto jsonFields()
    {
        return std::tuple {
            json::required("inner", &Envelope::inner).with<Envelope>(),
            json::required("after", &Envelope::after),
        };
    }
    // This pair of functions lets Envelope serve as the codec of its own inner field. The field
    // holds JSON text in a string, so a second decode starts while the outer document is still
    // being read.
    static Server decode(const json::Node& node) { return json::decode<Server>(node.string()); }
    static nlohmann::ordered_json encode(const Server& server) { return json::encode(server); }
};

TEST(JsonCodecNode, DocumentsNestInsideCodecs)
{
    const auto envelope = json::decode<Envelope>(
        R"({"inner":"{\"logins\":[{\"user\":\"u\",\"password\":\"p\"}]}","after":"still here"})");
    ASSERT_EQ(envelope.inner.logins.size(), 1u);
    EXPECT_EQ(envelope.inner.logins[0].user, "u");
    EXPECT_EQ(envelope.after, "still here");

    try {
        // Both keys of the login are missing; user is reported because it comes first in the
        // Credentials table.
        json::decode<Envelope>(R"({"inner":"{\"logins\":[{}]}","after":"x"})");
        FAIL();
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.path(), "logins[0].user"); // the inner document's own path
    }
    // The thread's parser is reusable afterwards.
    EXPECT_EQ(json::decode<Envelope>(R"({"inner":"{}","after":"y"})").after, "y");
}

TEST(JsonCodecNode, LargeDocumentsDecodeAndReleaseTheirMemory)
{
    std::string big = R"({"logins":[)";
    // The comma goes before each element except the first, since a trailing comma would make the
    // document invalid.
    for (int i = 0; i < 200000; ++i)
        big += std::string(i ? "," : "") + R"({"user":"user)" + std::to_string(i) + R"(","password":"p"})";
    big += "]}";
    const auto server = json::decode<Server>(QByteArray::fromStdString(big));
    ASSERT_EQ(server.logins.size(), 200000u);
    EXPECT_EQ(server.logins.back().user, "user199999");
    // A small document decoded after the large one must not see any of its logins.
    EXPECT_EQ(json::decode<Server>("{}").logins.size(), 0u);
}

// Key matching: every length around the machine words, against keys that
// differ only in their last byte, in the byte after the first word, or in
// length; whichever key is tried first, each finds itself and nothing else.
TEST(JsonCodecNode, KeyIndexFindsExactlyTheTablesKeysWithAnyHint)
{
    // The lengths run through 0, 1, 2, 7, 8, 9, 15, 16, 17 and 24. The two nine-byte keys share
    // their first eight bytes, so comparing just the first word would confuse them.
    const std::vector<std::string_view> keys = { "", "a", "id", "seven_7", "eight_08", "nine_0009", "fifteen_0000015",
        "sixteen_00000016", "seventeen_0000017", "twenty_four_000000000024", "nine_0008" };
    const json::KeyIndex index(keys.data(), keys.size());
    std::vector<std::string> probes(keys.begin(), keys.end());
    for (const std::string_view key : keys) {
        if (key.empty())
            continue;
        std::string last(key);
        // A flipped byte can produce another real key: nine_0009 turns into nine_0008. The
        // expected index is therefore looked up below instead of being taken as a miss.
        last.back() ^= 1;
        probes.push_back(last);
        probes.push_back(std::string(key) + "x");
        // Shortening can also reach a real key: "a" becomes the empty key at index 0.
        probes.push_back(std::string(key.substr(0, key.size() - 1)));
        if (key.size() > 8) {
            std::string ninth(key);
            ninth[8] ^= 1;
            probes.push_back(ninth);
        }
    }
    for (const std::string& probe : probes) {
        // The parser's strings are padded: so is each probe.
        std::string padded = probe + std::string(16, '\xff');
        // The view ends before the padding, so the 0xff bytes may be read but must not affect the
        // match.
        const std::string_view text(padded.data(), probe.size());
        const auto named = std::find(keys.begin(), keys.end(), probe);
        // A key that is not in the table is expected to give the table's size, one past the last
        // valid index.
        const std::size_t expected = named == keys.end() ? keys.size() : std::size_t(named - keys.begin());
        // The hint runs up to and including the table's size, so a hint that names no key must
        // work too. It may never change the result.
        for (std::size_t hint = 0; hint <= keys.size(); ++hint)
            EXPECT_EQ(index.findPadded(text, hint), expected) << "probe \"" << probe << "\" hint " << hint;
    }
}

} // namespace
} // namespace vell
