/*
 * Checks the JSON codec and its date, UUID and URL types by decoding text into structs and
 * encoding structs into text. Sample and SampleBatch describe themselves through jsonFields(), and
 * that table steers decoding, encoding and debug printing alike. Two parameterised suites walk
 * tables of short cases, one for decoding rules and one for date forms, while the plain tests
 * cover round trips, refusals, redaction and byte damage. The last two tests hold the direct text
 * writer against the tree built by json::toJson and written by json::dump, in output and in
 * failure reason.
 */
#include "Foundation/Json/JsonCodec.h"
#include "Foundation/Json/ServerDate.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One field of each kind under optional keys, beside a required key and a
// default, so that one table can walk the recurring rules.
struct Sample {
    // The one required key. RuleCase tables leave it out because the test body puts it in front of
    // each case's members.
    std::string name;
    std::optional<std::string> text;
    std::optional<std::int64_t> count;
    std::optional<int> small;
    std::optional<bool> flag;
    std::optional<double> ratio;
    std::optional<Timestamp> at;
    std::optional<Uuid> id;
    std::optional<Url> link;
    // Declared through withDefault: an absent or null key leaves the 7 in place, and encoding
    // writes the value even when it still equals 7.
    std::int64_t level = 7;
    std::optional<std::string> password;

    // The order of this tuple is behaviour, not style. Encoding writes keys in this order, and
    // when several keys are bad the decoder reports the one listed first here. Moving a line
    // changes the texts and paths expected below.
    static auto jsonFields()
    {
        return std::tuple {
            json::required("name", &Sample::name),
            json::optional("text", &Sample::text),
            json::optional("count", &Sample::count),
            json::optional("small", &Sample::small),
            json::optional("flag", &Sample::flag),
            json::optional("ratio", &Sample::ratio),
            json::optional("at", &Sample::at),
            json::optional("id", &Sample::id),
            json::optional("link", &Sample::link),
            json::withDefault("level", &Sample::level),
            json::optional("password", &Sample::password).secret(),
        };
    }
};

namespace {

using Kind = json::DecodeError::Kind;
using namespace std::chrono;

// One row of the decoding table. Build rows with ok() or bad(), so that a failure kind and a path
// are set together.
struct RuleCase {
    const char* members; // the object's members besides "name"
    std::optional<Kind> failure; // no value: decodes
    // Key at which decoding must fail. It stays empty for rows that decode, where nothing reads it
    // as an expectation.
    const char* path;
};

RuleCase ok(const char* members)
{
    return RuleCase { members, std::nullopt, "" };
}

RuleCase bad(const char* members, Kind kind, const char* path)
{
    return RuleCase { members, kind, path };
}

// The case as its ctest name shows it: the members, then what is expected.
void PrintTo(const RuleCase& rule, std::ostream* out)
{
    *out << (*rule.members ? rule.members : "no other members");
    // Tests the optional itself, not the kind inside it, so a row counts as failing whichever kind
    // it expects.
    if (rule.failure)
        *out << " fails at " << rule.path;
    else
        *out << " decodes";
}

class JsonCodecRules : public testing::TestWithParam<RuleCase> { };

// Runs one row in both directions: a row without a failure must not throw, and a row with one must
// throw that kind at that path. The decoded value is dropped here; values are compared in the
// JsonCodecValues tests.
TEST_P(JsonCodecRules, DecodeOrFailAtPath)
{
    const auto& rule = GetParam();
    // The comma goes in only when there are further members, since {"name":"n",} is not valid
    // JSON. For the row "text":5 the result is {"name":"n","text":5}.
    const std::string json = std::string(R"({"name":"n")") + (*rule.members ? "," : "") + rule.members + "}";
    try {
        json::decode<Sample>(json);
        EXPECT_FALSE(rule.failure) << json << " decoded";
    } catch (const json::DecodeError& error) {
        // Must be an ASSERT: it leaves the test when no failure was expected, so the dereference
        // of rule.failure on the next line never meets an empty optional.
        ASSERT_TRUE(rule.failure) << json << ": " << error.message();
        EXPECT_EQ(error.kind(), *rule.failure) << json << ": " << error.message();
        EXPECT_EQ(error.path(), rule.path) << json;
    }
}

// A wrong JSON type gives typeMismatch, while a right type with an unusable value gives
// invalidValue. For integers the written form counts: 1.0 and 1e3 are refused though their values
// are whole. The 64-bit rows sit on the bounds, so 9223372036854775807 decodes and one more fails;
// small does the same around 2147483647. In the last row link comes first in the text and is bad
// too, yet text is reported because it stands earlier in jsonFields().
INSTANTIATE_TEST_SUITE_P(Table, JsonCodecRules,
    testing::Values(
        // absent and null optionals; unknown keys ignored
        ok(""), ok(R"("text":null,"count":null,"at":null,"id":null,"flag":null)"),
        ok(R"("unknown":{"deep":[1,{"x":null}]})"),
        // wrong types under optional keys
        bad(R"("text":5)", Kind::typeMismatch, "text"), bad(R"("count":"95")", Kind::typeMismatch, "count"),
        bad(R"("flag":1)", Kind::typeMismatch, "flag"), bad(R"("flag":"true")", Kind::typeMismatch, "flag"),
        bad(R"("ratio":"1.5")", Kind::typeMismatch, "ratio"), bad(R"("at":1738315800)", Kind::typeMismatch, "at"),
        bad(R"("text":{})", Kind::typeMismatch, "text"),
        // integers: fractions, bounds, 2^53 + 1 kept exactly
        bad(R"("count":1.5)", Kind::invalidValue, "count"), bad(R"("count":1.0)", Kind::invalidValue, "count"),
        bad(R"("count":1e3)", Kind::invalidValue, "count"), ok(R"("count":9007199254740993)"),
        ok(R"("count":-9223372036854775808)"), ok(R"("count":9223372036854775807)"),
        bad(R"("count":9223372036854775808)", Kind::invalidValue, "count"),
        bad(R"("count":-9223372036854775809)", Kind::invalidValue, "count"),
        bad(R"("count":123456789012345678901234567890)", Kind::invalidValue, "count"), ok(R"("small":2147483647)"),
        bad(R"("small":2147483648)", Kind::invalidValue, "small"),
        bad(R"("small":-2147483649)", Kind::invalidValue, "small"),
        // doubles take integers too
        ok(R"("ratio":2)"), ok(R"("ratio":-0.5e-3)"), ok(R"("ratio":123456789012345678901234567890)"),
        // dates, UUIDs, URLs
        bad(R"("at":"31.01.2025")", Kind::invalidValue, "at"), ok(R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")"),
        bad(R"("id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")", Kind::invalidValue, "id"),
        bad(R"("id":"e621e1f8c36c495a93fc0c247a3e6e5f")", Kind::invalidValue, "id"),
        ok(R"("link":"https://vell.example/s/abc?x=1")"), bad(R"("link":"")", Kind::invalidValue, "link"),
        bad(R"("link":"https://exa mple.com")", Kind::invalidValue, "link"),
        // required and default keys
        ok(R"("level":null)"), bad(R"("level":"7")", Kind::typeMismatch, "level"),
        // table order: the first failing key in the table is reported
        bad(R"("link":"","text":5)", Kind::typeMismatch, "text")));

TEST(JsonCodecValues, AbsentNullAndDefaultDecodeAsDeclared)
{
    // A null level behaves like a missing one, so the member initialiser's 7 survives instead of a
    // type error.
    const auto minimal = json::decode<Sample>(R"({"name":"n","level":null})");
    EXPECT_EQ(minimal.level, 7);
    EXPECT_EQ(minimal.text, std::nullopt);
    // A required key that is absent and one that is null must fail alike, with missingKey at
    // "name".
    for (const char* missing : { R"({"text":"t"})", R"({"name":null})" }) {
        try {
            json::decode<Sample>(missing);
            ADD_FAILURE() << missing << " decoded";
        } catch (const json::DecodeError& error) {
            EXPECT_EQ(error.kind(), Kind::missingKey);
            EXPECT_EQ(error.path(), "name");
        }
    }

    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a decoder passing integers through
    // double would give back 9007199254740992. The ratio is written as the integer 2 and must
    // arrive as 2.0.
    const auto full = json::decode<Sample>(
        R"({"name":"Ёжик","count":9007199254740993,"ratio":2,"level":-1,"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
    EXPECT_EQ(full.name, "Ёжик");
    EXPECT_EQ(full.count, 9007199254740993LL);
    EXPECT_EQ(full.ratio, 2.0);
    EXPECT_EQ(full.level, -1);
    // Guards the dereference below. The id was read in lower case and is printed in upper case.
    ASSERT_TRUE(full.id);
    EXPECT_EQ(full.id->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(JsonCodecValues, EncodesInTableOrderAndLeavesAbsentOptionalsOut)
{
    Sample sample;
    sample.name = "n";
    // Optionals without a value leave no key behind, not even a null, while level appears with its
    // untouched default.
    EXPECT_EQ(json::encode(sample), R"({"name":"n","level":7})");

    // Members are set in a different order from the table, so the expected text shows that
    // jsonFields() decides the order. The false flag is a present value and must be written.
    sample.ratio = 2.5;
    sample.flag = false;
    sample.id = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // The 250 ms are there to be lost: the wire form carries whole seconds, so the text below ends
    // in 09:30:00Z and the decoded date is compared without them.
    sample.at = Timestamp { sys_days { 2025y / 1 / 31 } + 9h + 30min + 250ms };
    sample.link = Url::parse("https://vell.example/s/abc");
    EXPECT_EQ(json::encode(sample),
        R"({"name":"n","flag":false,"ratio":2.5,"at":"2025-01-31T09:30:00Z",)"
        R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","link":"https://vell.example/s/abc","level":7})");

    // What was encoded decodes back to the same values.
    const auto back = json::decode<Sample>(json::encode(sample));
    EXPECT_EQ(back.id, sample.id);
    EXPECT_EQ(back.at, Timestamp { sys_days { 2025y / 1 / 31 } + 9h + 30min });
    EXPECT_EQ(back.link, sample.link);
}

TEST(JsonCodecValues, RefusesWhatJsonCannotCarry)
{
    Sample sample;
    // JSON has no notation for NaN or infinity, so encoding has to throw rather than write a token
    // that no parser accepts.
    for (const double bad : { std::nan(""), std::numeric_limits<double>::infinity() }) {
        sample.ratio = bad;
        EXPECT_THROW(json::encode(sample), json::EncodeError);
    }
    // Each bad value is cleared before the next is set. Otherwise the earlier one would still make
    // encode throw and the next check would pass without testing anything.
    sample.ratio.reset();
    // One year past 9999, the last that fits the four-digit year of the date form.
    sample.at = Timestamp { sys_days { year { 10000 } / 1 / 1 } };
    EXPECT_THROW(json::encode(sample), json::EncodeError);
    sample.at.reset();
    // Neither 0xFF nor 0xFE can occur in UTF-8, so this text cannot become a JSON string.
    sample.text = "\xff\xfe";
    EXPECT_THROW(json::encode(sample), json::EncodeError);
}

TEST(JsonCodecValues, SecretsArePrintedRedacted)
{
    Sample sample;
    sample.name = "n";
    sample.password = "hunter2";
    // Makes json::encode throw, as the test above shows. debugString still has to return text,
    // because it serves logs and failure messages where an exception would hide the real problem.
    sample.ratio = std::nan("");
    const auto printed = json::debugString(sample);
    EXPECT_EQ(printed.find("hunter2"), std::string::npos) << printed;
    EXPECT_NE(printed.find(R"("password":"<redacted>")"), std::string::npos) << printed;
    // GoogleTest prints a Sample through the same redacted form, so a failing comparison does not
    // spill the secret into the test output.
    EXPECT_EQ(testing::PrintToString(sample), printed);
    // Encoding for the wire is not affected.
    sample.ratio.reset();
    // The secret() mark affects printing only; the encoded text must carry the real value, or the
    // receiver would get the placeholder. The NaN had to be reset first for encode to succeed.
    EXPECT_NE(json::encode(sample).find("hunter2"), std::string::npos);
}

// One date text with the instant it stands for, or no value where parseServerDate must refuse it.
struct DateCase {
    const char* text;
    std::optional<Timestamp> expected;
};

void PrintTo(const DateCase& date, std::ostream* out)
{
    *out << '"' << date.text << (date.expected ? "\" parses" : "\" is refused");
}

class ServerDateForms : public testing::TestWithParam<DateCase> { };

TEST_P(ServerDateForms, ParseAsListed)
{
    // Compares optionals, so a refusal and a wrong instant are both caught by the same check.
    EXPECT_EQ(parseServerDate(GetParam().text), GetParam().expected) << GetParam().text;
}

// 2025-01-31 09:30:00 UTC, the instant most accepted rows are expressed against.
const Timestamp kHalfPastNine { sys_days { 2025y / 1 / 31 } + 9h + 30min };

// Offsets are subtracted to reach UTC: 11:30:00.5+02:00 is 09:30:00.5, and 04:00:00-05:30 is
// 09:30:00. Digits beyond microseconds are cut, so .123456789 gives 123456 us. Text without a zone
// is read as UTC, and there a six-digit fraction is accepted but .250 is refused. Refused too are
// a lower-case t or z, an offset without its colon, surrounding characters, second 60 and hour 24.
INSTANTIATE_TEST_SUITE_P(Table, ServerDateForms,
    testing::Values(
        // the four forms, in order
        DateCase { "2025-01-31T09:30:00.250Z", kHalfPastNine + 250ms },
        DateCase { "2025-01-31T09:30:00.123456789+00:00", kHalfPastNine + 123456us },
        DateCase { "2025-01-31T11:30:00.5+02:00", kHalfPastNine + 500ms },
        DateCase { "2025-01-31T09:30:00Z", kHalfPastNine },
        DateCase { "2025-01-31T09:30:00+02:00", kHalfPastNine - 2h },
        DateCase { "2025-01-31T04:00:00-05:30", kHalfPastNine },
        DateCase { "2025-01-31T09:30:00.250000", kHalfPastNine + 250ms },
        DateCase { "2025-01-31T09:30:00", kHalfPastNine },
        DateCase { "2024-02-29T00:00:00Z", Timestamp { sys_days { 2024y / 2 / 29 } } },
        // rejected
        DateCase { "31.01.2025", std::nullopt }, DateCase { "", std::nullopt }, DateCase { "2025-01-31", std::nullopt },
        DateCase { "2025-01-31 09:30:00Z", std::nullopt }, DateCase { "2025-01-31T09:30Z", std::nullopt },
        DateCase { "2025-01-31T09:30:00.250", std::nullopt }, DateCase { "2025-01-31T09:30:00.Z", std::nullopt },
        DateCase { "2025-01-31T09:30:00+0200", std::nullopt }, DateCase { "2025-01-31T09:30:00+24:00", std::nullopt },
        DateCase { "2025-02-29T09:30:00Z", std::nullopt }, DateCase { "2025-13-01T09:30:00Z", std::nullopt },
        DateCase { "2025-01-31T24:00:00Z", std::nullopt }, DateCase { "2025-01-31T09:60:00Z", std::nullopt },
        DateCase { "2025-01-31T09:30:60Z", std::nullopt }, DateCase { "2025-01-31t09:30:00z", std::nullopt },
        DateCase { "2025-01-31T09:30:00Z ", std::nullopt }, DateCase { "+2025-01-31T09:30:00Z", std::nullopt }));

TEST(JsonCodecValues, UtcDatesReadAsTheCalendarHasThem)
{
    // Every day of four centuries around the epoch, the years 0000 and 9999,
    // with and without a fraction, against the calendar's own arithmetic;
    // days that do not exist are refused.
    char text[40];
    const auto check = [&](sys_days day) {
        const year_month_day date { day };
        // Seven microseconds are written as .000007, which catches a parser that drops the leading
        // zeros of a fraction. Late evening also shows up a time that slips into the next day.
        const auto at = Timestamp { day + 23h + 59min + 58s + 7us };
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT23:59:58.000007Z", int(date.year()), unsigned(date.month()),
            unsigned(date.day()));
        EXPECT_EQ(parseServerDate(text), at) << text;
        std::snprintf(text, sizeof text, "%04d-%02u-%02uT23:59:58Z", int(date.year()), unsigned(date.month()),
            unsigned(date.day()));
        // The second text has no fraction, so the expected instant is the same one less those 7
        // us.
        EXPECT_EQ(parseServerDate(text), at - 7us) << text;
    };
    // The end is excluded, so the last day checked is 2199-12-31. The span holds the leap year
    // 2000 as well as 1800, 1900 and 2100, which are not leap years.
    for (sys_days day { 1800y / 1 / 1 }; day < sys_days { 2200y / 1 / 1 }; day += days { 1 })
        check(day);
    // Year 0 is divisible by 400 and so has a 29 February in this calendar; the day after it is
    // checked as well, to catch an offset of one day.
    for (const auto edge : { sys_days { year { 0 } / 1 / 1 }, sys_days { year { 0 } / 2 / 29 },
             sys_days { year { 0 } / 3 / 1 }, sys_days { year { 9999 } / 12 / 31 } })
        check(edge);
    // Century years not divisible by 400 have no 29 February, April has 30 days, and months and
    // days count from 1.
    for (const char* missing : { "1900-02-29T00:00:00Z", "2100-02-29T00:00:00Z", "2025-04-31T00:00:00Z",
             "2025-00-10T00:00:00Z", "2025-01-00T00:00:00Z" })
        EXPECT_EQ(parseServerDate(missing), std::nullopt) << missing;
}

TEST(JsonCodecValues, DatesWithAnyByteOutOfPlaceAreRefused)
{
    // Each place of the usual form, with and without a fraction, holding a
    // byte that does not belong there: bytes next to the digits, letters,
    // bytes above 0x7F, and digits where a separator stands.
    for (const std::string usual : { "2025-01-31T09:30:00Z", "2025-01-31T09:30:00.5Z" }) {
        // The undamaged text has to parse, or the refusals below would prove nothing about the
        // changed byte.
        ASSERT_TRUE(parseServerDate(usual)) << usual;
        // Stops one short of the end, so the closing Z is left as it is.
        for (std::size_t place = 0; place + 1 < usual.size(); ++place) {
            const bool digit = usual[place] >= '0' && usual[place] <= '9';
            // '/' and ':' are the neighbours of '0' and '9' in ASCII, where a range check off by
            // one would let them in. 0xB9 is '9' with its top bit set, which catches code that
            // masks or mishandles signed char.
            for (const char wrong : { '/', ':', 'a', 'Z', '\x80', '\xb9', '\xff', '0', '9' }) {
                // Skips replacements that change nothing, and digits put where a digit belongs,
                // since those can yield another valid date.
                if (wrong == usual[place] || (digit && wrong >= '0' && wrong <= '9'))
                    continue;
                std::string text = usual;
                text[place] = wrong;
                EXPECT_EQ(parseServerDate(text), std::nullopt) << text;
            }
        }
    }
}

TEST(JsonCodecValues, UndecodableDateNamesTheText)
{
    try {
        json::decode<Sample>(R"({"name":"n","at":"31.01.2025"})");
        FAIL();
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.reason(), "Cannot decode date: 31.01.2025");
        // The message is the path, a colon and a space, then the reason; reason() alone carries no
        // path.
        EXPECT_EQ(error.message(), "at: Cannot decode date: 31.01.2025");
    }
    // A long value is named by its head and size alone, never copied whole,
    // and cut between characters.
    const std::string head = std::string(63, 'x') + "\xc3\xa9";
    // 65 + 4194304 bytes, so the reason must end in "(4194369 bytes)" while staying short itself.
    const std::string text = head + std::string(4 * 1024 * 1024, 'y');
    try {
        json::decode<Sample>(R"({"name":"n","at":")" + text + R"("})");
        FAIL();
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.reason(),
            "Cannot decode date: " + std::string(63, 'x') + "… (" + std::to_string(text.size()) + " bytes)");
    }
}

TEST(JsonCodecValues, DateEncodingCutsToWholeSecondsInUtc)
{
    EXPECT_EQ(formatServerDate(kHalfPastNine + 999ms), "2025-01-31T09:30:00Z");
    // Half a second before the epoch is a negative count. Rounding toward zero would give
    // 1970-01-01T00:00:00Z; the cut has to go down to the earlier second.
    EXPECT_EQ(formatServerDate(Timestamp { sys_days { 1969y / 12 / 31 } + 23h + 59min + 59s + 500ms }),
        "1969-12-31T23:59:59Z");
    // A year below 0000 has no four-digit form, so the result is empty instead of a text that
    // could not be read back.
    EXPECT_EQ(formatServerDate(Timestamp { sys_days { year { -1 } / 1 / 1 } }), std::nullopt);
}

TEST(JsonCodecValues, UuidReadsEitherCaseAndWritesUpperCase)
{
    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(lower && upper);
    EXPECT_EQ(*lower, *upper);
    // Equal UUIDs must hash alike whatever case they were read from, or lookups in unordered
    // containers would miss.
    EXPECT_EQ(std::hash<Uuid> {}(*lower), std::hash<Uuid> {}(*upper));
    EXPECT_EQ(lower->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // In turn: empty, one digit short, a wrong separator, a letter outside hexadecimal, and one
    // digit too many.
    for (const char* bad : { "", "e621e1f8-c36c-495a-93fc-0c247a3e6e5", "e621e1f8-c36c-495a-93fc_0c247a3e6e5f",
             "g621e1f8-c36c-495a-93fc-0c247a3e6e5f", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f0" })
        EXPECT_EQ(Uuid::parse(bad), std::nullopt) << bad;

    const auto a = Uuid::random();
    const auto b = Uuid::random();
    EXPECT_NE(a, b);
    // Index 14 is the first digit of the third group, after 8 + 1 + 4 + 1 characters. It holds the
    // UUID version, which is 4 for random ones.
    EXPECT_EQ(a.toString()[14], '4');
    EXPECT_EQ(Uuid::parse(a.toString()), a);
}

// A list of samples with a map inside, to walk the writer's containers.
struct SampleBatch {
    std::vector<Sample> samples;
    std::map<std::string, std::optional<double>> weights;
    std::optional<std::vector<std::string>> tags;

    static auto jsonFields()
    {
        return std::tuple {
            json::required("samples", &SampleBatch::samples),
            json::required("weights", &SampleBatch::weights),
            json::withDefault("tags", &SampleBatch::tags),
        };
    }
};

TEST(JsonCodecValues, TextIsWhatTheTreeDumps)
{
    // Text written straight from the values must be the tree's dump byte for
    // byte: escapes, UTF-8, numbers of every form, empty containers.
    SampleBatch batch;
    // The text with an embedded NUL needs its length of 10 spelled out, because a std::string
    // built from the bare literal would stop at the NUL.
    const std::vector<std::string> texts { "", "plain", "quote \" back\\slash", std::string("nul\0and\x01\x1f\x7f", 10),
        "\b\f\n\r\t/", "Ёжик 🦔 日本", "\xe2\x80\xa8 line separator",
        "a plain run longer than a word, then \"quoted\"\tand more after it",
        "plain ASCII, then Ёжик \"и\" 🦔" };
    // Covers negative zero, values that call for an exponent, the smallest subnormal and the
    // largest finite double, and 1/3, which needs full precision.
    const std::vector<double> numbers { 0.0, -0.0, 5.0, 0.1, -2.5e-7, 1e-5, 1e21, 1e15, 123456789012345680000.0,
        4.9406564584124654e-324, 1.7976931348623157e308, 790000000.25, 1.0 / 3 };
    // Runs 13 times, once per number. The nine texts wrap round through the remainder, so i = 9
    // uses texts[0] again.
    for (std::size_t i = 0; i < std::max(texts.size(), numbers.size()); ++i) {
        Sample sample;
        sample.name = texts[i % texts.size()];
        sample.text = texts[(i + 1) % texts.size()];
        sample.ratio = numbers[i % numbers.size()];
        sample.count = i % 2 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        sample.small = -int(i);
        sample.flag = i % 3 == 0;
        sample.at = Timestamp { sys_days { 2025y / 1 / 31 } + hours(static_cast<int>(i)) };
        sample.id = Uuid::random();
        sample.link = Url::parse("https://vell.example/s/abc?x=" + std::to_string(i));
        sample.password = "hunter" + std::to_string(i);
        batch.samples.push_back(sample);
        // The index is appended to keep the map keys distinct once the texts repeat: the empty
        // text gives "0" and later "9". Each fourth weight is null.
        batch.weights[texts[i % texts.size()] + std::to_string(i)]
            = i % 4 ? std::optional<double>(numbers[i % numbers.size()]) : std::nullopt;
    }
    EXPECT_EQ(json::encode(batch), json::dump(json::toJson(batch)));
    batch.tags = std::vector<std::string> {};
    batch.samples.clear();
    batch.weights.clear();
    EXPECT_EQ(json::encode(batch), json::dump(json::toJson(batch)));
    // The literal pins the result itself, since the comparison above would also pass if both
    // writers made the same mistake. An empty tags list is present and so is written as [].
    EXPECT_EQ(json::encode(batch), R"({"samples":[],"weights":{},"tags":[]})");
}

TEST(JsonCodecValues, TextFailsAsTheTreeFails)
{
    // Cut sequences alone, after escapes, and after runs of plain ASCII
    // longer than a word.
    for (const char* text : { "cut \xe2\x82", "escaped \"\n then cut \xe2\x82 and more",
             "a plain run longer than a word \xff", "\xd0\x81\xd0 Ёжик" }) {
        Sample sample;
        sample.name = "ok";
        sample.text = text;
        std::string treeFailure;
        try {
            json::dump(json::toJson(sample));
        } catch (const json::EncodeError& error) {
            treeFailure = error.reason();
        }
        // Empty means the tree did not throw. Stopping here keeps the comparison below from being
        // made against nothing.
        ASSERT_FALSE(treeFailure.empty()) << text;
        try {
            json::encode(sample);
            ADD_FAILURE() << "invalid UTF-8 encoded: " << text;
        } catch (const json::EncodeError& error) {
            // Both routes must give the same reason, so callers see one wording whichever way a
            // value was written.
            EXPECT_EQ(error.reason(), treeFailure) << text;
        }
    }
}

} // namespace
} // namespace vell
