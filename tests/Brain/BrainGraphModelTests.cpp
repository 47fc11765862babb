/*
 * Checks the brain graph from filtered view to drawn positions, then the symbols and wording shown
 * with it. A BrainGraphPresentation is built from a graph, filters and an optional selected node
 * id, and the tests read its visible nodes, edges, counts, neighbours and highlighting.
 * layoutGraph() turns nodes and edges into positions by id, which fitLayoutToSize() scales into a
 * view. The text tests depend on the language held by the shared LanguageManager, so they set it
 * before comparing and return it to English.
 */
#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainGraphModel.h"
#include "Brain/BrainText.h"
#include "Foundation/Text/LanguageManager.h"

#include <QPalette>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vell;

namespace {

// An omitted label falls back to the id. The id is copied, not moved, because both fields may need
// it.
BrainGraphNode node(std::string id, std::string kind, std::int64_t degree = 0, std::string label = {})
{
    return BrainGraphNode { id, label.empty() ? id : label, std::move(kind), degree };
}

// Weight defaults to 1.0, so edges given without one count as equal when neighbours are ordered.
BrainGraphEdge edge(std::string s, std::string t, std::string type = "cooccurrence", double weight = 1.0)
{
    return BrainGraphEdge { std::move(s), std::move(t), std::move(type), weight };
}

// Lists four entity kinds and leaves the other filters at their defaults. Kinds outside the list,
// such as "event", depend on includeOtherEntityKinds, and the source kinds "item" and "recording"
// on showSources.
BrainGraphFilters viewFilters()
{
    BrainGraphFilters filters;
    filters.includedEntityKinds = { "person", "topic", "project", "organization" };
    return filters;
}

// Keeps the order of the nodes, so comparing the result checks sequence as well as membership.
std::vector<std::string> ids(const std::vector<BrainGraphNode>& nodes)
{
    std::vector<std::string> out;
    for (const auto& n : nodes)
        out.push_back(n.id);
    return out;
}

// The language is process-wide state that other tests here switch to Russian, so each test of this
// fixture starts by setting English.
class BrainGraphModelTest : public ::testing::Test {
protected:
    void SetUp() override { LanguageManager::shared().setLanguage(SupportedLanguage::english); }
};

} // namespace

TEST_F(BrainGraphModelTest, EmptyGraphShowsNothing)
{
    BrainGraphPresentation p(BrainGraph {}, viewFilters(), std::nullopt);
    EXPECT_TRUE(p.visibleNodes().empty());
    EXPECT_EQ(p.graphCounts(), BrainGraphCounts {});
    EXPECT_TRUE(p.mostConnectedEntities().empty());
    // The signature joins a node list and an edge list with "|", so an empty graph still leaves
    // the separator.
    EXPECT_EQ(p.layoutSignature(), "|");
}

TEST_F(BrainGraphModelTest, QueryIsTrimmedLowerCasedAndExpandsOneStep)
{
    BrainGraph graph;
    graph.nodes = { node("a", "person", 1, "Alice"), node("b", "topic", 1, "Budget"), node("c", "project", 1, "Cargo"),
        node("s", "item", 1, "Source") };
    graph.edges = { edge("a", "b"), edge("b", "c"), edge("a", "s", "mention") };
    auto filters = viewFilters();
    // A query of nothing but white space counts as no query, so all four nodes stay.
    filters.query = QStringLiteral("  \n ");
    EXPECT_EQ(BrainGraphPresentation(graph, filters, std::nullopt).visibleNodes().size(), 4u);

    // Trimmed and lower-cased this becomes "ali", which matches "Alice" whatever its case. The
    // match then brings in its direct neighbours b and s.
    filters.query = QStringLiteral("  ALI \n");
    BrainGraphPresentation found(graph, filters, std::nullopt);
    EXPECT_EQ(ids(found.visibleNodes()), (std::vector<std::string> { "a", "b", "s" })); // not c (two steps)

    // Hiding sources also applies to nodes reached by expanding a match: s is joined to a but
    // drops out.
    filters.showSources = false;
    EXPECT_EQ(ids(BrainGraphPresentation(graph, filters, std::nullopt).visibleNodes()),
        (std::vector<std::string> { "a", "b" }));

    // A query without a match gives an empty view; it does not fall back to the whole graph.
    filters.query = QStringLiteral("zzz");
    EXPECT_TRUE(BrainGraphPresentation(graph, filters, std::nullopt).visibleNodes().empty());
}

TEST_F(BrainGraphModelTest, EdgeRule)
{
    BrainGraph graph;
    graph.nodes = { node("a", "person"), node("b", "person"), node("s", "recording") };
    // The minimum weight applies to co-occurrence edges alone, which is why the "other" edge has
    // weight 0: it must survive any minimum used here.
    graph.edges = { edge("a", "b", "cooccurrence", 1.5), edge("a", "s", "mention"), edge("b", "s", "other", 0),
        edge("a", "b", "cooccurrence", std::numeric_limits<double>::quiet_NaN()) };
    auto filters = viewFilters();
    filters.minimumCooccurrenceWeight = 2;
    BrainGraphPresentation atTwo(graph, filters, std::nullopt);
    // At a minimum of 2 the 1.5 edge and the NaN edge go, leaving "mention" and "other" in their
    // input order.
    ASSERT_EQ(atTwo.visibleEdges().size(), 2u);
    EXPECT_EQ(atTwo.visibleEdges()[0].type, "mention");
    filters.minimumCooccurrenceWeight = 1;
    // At 1 the 1.5 edge returns, making three. NaN still fails, since no comparison with it holds.
    EXPECT_EQ(BrainGraphPresentation(graph, filters, std::nullopt).visibleEdges().size(), 3u);
    // A weight equal to the minimum passes: 2.0 against 2. With sources hidden, s goes and takes
    // both of its edges along, so this is the one edge left.
    graph.edges[0].weight = 2.0;
    filters.minimumCooccurrenceWeight = 2;
    filters.showSources = false;
    BrainGraphPresentation noSources(graph, filters, std::nullopt);
    ASSERT_EQ(noSources.visibleEdges().size(), 1u);
    EXPECT_EQ(noSources.visibleEdges()[0].weight, 2.0);
}

TEST_F(BrainGraphModelTest, KindChipsHideTheirKindAndOtherKindsStayAdmitted)
{
    BrainGraph graph;
    graph.nodes = { node("p", "person"), node("t", "topic"), node("o", "organization"), node("e", "event") };
    auto filters = viewFilters();
    // Removing a listed kind hides it outright; it does not slip back in as an "other" kind,
    // although the event node does show through that flag.
    filters.includedEntityKinds.erase("person");
    EXPECT_EQ(ids(BrainGraphPresentation(graph, filters, std::nullopt).visibleNodes()),
        (std::vector<std::string> { "t", "o", "e" }));
    filters.includeOtherEntityKinds = false;
    EXPECT_EQ(ids(BrainGraphPresentation(graph, filters, std::nullopt).visibleNodes()),
        (std::vector<std::string> { "t", "o" }));
}

TEST_F(BrainGraphModelTest, CountsMostConnectedAndSignature)
{
    BrainGraph graph;
    graph.nodes = { node("t1", "topic", 3, "beta"), node("t2", "topic", 3, "Alpha"), node("o", "organization", 9),
        node("s", "item", 50) };
    graph.edges = { edge("t1", "t2", "cooccurrence", 2), edge("o", "s", "mention", 0.25) };
    BrainGraphPresentation p(graph, viewFilters(), std::nullopt);
    // The input has three entity nodes, one source node and two edges, all of them visible under
    // these filters.
    EXPECT_EQ(p.graphCounts(), (BrainGraphCounts { 3, 1, 2, 2 }));
    // Sorted by falling degree, with o at 9 first. t1 and t2 tie at 3, and the label decides:
    // "Alpha" precedes "beta", although t1 comes first by both id and input order. The source s is
    // left out despite its degree of 50.
    EXPECT_EQ(ids(p.mostConnectedEntities()), (std::vector<std::string> { "o", "t2", "t1" }));
    // Nodes and edges keep input order, and each edge reads source>target:type:weight. A whole
    // weight keeps one decimal (2 becomes 2.0), so a change of weight, type or order changes the
    // signature.
    EXPECT_EQ(p.layoutSignature(), "t1,t2,o,s|t1>t2:cooccurrence:2.0,o>s:mention:0.25");
    EXPECT_EQ(shortestWeightText(0.1), "0.1");
    EXPECT_EQ(shortestWeightText(1e300), "1e+300");

    // Twenty more people make 23 entities, and the list stops at 12.
    for (int i = 0; i < 20; ++i)
        graph.nodes.push_back(node("n" + std::to_string(i), "person", i));
    EXPECT_EQ(BrainGraphPresentation(graph, viewFilters(), std::nullopt).mostConnectedEntities().size(), 12u);
}

TEST_F(BrainGraphModelTest, NeighbourOrderAndHighlight)
{
    BrainGraph graph;
    graph.nodes = { node("x", "person"), node("w1a", "person", 5, "b"), node("w1b", "person", 9, "c"),
        node("w3", "topic", 0, "a"), node("rec", "recording", 0, "A rec"), node("it2", "item", 0, "Z item"),
        node("it1", "item", 0, "B item"), node("far", "person") };
    // Edges point both towards and away from x, because neighbours must be found from either end.
    // The last edge joins x to itself, and w3 to far lies two steps away.
    graph.edges = { edge("x", "w1a", "cooccurrence", 1.2), edge("w1b", "x", "related", 0.4),
        edge("x", "w3", "cooccurrence", 3), edge("x", "rec", "mention"), edge("x", "it2", "mention"),
        edge("it1", "x", "mention"), edge("w3", "far"), edge("x", "x", "other") };
    BrainGraphPresentation p(graph, viewFilters(), std::string("x"));
    auto details = p.nodeDetails("x");
    ASSERT_TRUE(details);
    std::vector<std::string> entityOrder;
    for (const auto& n : details->entityNeighbors)
        entityOrder.push_back(n.node.id);
    // The strongest link comes first: w3 with weight 3. Weights 1.2 and 0.4 both come to one
    // shared source, so degree decides and w1b (9) precedes w1a (5), though raw weight or label
    // would reverse them. The self-edge lists x as its own neighbour, last with degree 0.
    EXPECT_EQ(entityOrder, (std::vector<std::string> { "w3", "w1b", "w1a", "x" }));
    std::vector<std::string> sourceOrder;
    for (const auto& n : details->sourceNeighbors)
        sourceOrder.push_back(n.node.id);
    // Sources are grouped by kind before label: the items "B item" and "Z item" precede the
    // recording, even though "A rec" is first alphabetically.
    EXPECT_EQ(sourceOrder, (std::vector<std::string> { "it1", "it2", "rec" }));
    EXPECT_EQ(details->entityNeighbors[0].id(), "w3:x:w3");

    EXPECT_TRUE(p.isHighlighted("x"));
    EXPECT_TRUE(p.isHighlighted("w1b"));
    EXPECT_FALSE(p.isHighlighted("far"));
    EXPECT_FALSE(p.nodeDetails("missing"));
    // With nothing selected, every node counts as highlighted, so the graph is not dimmed around
    // an absent selection.
    EXPECT_TRUE(BrainGraphPresentation(graph, viewFilters(), std::nullopt).isHighlighted("far"));
    // A selected id that is not in the graph is still a selection: it highlights itself, and x,
    // which has no link to it, is not highlighted.
    BrainGraphPresentation hidden(graph, viewFilters(), std::string("ghost"));
    EXPECT_FALSE(hidden.isHighlighted("x"));
    EXPECT_TRUE(hidden.isHighlighted("ghost"));
}

TEST_F(BrainGraphModelTest, SharedCountsAndOddValuesNeverStopTheProgram)
{
    // The weight is rounded to a whole number and held to at least 1: 2.4 gives 2, while 0.4 and
    // -7 give 1. NaN also gives 1. Values beyond the 64-bit range stop at its maximum, because
    // converting such a double directly is undefined behaviour in C++.
    EXPECT_EQ(sharedSourceCount(0.4), 1);
    EXPECT_EQ(sharedSourceCount(1.5), 2);
    EXPECT_EQ(sharedSourceCount(2.4), 2);
    EXPECT_EQ(sharedSourceCount(-7), 1);
    EXPECT_EQ(sharedSourceCount(std::numeric_limits<double>::quiet_NaN()), 1);
    EXPECT_EQ(sharedSourceCount(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(sharedSourceCount(std::numeric_limits<double>::infinity()), std::numeric_limits<std::int64_t>::max());

    // Repeated ids, huge and non-finite weights and degrees.
    BrainGraph graph;
    graph.nodes = { node("a", "person", std::numeric_limits<std::int64_t>::max()), node("a", "topic", -5),
        node("b", "person", std::numeric_limits<std::int64_t>::min()) };
    graph.edges = { edge("a", "b", "cooccurrence", std::numeric_limits<double>::infinity()),
        edge("b", "a", "cooccurrence", std::numeric_limits<double>::quiet_NaN()), edge("a", "b", "x", 1e308) };
    BrainGraphPresentation p(graph, viewFilters(), std::string("a"));
    // The first node with a repeated id wins, so a stays a person and the topic is dropped.
    EXPECT_EQ(ids(p.visibleNodes()), (std::vector<std::string> { "a", "b" }));
    EXPECT_EQ(p.nodesById().at("a").kind, "person");
    ASSERT_TRUE(p.nodeDetails("a"));
    // Neighbours are listed per visible edge, not per node: b appears twice, for the infinite
    // co-occurrence and for the "x" edge. The NaN edge drops out as in EdgeRule.
    EXPECT_EQ(p.nodeDetails("a")->entityNeighbors.size(), 2u);
    // The layout receives the raw, unfiltered input, so it has to merge the repeated id and keep
    // coordinates finite by itself.
    const auto positions = layoutGraph(graph.nodes, graph.edges);
    EXPECT_EQ(positions.size(), 2u);
    for (const auto& [id, point] : positions)
        EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y()));
}

TEST(BrainGraphLayout, OneNodeStartsOnTheRingAndFitsToTheCorner)
{
    const auto layout = layoutGraph({ node("a", "person") }, {});
    ASSERT_EQ(layout.size(), 1u);
    // The first node starts at angle zero on a ring of radius 300, giving (300, 0). With no other
    // node to push or pull it, it stays there.
    EXPECT_DOUBLE_EQ(layout.at("a").x(), 300.0);
    EXPECT_NEAR(layout.at("a").y(), 0.0, 1e-12);
    const auto fitted = fitLayoutToSize(layout, QSizeF(800, 600));
    // A single point has no extent to scale, so it lands on the top-left corner of the usable
    // area, at (140, 40) in this view.
    EXPECT_DOUBLE_EQ(fitted.at("a").x(), 140.0);
    EXPECT_DOUBLE_EQ(fitted.at("a").y(), 40.0);
    // A view without width, or a layout without nodes, gives an empty result, so callers must not
    // assume that each id has a position.
    EXPECT_TRUE(fitLayoutToSize(layout, QSizeF(0, 600)).empty());
    EXPECT_TRUE(fitLayoutToSize({}, QSizeF(800, 600)).empty());
    // A view narrower than its margins still fits.
    const auto narrow = fitLayoutToSize(layout, QSizeF(60, 600));
    EXPECT_DOUBLE_EQ(narrow.at("a").x(), 40.0);
}

TEST(BrainGraphLayout, TwoJoinedNodesSettleNearTheIdealLength)
{
    const std::vector<BrainGraphNode> nodes { node("a", "person"), node("b", "person") };
    const auto apart = layoutGraph(nodes, {});
    // The edge from a to itself and the one to an unknown id must have no effect; the last check
    // gets the same positions without them.
    const auto joined = layoutGraph(nodes, { edge("a", "b"), edge("a", "a"), edge("a", "ghost") });
    // The ideal length is the square root of area per node: 1,000,000 / 2 gives about 707. Joined
    // nodes must settle within 5% of that, roughly 672 to 742, while unjoined ones drift beyond
    // 1414.
    const double k = std::sqrt(1'000'000.0 / 2);
    const QPointF d = joined.at("a") - joined.at("b");
    EXPECT_NEAR(std::hypot(d.x(), d.y()), k, 0.05 * k);
    const QPointF far = apart.at("a") - apart.at("b");
    EXPECT_GT(std::hypot(far.x(), far.y()), 2 * k);
    // Deterministic: the same input gives the same positions.
    EXPECT_EQ(layoutGraph(nodes, { edge("a", "b") }), joined);
}

TEST(BrainGraphLayout, LargeGraphsAreCutToTheTwoHundredOfHighestDegree)
{
    std::vector<BrainGraphNode> nodes;
    // The first 50 nodes have degree 0 and the other 200 have degree 1, so the limit of 200 falls
    // exactly between n49 and n50 and no tie has to be broken.
    for (int i = 0; i < 250; ++i)
        nodes.push_back(node("n" + std::to_string(i), "person", i < 50 ? 0 : 1));
    const auto layout = layoutGraph(nodes, {});
    EXPECT_EQ(layout.size(), 200u);
    EXPECT_EQ(layout.count("n49"), 0u);
    EXPECT_EQ(layout.count("n50"), 1u);
    // Two nodes at one place separate along a fixed direction.
    std::vector<BrainGraphNode> two { node("a", "topic"), node("b", "topic") };
    EXPECT_EQ(layoutGraph(two, {}), layoutGraph(two, {}));
}

TEST(BrainGraphLayout, VerticalLineFitsByHeight)
{
    // Both points share one x, so the width gives no scale and the height must: 600 less 40 at top
    // and bottom leaves 520, which stretches the span of 100 by 5.2.
    BrainPositions layout { { "a", QPointF(5, 0) }, { "b", QPointF(5, 100) } };
    const auto fitted = fitLayoutToSize(layout, QSizeF(800, 600));
    EXPECT_DOUBLE_EQ(fitted.at("b").y() - fitted.at("a").y(), 520.0);
}

TEST(BrainGraphKinds, SymbolsColoursAndSourceReferences)
{
    QPalette palette;
    EXPECT_EQ(kindSymbol("organization"), "building.2");
    EXPECT_EQ(kindSymbol("topic"), "tag");
    EXPECT_EQ(kindSymbol("recording"), "waveform");
    EXPECT_EQ(kindColor("person", palette), braincolors::blue());
    // Organizations share the colour that unknown kinds fall back to.
    EXPECT_EQ(kindColor("organization", palette), kindColor("whatever", palette));
    // A leading "item:" or "recording:" is stripped from the id, while a bare "7" is used as it
    // is. The node's kind selects the source kind, and kinds that are not sources, such as person
    // and chat, give no reference.
    auto item = sourceRef(node("item:42", "item"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, InboxSourceKind::item);
    EXPECT_EQ(item->id, "42");
    EXPECT_EQ(sourceRef(node("recording:9", "recording"))->id, "9");
    EXPECT_EQ(sourceRef(node("7", "item"))->id, "7");
    EXPECT_FALSE(sourceRef(node("p", "person")));
    EXPECT_FALSE(sourceRef(node("c", "chat")));
}

TEST(BrainTexts, WordingTables)
{
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
    EXPECT_EQ(confidenceText(0.875), "88%");
    // 12.5 rounds up to 13, where rounding halves to even would give 12. A value that is not
    // finite shows a dash instead of a number.
    EXPECT_EQ(confidenceText(0.125), "13%");
    EXPECT_EQ(confidenceText(0.004), "0%");
    EXPECT_EQ(confidenceText(1), "100%");
    EXPECT_EQ(confidenceText(std::numeric_limits<double>::infinity()), "–%");
    // Matching is case-sensitive: "High" is not "high" and gets the other badge.
    // entityKindSymbol() below likewise gives "Person" the general tag.
    EXPECT_EQ(riskBadge("High"), "New fact");
    EXPECT_EQ(riskBadge("high"), "Correction");
    EXPECT_EQ(blockLabelText("persona"), "Persona");
    // A label outside the known ones is shown with each word capitalised.
    EXPECT_EQ(blockLabelText("work notes"), "Work Notes");
    EXPECT_EQ(kindLabel("event"), "Event");
    EXPECT_EQ(exportLabel("notion"), "Export notes");
    EXPECT_EQ(exportResultMessage(5), "5 Markdown files are ready.");
    EXPECT_EQ(entityKindSymbol("Person"), "tag");

    using O = JSONValue::Object;
    std::vector<JSONValue> evidence { JSONValue::object(O { { "title", JSONValue::string("") } }),
        JSONValue::object(
            O { { "source_kind", JSONValue::string("meeting") }, { "source_id", JSONValue::string("m1") } }) };
    // The first entry contributes nothing; the second has no title, so it is named by source kind
    // and id as "meeting:m1".
    EXPECT_EQ(evidenceText(evidence), QStringLiteral("Evidence: meeting:m1"));
    // Neither entry is usable: one is not an object and the other has a kind but no id. The result
    // is then no text at all rather than a bare "Evidence:" heading.
    EXPECT_FALSE(evidenceText(std::vector<JSONValue> {
        JSONValue::string("x"), JSONValue::object(O { { "source_kind", JSONValue::string("meeting") } }) }));
    EXPECT_FALSE(evidenceText(std::nullopt));

    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    EXPECT_EQ(blockLabelText("human"), "О вас");
    // Texts without a Russian wording are shown as they are, as "persona" and "chat" demonstrate.
    EXPECT_EQ(blockLabelText("persona"), "Persona");
    EXPECT_EQ(sourceKindLabel("recording"), "запись");
    EXPECT_EQ(sourceKindLabel("chat"), "chat");
    // These tests have no fixture to reset the shared language, so English is put back for
    // whatever runs next in the process.
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

// Counted texts take Russian's three plural forms and English's two.
TEST(BrainTexts, CountsTakeEachLanguagesPluralForms)
{
    struct Case {
        std::int64_t n;
        const char* mentions;
        const char* recordings;
        const char* englishRecordings;
    };
    // Russian uses one form for 1 and 21, another for 3, and a third for 0, 5 and 11; 11 is the
    // trap, as it ends in 1 but does not take the singular. English keeps its singular for 1
    // alone, so 21 is plural.
    const Case cases[] = {
        { 1, "PERSON · 1 упоминание", "1 запись", "1 recording" },
        { 3, "PERSON · 3 упоминания", "3 записи", "3 recordings" },
        { 5, "PERSON · 5 упоминаний", "5 записей", "5 recordings" },
        { 11, "PERSON · 11 упоминаний", "11 записей", "11 recordings" },
        { 21, "PERSON · 21 упоминание", "21 запись", "21 recordings" },
        { 0, "PERSON · 0 упоминаний", "0 записей", "0 recordings" },
    };
    for (const Case& c : cases) {
        LanguageManager::shared().setLanguage(SupportedLanguage::russian);
        // brainCount() fills in %n and leaves %1 in place for the caller's arg().
        EXPECT_EQ(brainCount("%1 · %n mention", "%1 · %n mentions", c.n).arg(QStringLiteral("PERSON")),
            QString::fromUtf8(c.mentions));
        EXPECT_EQ(brainCount("%n recording", "%n recordings", c.n), QString::fromUtf8(c.recordings));
        LanguageManager::shared().setLanguage(SupportedLanguage::english);
        EXPECT_EQ(brainCount("%n recording", "%n recordings", c.n), QString::fromUtf8(c.englishRecordings));
    }
    // The count 2^40 does not fit a 32-bit int, so it is held at 2147483647 instead of wrapping,
    // which would turn it into 0. The loop above ends in English, which this wording relies on.
    EXPECT_EQ(brainCount("%n link", "%n links", std::int64_t { 1 } << 40), QStringLiteral("2147483647 links"))
        << "a count past what the catalogue takes shows its largest";
}
