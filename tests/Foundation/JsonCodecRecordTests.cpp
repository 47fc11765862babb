/*
 * Checks how whole records decode and encode from their field tables. Keys may come in any order,
 * repeat or be unknown, yet the table's order decides both the encoded order and which of several
 * failures is reported. Decoding starts from a record's initial values, which remain where a
 * non-required key is absent or null. The sample types nest in one another, so the same rules are
 * tried at the root, inside records and inside lists, and a last group checks that secret values
 * stay out of error messages.
 */
#include "Foundation/Json/JsonCodec.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

enum class Colour { red, dark_blue };

// The order of the table below is part of the behaviour under test: id, then count, then colours
// decide which failure is reported first, and moving an entry changes the expected paths and
// output.
struct Swatch {
    std::string id;
    std::optional<std::string> label;
    std::int64_t count = 0;
    // The initial value is true, so a test can tell an absent or null key from one that was
    // decoded as false.
    bool active = true;
    std::vector<Colour> colours;
    std::optional<std::string> token;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("id", &Swatch::id),
            json::optional("label", &Swatch::label),
            json::required("count", &Swatch::count),
            json::withDefault("active", &Swatch::active),
            json::withDefault("colours", &Swatch::colours),
            json::optional("token", &Swatch::token).secret(),
        };
    }
};

struct Palette {
    std::vector<Swatch> swatches;
    std::map<std::string, std::int64_t> weights;
    static auto jsonFields()
    {
        return std::tuple {
            json::required("swatches", &Palette::swatches),
            json::withDefault("weights", &Palette::weights),
        };
    }
};

} // namespace vell

// The specialisation has to be visible before any code that makes the codec use Colour is
// instantiated, and it belongs to vell::json, which is why the namespace is closed above and
// reopened below. The name appears in the message for an unknown value.
template <> struct vell::json::EnumStrings<vell::Colour> {
    static constexpr std::string_view name = "Colour";
    static constexpr std::array<std::pair<vell::Colour, std::string_view>, 2> values { {
        { vell::Colour::red, "red" },
        { vell::Colour::dark_blue, "dark_blue" },
    } };
};

namespace vell {
namespace {

TEST(JsonCodecRecord, DecodesAndEncodesInTableOrder)
{
    // The document puts count before id and adds an unknown key. The encoded text further down
    // follows the table instead, and leaves out the null label and the token that was never given.
    const auto swatch
        = json::decode<Swatch>(R"({"count":3,"extra":[1,2],"id":"a","colours":["dark_blue","red"],"label":null})");
    EXPECT_EQ(swatch.id, "a");
    EXPECT_EQ(swatch.label, std::nullopt);
    EXPECT_EQ(swatch.count, 3);
    EXPECT_TRUE(swatch.active);
    EXPECT_EQ(swatch.colours, (std::vector<Colour> { Colour::dark_blue, Colour::red }));
    EXPECT_EQ(json::encode(swatch), R"({"id":"a","count":3,"active":true,"colours":["dark_blue","red"]})");
}

TEST(JsonCodecRecord, ReportsFirstFailingKeyWithItsPath)
{
    // The third swatch has two bad fields, count and colours. Because count comes earlier in the
    // table, it is the one reported; the next case repairs count and so reaches the colour.
    try {
        json::decode<Palette>(R"({"swatches":[{"id":"a","count":1},{"id":"b","count":2},)"
                              R"({"id":"c","count":1.5,"colours":["green"]}]})");
        FAIL() << "decoded";
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.path(), "swatches[2].count");
        EXPECT_EQ(error.kind(), json::DecodeError::Kind::invalidValue);
    }
    try {
        json::decode<Palette>(R"({"swatches":[{"id":"a","count":1,"colours":["green"]}]})");
        FAIL() << "decoded";
    } catch (const json::DecodeError& error) {
        // The path goes down to the element of the list, not just to the colours field.
        EXPECT_EQ(error.path(), "swatches[0].colours[0]");
        EXPECT_EQ(error.reason(), "Unknown Colour value: 'green'");
    }
    try {
        // A required key that is absent has its own kind of error, and its path names the key as
        // if it were there.
        json::decode<Palette>(R"({"swatches":[{"count":1}]})");
        FAIL() << "decoded";
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.path(), "swatches[0].id");
        EXPECT_EQ(error.kind(), json::DecodeError::Kind::missingKey);
    }
}

TEST(JsonCodecRecord, ARepeatedKeyGivesItsLastValueInRecordsAndMapsAlike)
{
    // Both keys are repeated, and the last value wins for each. The map below does the same: "a"
    // is first 1 and then 3, and ends as 3.
    const auto swatch = json::decode<Swatch>(R"({"id":"first","count":1,"id":"last","count":2})");
    EXPECT_EQ(swatch.id, "last");
    EXPECT_EQ(swatch.count, 2);
    const auto palette = json::decode<Palette>(R"({"swatches":[],"weights":{"a":1,"b":2,"a":3}})");
    EXPECT_EQ(palette.weights, (std::map<std::string, std::int64_t> { { "a", 3 }, { "b", 2 } }));
    // A bad first value is replaced before anything decodes it; a bad last
    // value fails at its key.
    EXPECT_EQ(json::decode<Swatch>(R"({"id":5,"count":1,"id":"ok"})").id, "ok");
    EXPECT_THROW(json::decode<Swatch>(R"({"id":"ok","count":1,"id":5})"), json::DecodeError);
    const json::Document document(R"({"k":1,"k":2})");
    // Looking up a member directly on a node follows the same rule as decoding into a record.
    EXPECT_EQ(document.root().member("k")->int64(), 2);
}

TEST(JsonCodecRecord, TheKeysOrderNeverChangesWhatDecodesOrWhichFailureIsReported)
{
    // Two failures, the later one of the table first in the document: the
    // table's first is reported, also inside a list.
    const struct {
        const char* json;
        const char* path;
    } failures[] = {
        { R"({"swatches":[{"count":1.5,"id":5}]})", "swatches[0].id" },
        { R"({"swatches":[{"id":"a","count":1},{"colours":["green"],"count":"x","id":"b"}]})", "swatches[1].count" },
        { R"({"swatches":[{"colours":["green"],"id":"a"}]})", "swatches[0].count" },
        { R"({"weights":{"a":"x"},"swatches":7})", "swatches" },
    };
    // An absent key takes its turn in table order too: in the third case the missing count is
    // reported ahead of the bad colour. In the fourth, swatches wins over weights although weights
    // comes first in the text.
    for (const auto& failure : failures) {
        try {
            json::decode<Palette>(failure.json);
            ADD_FAILURE() << failure.json << " decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.path(), failure.path) << failure.json;
        }
    }
    // A repeated key whose last value is null leaves the initial value,
    // whatever came before it.
    const auto swatch
        = json::decode<Swatch>(R"({"active":false,"id":"a","count":1,"label":"x","active":null,"label":null})");
    // The earlier false must leave no trace. The final null brings back the initial true, and the
    // label likewise ends up empty.
    EXPECT_TRUE(swatch.active);
    EXPECT_EQ(swatch.label, std::nullopt);
    EXPECT_EQ(json::decode<Swatch>(R"({"label":"x","count":2,"id":"b"})").label, "x");
}

// Has one field for each kind of scalar, with both a required and an optional double, so that
// numbers of different widths can be read next to members that are skipped.
struct Reading {
    std::string name;
    double level = 0;
    std::optional<double> peak;
    std::int64_t samples = 0;
    bool clipped = false;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("name", &Reading::name),
            json::required("level", &Reading::level),
            json::optional("peak", &Reading::peak),
            json::withDefault("samples", &Reading::samples),
            json::withDefault("clipped", &Reading::clipped),
        };
    }
};

TEST(JsonCodecRecord, KeysItDoesNotNameAreSteppedOverWhateverTheyHold)
{
    // Unknown members of every kind between the known ones, numbers of every
    // width among them; any misstep lands on the wrong value or key.
    const auto reading
        = json::decode<Reading>(R"({"a":{"x":{"y":[1,{"z":2}]},"w":-1},"level":7,"b":18446744073709551615,)"
                                R"("peak":18446744073709551615,"c":-2.5e3,"samples":-9007199254740993,)"
                                R"("d":[],"e":{},"f":true,"g":null,"clipped":true,"h":"s","name":"n"})");
    EXPECT_EQ(reading.name, "n");
    // The document writes this as 7 without a fraction; an integer is accepted where a double is
    // wanted.
    EXPECT_EQ(reading.level, 7.0);
    // 2^64 - 1 has no exact double. The literal here rounds in the same way as the parsed value,
    // so the two compare equal.
    EXPECT_EQ(reading.peak, 18446744073709551615.0);
    // This is -(2^53 + 1), which a double cannot hold. Reading it by way of a double would give
    // -9007199254740992, so the check shows that integers keep all their digits.
    EXPECT_EQ(reading.samples, -9007199254740993);
    EXPECT_TRUE(reading.clipped);
    EXPECT_EQ(json::decode<Reading>(R"({"name":"m","level":0.25,"clipped":false})").level, 0.25);
    EXPECT_FALSE(json::decode<Reading>(R"({"clipped":false,"name":"m","level":1})").clipped);
    // The same 2^64 - 1 that a double field accepts is out of range for an integer field. 2.0 is
    // refused as well, even though its value is whole, and neither "1" nor 0 is converted to the
    // type wanted.
    const struct {
        const char* json;
        const char* reason;
    } failures[] = {
        { R"({"name":"m","level":1,"samples":18446744073709551615})",
            "integer out of the 64-bit signed range: 18446744073709551615" },
        { R"({"name":"m","level":1,"samples":2.0})", "expected an integer, found 2" },
        { R"({"name":"m","level":"1"})", "expected a number, found a string" },
        { R"({"name":"m","level":1,"clipped":0})", "expected a boolean, found a number" },
        { R"({"name":1,"level":1})", "expected a string, found a number" },
    };
    for (const auto& failure : failures) {
        try {
            json::decode<Reading>(failure.json);
            ADD_FAILURE() << failure.json << " decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.reason(), failure.reason) << failure.json;
        }
    }
}

// Holds one record as an optional and another directly, the latter with a list of records inside,
// so paths such as palette.swatches[1].id can be formed.
struct Board {
    std::optional<Swatch> pinned;
    Palette palette;
    static auto jsonFields()
    {
        return std::tuple {
            json::optional("pinned", &Board::pinned),
            json::required("palette", &Board::palette),
        };
    }
};

TEST(JsonCodecRecord, RecordsAndListsOfRecordsInsideDecodeAsRecordsAlone)
{
    // Inside another record or a list, a repeated key still gives its last
    // value and a failure its first key in table order, with its whole path.
    const auto board = json::decode<Board>(R"({"pinned":{"id":"p","count":1,"id":"q"},)"
                                           R"("palette":{"swatches":[{"id":"a","count":2},)"
                                           R"({"count":3,"id":"b","count":4,"active":false}]}})");
    // An ASSERT, since the next line dereferences the optional; the size check below guards the
    // indexing in the same way.
    ASSERT_TRUE(board.pinned.has_value());
    EXPECT_EQ(board.pinned->id, "q");
    ASSERT_EQ(board.palette.swatches.size(), 2u);
    EXPECT_EQ(board.palette.swatches[0].id, "a");
    EXPECT_TRUE(board.palette.swatches[0].active);
    // The second swatch gives count twice, 3 and then 4, with id in between, so the repeat is
    // resolved even when the two are not neighbours.
    EXPECT_EQ(board.palette.swatches[1].count, 4);
    EXPECT_FALSE(board.palette.swatches[1].active);
    EXPECT_EQ(json::decode<Board>(R"({"pinned":null,"palette":{"swatches":[]}})").pinned, std::nullopt);

    // Null for a required key is reported just like a missing key. Where the wrong kind of value
    // stands in place of a record or list, the path stops at that value and does not go into its
    // fields.
    const struct {
        const char* json;
        const char* path;
        const char* reason;
    } failures[] = {
        { R"({"palette":{"swatches":[{"id":"a","count":1},7]}})", "palette.swatches[1]",
            "expected an object, found a number" },
        { R"({"palette":{"swatches":[{"id":"a","count":1},{"count":2,"id":null}]}})", "palette.swatches[1].id",
            "required key is missing or null" },
        { R"({"pinned":{"id":"p","count":"1"},"palette":{"swatches":[]}})", "pinned.count",
            "expected an integer, found a string" },
        { R"({"pinned":[],"palette":{"swatches":[]}})", "pinned", "expected an object, found an array" },
        { R"({"palette":{"swatches":{}}})", "palette.swatches", "expected an array, found an object" },
    };
    for (const auto& failure : failures) {
        try {
            json::decode<Board>(failure.json);
            ADD_FAILURE() << failure.json << " decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.path(), failure.path) << failure.json;
            EXPECT_EQ(error.reason(), failure.reason) << failure.json;
        }
    }
    try {
        json::decode<std::vector<Swatch>>(R"([{"id":"a","count":1},{"id":"b","count":1,"label":5}])");
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodeError& error) {
        // With a list at the root there is no field name to start from, so the path begins with
        // the index.
        EXPECT_EQ(error.path(), "[1].label");
    }
}

// Marks four differently typed fields as secret because each type fails in its own way: a bad URL,
// a bad time, an unknown enum name and an unsuitable number. Any of those reasons could quote the
// value.
struct SecretLink {
    Url url;
    std::optional<Timestamp> expires;
    std::optional<Colour> shade;
    std::optional<std::int64_t> pin;
    static auto jsonFields()
    {
        return std::tuple {
            json::required("url", &SecretLink::url).secret(),
            json::optional("expires", &SecretLink::expires).secret(),
            json::optional("shade", &SecretLink::shade).secret(),
            json::optional("pin", &SecretLink::pin).secret(),
        };
    }
};

TEST(JsonCodecRecord, AFailingSecretFieldNeverQuotesItsValue)
{
    // The secret searched for is a fragment of the value, so a message that quotes just part of it
    // fails too: 271828 is the whole part of 271828.5, and 1844674407 the first ten digits of the
    // large integer.
    const struct {
        const char* json;
        const char* path;
        const char* secret;
    } cases[] = {
        { R"({"url":"sig=hunter2 not a url"})", "url", "hunter2" },
        { R"({"url":"https://a.example/s","expires":"hunter2"})", "expires", "hunter2" },
        { R"({"url":"https://a.example/s","shade":"hunter2"})", "shade", "hunter2" },
        { R"({"url":"https://a.example/s","pin":271828.5})", "pin", "271828" },
        { R"({"url":"https://a.example/s","pin":18446744073709551615})", "pin", "1844674407" },
        // A long value, which a reason quotes by its head.
        { R"({"url":"sig=hunter2hunter2hunter2hunter2hunter2hunter2hunter2hunter2hunter2hunter2 not a url"})", "url",
            "hunter2" },
    };
    for (const auto& c : cases) {
        try {
            json::decode<SecretLink>(c.json);
            ADD_FAILURE() << c.json << " decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.path(), c.path) << c.json;
            // The complete message is searched, and the marker must be present as well, so a
            // message that merely omitted the value would not pass.
            EXPECT_EQ(error.message().find(c.secret), std::string::npos) << error.message();
            EXPECT_NE(error.message().find("<redacted>"), std::string::npos) << error.message();
        }
    }
    // The same failures outside a secret still name the value.
    try {
        // Decoding the bare type involves no field table and hence no secret mark. It proves that
        // the reason does quote the value by default, without which the checks above would show
        // nothing.
        json::decode<Url>(R"("sig=hunter2 not a url")");
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodeError& error) {
        EXPECT_NE(error.message().find("hunter2"), std::string::npos) << error.message();
    }
}

} // namespace
} // namespace vell
