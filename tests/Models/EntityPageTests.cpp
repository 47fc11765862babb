/*
 * Decodes one complete entity page and checks three things: the order in which it is written back,
 * which members are required, and how a source forms its identity. The failure tests parse the
 * fixture into an editable document, break one member and pass the dumped text to decodeFailure.
 */
#include "Models/EntityPage.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;

// Here related_explanations comes before questions and actions, but the record writes it after
// them. That difference lets the order test tell the record's own order from the order of the
// input.
const char* const kPage = R"({"id":"e","name":"Ann","type":"person","mention_count":4,
    "sources":[{"source_kind":"item","source_id":"7","title":"Notes"}],
    "related":[{"id":"r","name":"Bob","type":"person","shared":2}],
    "overview":"o",
    "facts":[{"id":"f","text":"t","citation_ids":["c"]}],
    "citations":[{"id":"c","source_kind":"recording","source_id":"9","title":"Call","occurred_at":"last week"}],
    "timeline":[],
    "related_explanations":[{"id":"r","name":"Bob","type":"person","shared":2,"explanation":"x","citation_ids":[]}],
    "questions":[],
    "actions":[{"id":"a","text":"do","citation_ids":[]}],
    "cache_status":"fresh"})";

TEST(EntityPageTest, EncodesInItsKeyTableOrder)
{
    const auto page = json::decode<EntityPage>(kPage);
    std::vector<std::string> keys;
    // The comparison needs an object that keeps insertion order; one that sorts its keys would put
    // "actions" first.
    const auto written = json::toJson(page);
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    EXPECT_EQ(keys,
        (std::vector<std::string> { "id", "name", "type", "mention_count", "sources", "related", "overview", "facts",
            "citations", "timeline", "questions", "actions", "related_explanations", "cache_status" }));
    EXPECT_EQ(json::encode(page.actions[0]), R"({"id":"a","text":"do","citation_ids":[]})");
    EXPECT_EQ(json::encode(page.sources[0]), R"({"source_kind":"item","source_id":"7","title":"Notes"})");
    // The time is free text and is not parsed as a date.
    EXPECT_EQ(page.citations[0].occurredAt, "last week");
}

TEST(EntityPageTest, EveryListIsRequired)
{
    for (const char* key :
        { "sources", "related", "facts", "citations", "timeline", "related_explanations", "questions", "actions" }) {
        // The fixture is parsed afresh for each key, so exactly one list is missing at a time. The
        // timeline and questions are empty in it, which is allowed; leaving them out is not.
        auto document = nlohmann::json::parse(kPage);
        document.erase(key);
        EXPECT_EQ(decodeFailure<EntityPage>(document.dump()).path(), key);
    }
    auto noCitations = nlohmann::json::parse(kPage);
    noCitations["facts"][0].erase("citation_ids");
    EXPECT_EQ(decodeFailure<EntityPage>(noCitations.dump()).path(), "facts[0].citation_ids");
    auto textCount = nlohmann::json::parse(kPage);
    textCount["mention_count"] = "4";
    decodeFailure<EntityPage>(textCount.dump());
    // A fractional count is refused instead of being cut to 2, just as the text "4" above is not
    // converted to a number.
    auto fractionShared = nlohmann::json::parse(kPage);
    fractionShared["related"][0]["shared"] = 2.5;
    decodeFailure<EntityPage>(fractionShared.dump());
}

TEST(EntityPageTest, SourceIdentityIsKindAndId)
{
    // Both sources share kind and id but differ in the other fields. Their identity is "item:7"
    // either way, so it cannot be used to detect changed content.
    const EntityPageSource a { "item", "7", "One", std::nullopt, std::nullopt };
    const EntityPageSource b { "item", "7", "Two", "ctx", "now" };
    EXPECT_EQ(a.id(), "item:7");
    EXPECT_EQ(a.id(), b.id());
}

} // namespace
} // namespace vell
