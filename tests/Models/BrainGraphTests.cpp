/*
 * Decodes small hand-written JSON documents into the graph, projection, entity and memory proposal
 * models, then checks the fields, what encoding writes back, and which documents are refused.
 * Expected failures go through decodeFailure, whose returned error gives the path of the offending
 * value. The tests share no state, so each can run alone. Together they pin three distinctions:
 * open text against closed sets, absent against empty, and required against optional.
 */
#include "Models/BrainGraph.h"
#include "Models/BrainProjection.h"
#include "Models/Entity.h"
#include "Models/EnumCases.h"
#include "Models/MemoryProposal.h"
#include "Models/RecordsTestHelpers.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using recordstest::decodeFailure;
using recordstest::encoded;
using recordstest::encodedKeys;
using Keys = std::set<std::string>;

TEST(BrainGraphTest, DecodesOpenKindsAndOptionalOverview)
{
    // Kinds and edge types are open text, so "galaxy" and "odd" decode. The graph is not checked
    // for consistency either: both nodes have id "n" and both are kept, and the edge may point at
    // "m", which no node has. The unknown key "x" does not fail the node.
    const auto graph = json::decode<BrainGraph>(R"({"nodes":[{"id":"n","label":"L","kind":"galaxy","degree":2,"x":1},)"
                                                R"({"id":"n","label":"L","kind":"person","degree":0}],)"
                                                R"("edges":[{"source":"n","target":"m","type":"odd","weight":2}],)"
                                                R"("stats":{"recordings":3},"overview":null})");
    EXPECT_EQ(graph.nodes.size(), 2u);
    EXPECT_EQ(graph.nodes[0].kind, "galaxy");
    EXPECT_EQ(graph.edges[0].weight, 2.0);
    EXPECT_EQ(graph.overview, std::nullopt);
    // The null overview was read as absent, so its key is left out rather than written as null.
    EXPECT_EQ(encodedKeys(graph), (Keys { "nodes", "edges", "stats" }));

    const auto empty = json::decode<BrainGraph>(R"({"nodes":[],"edges":[],"stats":{}})");
    // This compares the exact text, so it also fixes the key order and shows that empty lists and
    // an empty stats map are still written.
    EXPECT_EQ(json::encode(empty), R"({"nodes":[],"edges":[],"stats":{}})");
}

TEST(BrainGraphTest, FailsOnMissingListsBadNumbersAndIncompleteOverview)
{
    // Each document breaks one rule: stats missing, nodes missing, a fractional stat, a stat given
    // as text, a weight given as text, a fractional degree. Whole numbers are required for stats
    // and degree, whereas weight only has to be a number.
    const char* bad[] = {
        R"({"nodes":[],"edges":[]})",
        R"({"edges":[],"stats":{}})",
        R"({"nodes":[],"edges":[],"stats":{"a":1.5}})",
        R"({"nodes":[],"edges":[],"stats":{"a":"1"}})",
        R"({"nodes":[],"edges":[{"source":"a","target":"b","type":"t","weight":"2"}],"stats":{}})",
        R"({"nodes":[{"id":"n","label":"L","kind":"k","degree":1.5}],"edges":[],"stats":{}})",
    };
    for (const char* document : bad)
        decodeFailure<BrainGraph>(document);

    const std::string coverage = R"({"total":1,"summarized":1,"organized":0,"unorganized":1})";
    // The closing brace is left off on purpose. The decode that must succeed appends llm_requests
    // before closing the object, and the one that must fail closes it at once, so the two
    // documents differ only in that key.
    const std::string overview = R"({"recordings":)" + coverage + R"(,"materials":)" + coverage
        + R"(,"pending_review_count":0,"top_entities":[],"recent_sources":[{"id":"s","source_kind":"chat",)"
          R"("source_id":"c","title":"t","entity_count":1,"organized_at":"yesterday-ish"}])";
    const auto graph = json::decode<BrainGraph>(
        R"({"nodes":[],"edges":[],"stats":{},"overview":)" + overview + R"(,"llm_requests":4}})");
    ASSERT_TRUE(graph.overview.has_value());
    EXPECT_EQ(graph.overview->recentSources[0].organizedAt, "yesterday-ish");
    // The first brace closes the overview and the second the graph. For a missing key, the path
    // names the key that was expected, not just the object lacking it.
    EXPECT_EQ(decodeFailure<BrainGraph>(R"({"nodes":[],"edges":[],"stats":{},"overview":)" + overview + "}}").path(),
        "overview.llm_requests");
}

TEST(BrainProjectionTest, RequiredCountAndListsOptionalRelationParts)
{
    // An entity_count of 0 beside one entity page decodes, so the count is taken as sent and not
    // compared with the list.
    const auto projection
        = json::decode<BrainProjection>(R"({"memory_sections":[{"label":"a","body":"b","updated_at":null}],)"
                                        R"("entity_pages":[{"id":"e","name":"n","type":"thing","relations":[)"
                                        R"({"target_name":"t","target_type":"planet"}]}],"entity_count":0})");
    EXPECT_EQ(projection.memorySections[0].updatedAt, std::nullopt);
    // Comparing the whole relation object proves that its absent optional parts are not written as
    // nulls.
    EXPECT_EQ(encoded(projection)["entity_pages"][0]["relations"][0],
        nlohmann::json::parse(R"({"target_name":"t","target_type":"planet"})"));
    decodeFailure<BrainProjection>(R"({"memory_sections":[],"entity_pages":[]})");
    // Here the count is present, but the entity page has no relations list, which is required even
    // when there is nothing to list.
    decodeFailure<BrainProjection>(
        R"({"memory_sections":[],"entity_pages":[{"id":"e","name":"n","type":"t"}],"entity_count":1})");
}

TEST(EntityTest, TypeIsAClosedSet)
{
    // Array equality covers size and order, so adding, removing or reordering an entry in allCases
    // means updating this line.
    EXPECT_EQ(allCases<EntityType>(),
        (std::array { EntityType::person, EntityType::topic, EntityType::project, EntityType::organization }));
    EXPECT_EQ(json::decode<Entity>(R"({"id":"e","type":"organization","name":"n"})").type, EntityType::organization);
    // Matching is exact: a capital letter, another spelling and empty text are all refused instead
    // of falling back to some default type.
    for (const char* type : { "Organization", "organisation", "" })
        decodeFailure<Entity>(std::string(R"({"id":"e","name":"n","type":")") + type + "\"}");
    // When the document itself is a list, the path starts with the index and no leading dot. The
    // first entity is valid, so the index must be 1.
    EXPECT_EQ(
        decodeFailure<std::vector<Entity>>(R"([{"id":"a","type":"topic","name":"n"},{"id":"b","type":"x","name":"n"}])")
            .path(),
        "[1].type");
}

TEST(EntityTest, MetadataHoldsStringsOnly)
{
    const auto none = json::decode<Entity>(R"({"id":"e","type":"topic","name":"n","metadata":null})");
    EXPECT_EQ(encodedKeys(none), (Keys { "id", "type", "name" }));
    // An empty map survives the round trip, unlike the null above, so "no metadata" and "empty
    // metadata" stay distinct.
    EXPECT_EQ(json::encode(json::decode<Entity>(R"({"id":"e","type":"topic","name":"n","metadata":{}})")),
        R"({"id":"e","type":"topic","name":"n","metadata":{}})");
    decodeFailure<Entity>(R"({"id":"e","type":"topic","name":"n","metadata":{"a":1}})");
    // Null is accepted in place of the whole map but not as a value inside it.
    decodeFailure<Entity>(R"({"id":"e","type":"topic","name":"n","metadata":{"a":null}})");

    const auto detail
        = json::decode<EntityDetail>(R"({"id":"e","type":"person","name":"n","relations":[)"
                                     R"({"id":"r","target_id":"t","target_name":"T","target_type":"person"}]})");
    EXPECT_EQ(detail.relations[0].relationType, std::nullopt);
    decodeFailure<EntityDetail>(R"({"id":"e","type":"person","name":"n"})");
    decodeFailure<EntityDetail>(
        R"({"id":"e","type":"person","name":"n","relations":[{"id":"r","target_id":"t","target_name":"T"}]})");
}

TEST(MemoryProposalTest, PendingAndHighRiskAreExactTexts)
{
    // The two arguments are spliced into the JSON unescaped, so they must not contain quotes or
    // backslashes.
    const auto proposal = [](const std::string& status, const std::string& risk) {
        return json::decode<MemoryProposal>(R"({"id":"p","kind":"k","risk":")" + risk
            + R"(","block_label":"b",)"
              R"("operation":"add","content":"c","summary":"s","confidence":1,"authority":"a","status":")"
            + status + R"(","created_at":"not a date"})");
    };
    EXPECT_TRUE(proposal("pending", "high").isPending());
    EXPECT_TRUE(proposal("pending", "high").isHighRisk());
    EXPECT_FALSE(proposal("Pending", "High").isPending());
    // The trailing space matters: the status is compared without trimming, just as it is without
    // folding case.
    EXPECT_FALSE(proposal("pending ", "HIGH").isPending());
    EXPECT_FALSE(proposal("pending ", "HIGH").isHighRisk());
    const auto p = proposal("pending", "low");
    EXPECT_EQ(p.confidence, 1.0);
    EXPECT_EQ(encoded(p)["created_at"], "not a date");
    EXPECT_EQ(encodedKeys(p).count("evidence"), 0u);

    // The pending count is independent of the list, so 3 with no proposals is accepted.
    EXPECT_EQ(json::decode<MemoryProposalList>(R"({"proposals":[],"pending_count":3})").pendingCount, 3);
    decodeFailure<MemoryProposalList>(R"({"proposals":[]})");
    EXPECT_EQ(json::encode(RejectProposalRequest {}), "{}");
    // An empty reason is still a reason and is written; only an unset one is left out.
    EXPECT_EQ(json::encode(RejectProposalRequest { "" }), R"({"reason":""})");
}

} // namespace
} // namespace vell
