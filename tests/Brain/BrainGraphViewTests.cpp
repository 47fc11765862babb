/*
 * Exercises a graph view through its widgets, and the draw list on its own. The view tests find
 * controls by object name, click or type, and read back the selection, the visible nodes, the
 * texts or the emitted signals. Node positions exist only after a layout has finished, so a test
 * that aims at a node waits for it first. The draw list tests build a presentation from a graph,
 * filters and a selection, combine it with positions, and measure the resulting items.
 */
#include "Brain/BrainGraphCanvas.h"
#include "Brain/BrainGraphView.h"
#include "Foundation/Text/LanguageManager.h"
#include "support/FakeService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vell;
using namespace vell::test;

namespace {

// Holds one node of each sort the tests tell apart, among them a topic whose degree of 20 exceeds
// the 12 that counts towards size, and an organization without edges. Tests rely on the edge
// order: cooccurrence first, mention second.
BrainGraph smallGraph()
{
    BrainGraph graph;
    graph.nodes = { { "p1", "Ann", "person", 3 }, { "t1", "Tea", "topic", 20 }, { "item:9", "Notes", "item", 1 },
        { "o1", "Org", "organization", 0 } };
    graph.edges = { { "p1", "t1", "cooccurrence", 10 }, { "p1", "item:9", "mention", 1 } };
    return graph;
}

// Needs both conditions: positions alone could be left from an earlier layout while a new one
// runs, and an idle view alone could mean that none has started yet. Returns false on timeout, so
// the result has to be asserted.
bool waitForLayout(BrainGraphView& view)
{
    return FakeService::waitUntil([&] { return !view.layoutPositions().empty() && !view.isLayingOut(); });
}

// Returns a pointer into the given vector, or null when nothing matches; it dangles once that
// vector is assigned again. The shape is part of the key because one node yields several items,
// such as circle and label.
const BrainDrawItem* find(const std::vector<BrainDrawItem>& items, BrainDrawItem::Shape shape, const std::string& id)
{
    for (const auto& item : items) {
        if (item.shape == shape && item.nodeId == id)
            return &item;
    }
    return nullptr;
}

class BrainGraphViewTest : public ::testing::Test {
protected:
    void SetUp() override { LanguageManager::shared().setLanguage(SupportedLanguage::english); }
};

} // namespace

TEST_F(BrainGraphViewTest, SpinnerUntilTheFirstLayoutThenClicksSelectWithinReach)
{
    std::vector<BrainGraphNode> opened;
    std::vector<InboxDetailRef> sources;
    BrainGraphView view(smallGraph());
    QObject::connect(
        &view, &BrainGraphView::entityOpenRequested, [&](const BrainGraphNode& node) { opened.push_back(node); });
    QObject::connect(
        &view, &BrainGraphView::sourceOpenRequested, [&](const InboxDetailRef& ref) { sources.push_back(ref); });
    view.resize(1100, 700);
    view.show();
    auto* spinner = view.findChild<QProgressBar*>(QStringLiteral("brain-graph-spinner"));
    ASSERT_TRUE(spinner);
    // Has to be checked before the wait: once the layout has arrived, positions exist and the
    // spinner is hidden.
    EXPECT_TRUE(view.layoutPositions().empty());
    EXPECT_FALSE(spinner->isHidden());
    ASSERT_TRUE(waitForLayout(view));
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("brain-graph-overview")));

    auto* canvas = view.canvas();
    const auto positions = canvas->fittedPositions();
    const QPointF tea = positions.at("t1");
    // The radius is 5 + 10.8 = 15.8, and 10 more gives 25.8. With the full degree of 20 it would
    // be 33.
    const double reach = 5 + 12 * 0.9 + 10; // degree 20 counts as 12
    // Beyond the reach (radius + 10) nothing is hit; just inside it is.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (tea + QPointF(0, reach + 1)).toPoint());
    EXPECT_FALSE(view.selectedNodeId());
    // toPoint() rounds each coordinate by up to half a pixel; the margin of 1.5 keeps the click
    // inside the reach regardless.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (tea + QPointF(0, reach - 1.5)).toPoint());
    ASSERT_TRUE(view.selectedNodeId());
    EXPECT_EQ(*view.selectedNodeId(), "t1");
    // 10 points beyond the reach: nothing changes, the selection stays.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, (tea + QPointF(reach + 10, 0)).toPoint());
    EXPECT_EQ(*view.selectedNodeId(), "t1");
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("brain-graph-details")));
    auto* wiki = view.findChild<QPushButton*>(QStringLiteral("brain-graph-open-wiki"));
    ASSERT_TRUE(wiki);
    wiki->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].id, "t1");
    EXPECT_FALSE(view.findChild<QPushButton*>(QStringLiteral("brain-graph-open-source")));

    view.selectNode("item:9");
    auto* open = view.findChild<QPushButton*>(QStringLiteral("brain-graph-open-source"));
    ASSERT_TRUE(open);
    open->click();
    ASSERT_EQ(sources.size(), 1u);
    // The reference carries the id without its prefix: item:9 becomes 9.
    EXPECT_EQ(sources[0].id, "9");

    // Switching sources off hides the selected source: the selection clears.
    view.findChild<QCheckBox*>(QStringLiteral("brain-graph-sources"))->setChecked(false);
    EXPECT_FALSE(view.selectedNodeId());
    EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("brain-legend-sources")));
}

TEST_F(BrainGraphViewTest, ChipsSearchAndTheEmptyState)
{
    BrainGraphView view(smallGraph());
    view.resize(900, 600);
    view.show();
    // The chip is a toggle: this click removes the persons, and the second one below restores
    // them, so the search starts from the full graph.
    view.findChild<QPushButton*>(QStringLiteral("brain-graph-chip-person"))->click();
    EXPECT_EQ(view.presentation().visibleNodeIds().count("p1"), 0u);
    EXPECT_EQ(view.presentation().visibleNodeIds().count("o1"), 1u);
    view.findChild<QPushButton*>(QStringLiteral("brain-graph-chip-person"))->click();

    auto* search = view.findChild<QLineEdit*>(QStringLiteral("brain-graph-search"));
    auto* clear = view.findChild<QToolButton*>(QStringLiteral("brain-graph-clear-search"));
    EXPECT_TRUE(clear->isHidden());
    QTest::keyClicks(search, QStringLiteral("nothing"));
    EXPECT_FALSE(clear->isHidden());
    // isVisible() also requires every parent to be shown, so this depends on view.show();
    // isHidden() looks only at the widget's own state.
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("brain-graph-empty"))->isVisible());
    clear->click();
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(clear->isHidden());
    ASSERT_TRUE(waitForLayout(view));
}

// The summary keeps its fixed words whatever the counts, in both languages.
TEST_F(BrainGraphViewTest, TheSummaryKeepsItsWordsForOne)
{
    BrainGraph graph;
    graph.nodes = { { "p1", "Ann", "person", 1 }, { "item:9", "Notes", "item", 1 } };
    graph.edges = { { "p1", "item:9", "mention", 1 } };
    BrainGraphView view(graph);
    const auto counts = view.presentation().graphCounts();
    ASSERT_EQ(counts.entities, 1);
    ASSERT_EQ(counts.sources, 1);
    ASSERT_EQ(counts.links, 1);
    auto* summary = view.findChild<QLabel*>(QStringLiteral("brain-graph-summary"));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), QStringLiteral("1 entities · 1 sources · 1 links"));
    LanguageManager::shared().setLanguage(SupportedLanguage::russian);
    // Delivers any events the language switch has queued, since no event loop runs before the next
    // check.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(summary->text(), QStringLiteral("1 сущн. · 1 источн. · 1 связей"));
    LanguageManager::shared().setLanguage(SupportedLanguage::english);
}

TEST_F(BrainGraphViewTest, DrawListFollowsTheTables)
{
    const BrainGraph graph = smallGraph();
    BrainGraphFilters filters;
    // Lists entity kinds only. The source is drawn all the same, because sources have a separate
    // switch, showSources.
    filters.includedEntityKinds = { "person", "topic", "project", "organization" };
    const auto layout = layoutGraph(graph.nodes, graph.edges);
    const auto fitted = fitLayoutToSize(layout, QSizeF(800, 600));
    QPalette palette;

    BrainGraphPresentation none(graph, filters, std::nullopt);
    auto items = buildBrainDrawList(none, fitted, palette);
    ASSERT_GE(items.size(), 2u);
    // Lines come first, in the order of graph.edges: items[0] joins p1 and t1, items[1] joins p1
    // and item:9.
    EXPECT_EQ(items[0].shape, BrainDrawItem::Shape::line);
    // The weight of 10 enters as 4, so the width is 1.4 + 0.9 + 0.45 = 2.75.
    EXPECT_DOUBLE_EQ(items[0].width, 4 * 0.35 + 0.9 + 0.45); // weight 10
    EXPECT_DOUBLE_EQ(items[0].opacity, 0.3);
    EXPECT_DOUBLE_EQ(items[1].width, 1.05); // mention
    EXPECT_DOUBLE_EQ(items[1].opacity, 0.18);
    EXPECT_EQ(items[1].color, braincolors::gray());
    const auto* tea = find(items, BrainDrawItem::Shape::circle, "t1");
    ASSERT_TRUE(tea);
    EXPECT_DOUBLE_EQ(tea->rect.width(), 2 * 15.8);
    EXPECT_EQ(tea->color, brainAccent(palette));
    const auto* item = find(items, BrainDrawItem::Shape::roundedSquare, "item:9");
    ASSERT_TRUE(item);
    // Sources are smaller than entities of equal degree: radius 4.9 at degree 1, where an entity
    // would have 5 + 0.9 = 5.9.
    EXPECT_DOUBLE_EQ(item->rect.width(), 2 * 4.9);
    EXPECT_TRUE(find(items, BrainDrawItem::Shape::label, "p1"));
    EXPECT_FALSE(find(items, BrainDrawItem::Shape::label, "item:9")); // sources unlabelled
    EXPECT_FALSE(tea->outline);

    BrainGraphPresentation selected(graph, filters, std::string("t1"));
    // Assigning here invalidates the pointers tea and item, so nodes must be looked up again.
    items = buildBrainDrawList(selected, fitted, palette);
    // Selecting t1 lifts its own edge from 0.3 to 0.52. The mention does not touch t1, so it falls
    // from 0.18 to 0.055 and narrows from 1.05 to 0.6.
    EXPECT_DOUBLE_EQ(items[0].opacity, 0.52);
    EXPECT_DOUBLE_EQ(items[1].opacity, 0.055);
    EXPECT_DOUBLE_EQ(items[1].width, 0.6);
    tea = find(items, BrainDrawItem::Shape::circle, "t1");
    EXPECT_DOUBLE_EQ(tea->outlineWidth, 2.0);
    EXPECT_DOUBLE_EQ(tea->outlineOpacity, 0.86);
    // p1 is a direct neighbour of t1, so it stays opaque with a weaker outline than the selection
    // has. item:9 is two edges away and fades.
    const auto* ann = find(items, BrainDrawItem::Shape::circle, "p1");
    EXPECT_DOUBLE_EQ(ann->opacity, 1.0);
    EXPECT_DOUBLE_EQ(ann->outlineWidth, 1.0);
    EXPECT_DOUBLE_EQ(ann->outlineOpacity, 0.55);
    EXPECT_DOUBLE_EQ(find(items, BrainDrawItem::Shape::roundedSquare, "item:9")->opacity, 0.28);
    EXPECT_FALSE(find(items, BrainDrawItem::Shape::label, "o1")); // not active
    EXPECT_EQ(
        design::textStyleFont(find(items, BrainDrawItem::Shape::label, "t1")->textStyle).weight(), QFont::DemiBold);
}

// Nodes drawn close together keep their labels apart: each moves above its
// node, or a line further, where the place under it is taken.
TEST_F(BrainGraphViewTest, LabelsOfNodesCloseTogetherDoNotOverlap)
{
    BrainGraph graph;
    graph.nodes = { { "a", "Anna Petrova", "person", 3 }, { "b", "Budget review", "topic", 2 },
        { "c", "Offsite planning", "project", 1 }, { "d", "Design team", "topic", 0 } };
    BrainGraphFilters filters;
    filters.includedEntityKinds = { "person", "topic", "project" };
    BrainGraphPresentation presentation(graph, filters, std::nullopt);
    // Set by hand so that the nodes crowd: a and b are about 6.7 apart, less than a's radius of 5
    // + 3 * 0.9 = 7.7. Labels simply placed under their nodes would collide.
    const BrainPositions positions { { "a", QPointF(200, 200) }, { "b", QPointF(206, 203) }, { "c", QPointF(196, 208) },
        { "d", QPointF(203, 196) } };
    std::vector<QRectF> labels;
    for (const auto& item : buildBrainDrawList(presentation, positions, QPalette()))
        if (item.shape == BrainDrawItem::Shape::label)
            labels.push_back(item.rect);
    // Dropping a label would also avoid an overlap, and the loop below would not notice, so all
    // four must exist.
    ASSERT_EQ(labels.size(), 4u);
    for (std::size_t i = 0; i < labels.size(); ++i)
        for (std::size_t j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(labels[i].intersects(labels[j])) << "labels " << i << " and " << j << " overlap";
}

TEST_F(BrainGraphViewTest, LabelsAtThirtySixAndThirtySevenNodes)
{
    // Returns how many labels are drawn for count persons plus one source. Up to 36 visible nodes,
    // each entity gets a label; at 37 only 12 do, unless a query is set.
    const auto labelled = [](int count, const QString& query) {
        BrainGraph graph;
        for (int i = 0; i < count; ++i)
            graph.nodes.push_back({ "n" + std::to_string(i), "N" + std::to_string(i), "person", i });
        graph.nodes.push_back({ "s", "Src", "recording", 0 });
        BrainGraphFilters filters;
        filters.includedEntityKinds = { "person" };
        filters.showSources = count < 36; // the source counts among the visible nodes below 36
        filters.query = query;
        BrainGraphPresentation p(graph, filters, std::nullopt);
        BrainPositions positions;
        for (const auto& node : graph.nodes)
            positions[node.id] = QPointF(1, 1);
        int labels = 0;
        for (const auto& item : buildBrainDrawList(p, positions, QPalette()))
            labels += item.shape == BrainDrawItem::Shape::label ? 1 : 0;
        return labels;
    };
    EXPECT_EQ(labelled(35, {}), 35); // 36 visible with the source: every entity, no source
    EXPECT_EQ(labelled(36, {}), 36);
    EXPECT_EQ(labelled(37, {}), 12);
    // Every person matches the query, so the same 37 nodes stay visible, yet the search lifts the
    // limit of 12.
    EXPECT_EQ(labelled(37, QStringLiteral("n")), 37);
}
