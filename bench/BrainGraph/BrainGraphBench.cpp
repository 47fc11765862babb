// The Brain's graph: the force layout of a large visible graph (2,000 nodes,
// 8,000 edges, cut to 200 nodes, 300 rounds) beside igraph's Fruchterman–
// Reingold on the same 200 nodes and edges with 300 iterations and no grid;
// and the frame of redrawing the 200-node graph while the window resizes
// (refit and draw list every frame) beside QPainter drawing the same lines
// and shapes without labels into an image of the same size.
#include "Brain/BrainGraphCanvas.h"
#include "Brain/BrainGraphLayout.h"
#include "Brain/BrainGraphModel.h"
#include "support/BenchFigure.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <chrono>
#include <unordered_map>

#ifdef VELLDESK_HAVE_IGRAPH
#include <igraph.h>
#endif

using namespace vell;
using Clock = std::chrono::steady_clock;

namespace {

// "<prefix><n>", appended piece by piece: g++ 12 at -O3 warns falsely about
// a literal + a temporary string.
std::string numbered(const char* prefix, int n)
{
    std::string text = prefix;
    text += std::to_string(n);
    return text;
}

// Uses no random numbers, so each call builds the same graph. The node number (i * 37) % 50 goes
// through all of 0 to 49 before it repeats, since 37 and 50 share no factor: nodes 0, 1 and 2 get
// 0, 37 and 24.
BrainGraph largeGraph()
{
    const char* const kinds[] = { "person", "topic", "project", "organization", "recording", "item" };
    BrainGraph graph;
    for (int i = 0; i < 2000; ++i)
        graph.nodes.push_back({ numbered("n", i), numbered("Entity ", i), kinds[i % 6], (i * 37) % 50 });
    for (int i = 0; i < 8000; ++i) {
        // Adding 2000 to i changes neither s nor t, so each source has four parallel edges to one
        // target: i = 0, 2000, 4000 and 6000 all join n0 to n13. i and i * 7 + 13 differ in
        // parity, so no edge joins a node to itself.
        const int s = i % 2000;
        const int t = (i * 7 + 13) % 2000;
        graph.edges.push_back(
            { numbered("n", s), numbered("n", t), i % 3 == 0 ? "mention" : "related", static_cast<double>(1 + i % 5) });
    }
    return graph;
}

BrainGraphFilters allFilters()
{
    BrainGraphFilters filters;
    // Four of the six kinds that largeGraph makes; "recording" and "item" are not listed.
    filters.includedEntityKinds = { "person", "topic", "project", "organization" };
    return filters;
}

// The 200 nodes the layout keeps and the edges among them, as index pairs.
std::pair<std::vector<BrainGraphNode>, std::vector<std::pair<int, int>>> keptSubgraph(
    const BrainGraphPresentation& presentation)
{
    // Run only for its keys: a node is kept if the layout has a position for its id.
    const auto layout = layoutGraph(presentation.visibleNodes(), presentation.visibleEdges());
    std::vector<BrainGraphNode> kept;
    std::unordered_map<std::string, int> index;
    for (const auto& node : presentation.visibleNodes()) {
        // The index is the size of `kept` before the push, so it equals the node's position there,
        // and the numbers run from 0 without gaps, as igraph needs for its vertices. A repeated id
        // fails the emplace and is not pushed twice.
        if (layout.count(node.id) != 0 && index.emplace(node.id, static_cast<int>(kept.size())).second)
            kept.push_back(node);
    }
    std::vector<std::pair<int, int>> pairs;
    for (const auto& edge : presentation.visibleEdges()) {
        const auto s = index.find(edge.source);
        const auto t = index.find(edge.target);
        // Drops edges with an end outside the kept nodes and edges from a node to itself. Parallel
        // edges are not merged here.
        if (s != index.end() && t != index.end() && s->second != t->second)
            pairs.emplace_back(s->second, t->second);
    }
    return { kept, pairs };
}

#ifdef VELLDESK_HAVE_IGRAPH
void BM_BrainLayout(benchmark::State& state)
{
    const BrainGraphPresentation presentation(largeGraph(), allFilters(), std::nullopt);
    const auto [kept, pairs] = keptSubgraph(presentation);
    igraph_vector_int_t edges;
    // igraph takes edges as one flat list with two entries each: the pairs (0,3) and (1,2) become
    // 0, 3, 1, 2.
    igraph_vector_int_init(&edges, static_cast<igraph_integer_t>(pairs.size() * 2));
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        VECTOR(edges)[2 * i] = pairs[i].first;
        VECTOR(edges)[2 * i + 1] = pairs[i].second;
    }
    igraph_t graph;
    // The node count is passed on its own so that kept nodes without an edge are still laid out.
    igraph_create(&graph, &edges, static_cast<igraph_integer_t>(kept.size()), IGRAPH_UNDIRECTED);
    igraph_matrix_t positions;
    // Starts empty; the layout call resizes it to one row per node.
    igraph_matrix_init(&positions, 0, 0);
    // Seeded once, before the loop: iterations start from different random positions, but a new
    // run repeats the same series.
    igraph_rng_seed(igraph_rng_default(), 1);

    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Gets all visible nodes, so the time includes choosing which to keep, while igraph is
        // handed the graph already cut.
        auto layout = layoutGraph(presentation.visibleNodes(), presentation.visibleEdges());
        benchmark::DoNotOptimize(layout);
        const auto middle = Clock::now();
        // `false` means that the positions left from the last iteration are not used as a start.
        // The null pointers leave out edge weights and bounds.
        igraph_layout_fruchterman_reingold(&graph, &positions, false, brainlayout::kRounds,
            brainlayout::kStartTemperature, IGRAPH_LAYOUT_NOGRID, nullptr, nullptr, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(positions);
        const auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        reference += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(kept.size());
    state.counters["edges"] = static_cast<double>(pairs.size());
    state.counters["ms_per_round"] = ours / n * 1e3 / brainlayout::kRounds;
    state.counters["reference_ms_per_round"] = reference / n * 1e3 / brainlayout::kRounds;
    bench::reportFigure(
        state, ours / n * 1e3, reference / n * 1e3, "ms", "igraph Fruchterman-Reingold, no grid", bench::Better::lower);
    // These are C structs without destructors, so each init or create above needs its destroy
    // here.
    igraph_matrix_destroy(&positions);
    igraph_destroy(&graph);
    igraph_vector_int_destroy(&edges);
}
BENCHMARK(BM_BrainLayout)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

void BM_BrainResizeFrame(benchmark::State& state)
{
    const BrainGraphPresentation full(largeGraph(), allFilters(), std::nullopt);
    // Computed once, outside the timing: a frame only refits these positions and does not run the
    // forces again.
    const auto layout = layoutGraph(full.visibleNodes(), full.visibleEdges());
    // The drawn graph: the 200 laid-out nodes and their edges.
    const auto [kept, pairs] = keptSubgraph(full);
    BrainGraph graph;
    // Node ids must also be keys of `layout`, since the drawing below looks them up with at().
    // They come from a second layout run on the same input, so the two runs must keep the same
    // nodes.
    graph.nodes = kept;
    for (const auto& [s, t] : pairs)
        graph.edges.push_back(
            { kept[static_cast<std::size_t>(s)].id, kept[static_cast<std::size_t>(t)].id, "related", 2 });
    const BrainGraphPresentation presentation(graph, allFilters(), std::nullopt);
    const QPalette palette;
    // Large enough for every frame: widths stay within 900 to 1399 and heights within 600 to 899.
    // Frame 71 is 1397 wide and frame 72 wraps to 904.
    QImage image(1400, 900, QImage::Format_ARGB32_Premultiplied);

    double ours = 0;
    double reference = 0;
    int frame = 0;
    for (auto _ : state) {
        // A window being dragged wider and narrower.
        const QSize size(900 + (frame * 7) % 500, 600 + (frame * 3) % 300);
        ++frame;
        const auto start = Clock::now();
        {
            const auto fitted = fitLayoutToSize(layout, QSizeF(size));
            const auto items = buildBrainDrawList(presentation, fitted, palette);
            image.fill(Qt::transparent);
            // The inner block destroys the painter, and so ends the painting, before the clock is
            // read.
            QPainter painter(&image);
            painter.setClipRect(QRect(QPoint(0, 0), size));
            BrainGraphCanvas::paintDrawList(painter, items);
        }
        const auto middle = Clock::now();
        {
            // Refitted here as well, so that both sides pay for it and the ratio compares only the
            // drawing.
            const auto fitted = fitLayoutToSize(layout, QSizeF(size));
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setClipRect(QRect(QPoint(0, 0), size));
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(Qt::gray, 1.5));
            for (const auto& edge : graph.edges)
                painter.drawLine(fitted.at(edge.source), fitted.at(edge.target));
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::blue);
            for (const auto& node : graph.nodes) {
                const double r = brainNodeRadius(node);
                const QPointF at = fitted.at(node.id);
                // Turns centre and radius into a box: a centre of (10, 20) with r = 4 gives an 8
                // by 8 square from (6, 16).
                painter.drawEllipse(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r));
            }
        }
        const auto end = Clock::now();
        ours += std::chrono::duration<double>(middle - start).count();
        reference += std::chrono::duration<double>(end - middle).count();
    }
    const double n = static_cast<double>(state.iterations());
    bench::reportFigure(
        state, ours / n * 1e3, reference / n * 1e3, "ms", "QPainter lines and shapes, no labels", bench::Better::lower);
}
BENCHMARK(BM_BrainResizeFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen while QGuiApplication is constructed, so this must come first. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Qt has by now taken its own options out of argv, and the benchmark library reads what is
    // left.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
