#include "Foundation/Json/JsonCodec.h"

#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

enum class Colour { red, dark_blue };

struct Swatch {
    std::string id;
    std::optional<std::string> label;
    std::int64_t count = 0;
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
        EXPECT_EQ(error.path(), "swatches[0].colours[0]");
        EXPECT_EQ(error.reason(), "Unknown Colour value: 'green'");
    }
    try {
        json::decode<Palette>(R"({"swatches":[{"count":1}]})");
        FAIL() << "decoded";
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.path(), "swatches[0].id");
        EXPECT_EQ(error.kind(), json::DecodeError::Kind::missingKey);
    }
}

} // namespace
} // namespace vell
