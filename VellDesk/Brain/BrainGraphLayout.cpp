/*
 * Computes node positions with a force-directed layout, fits them to a given size, and maps node
 * kinds to colours, symbols and inbox references. The layout works in its own coordinates and uses
 * no randomness, so the same input gives the same picture. Fitting is a separate, cheap step that
 * leaves the layout untouched, so a resize needs no new layout.
 */
#include "Brain/BrainGraphLayout.h"

#include "Shell/DesignSystem.h"

#include <QPalette>
#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace vell {

// Each pair of nodes is pushed apart by k2 / d and each edge pulls its ends together by d * d / k,
// so two joined nodes balance at distance k. A round first sums all forces from unchanged
// positions and only then moves the nodes. The work per round grows with the square of the node
// count, which the cap on kept nodes bounds.
BrainPositions layoutGraph(const std::vector<BrainGraphNode>& nodes, const std::vector<BrainGraphEdge>& edges)
{
    BrainPositions result;
    if (nodes.empty())
        return result;

    // One node per id, in the given order.
    std::vector<const BrainGraphNode*> kept;
    kept.reserve(nodes.size());
    {
        std::unordered_set<std::string> seen;
        for (const auto& node : nodes) {
            // The first node with an id wins. The pointers refer into the caller's vector, so
            // nothing is copied.
            if (seen.insert(node.id).second)
                kept.push_back(&node);
        }
    }
    if (kept.size() > brainlayout::kMaxNodes) {
        // A stable sort keeps nodes of equal degree in the given order, so the same ones survive
        // the cut each time.
        std::stable_sort(kept.begin(), kept.end(),
            [](const BrainGraphNode* a, const BrainGraphNode* b) { return a->degree > b->degree; });
        kept.resize(brainlayout::kMaxNodes);
    }
    const std::size_t n = kept.size();
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        index.emplace(kept[i]->id, i);

    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const auto& edge : edges) {
        const auto s = index.find(edge.source);
        const auto t = index.find(edge.target);
        // Drops edges to nodes that are unknown or were cut, and loops on a single node. Repeated
        // edges stay, and each one adds its pull.
        if (s == index.end() || t == index.end() || s->second == t->second)
            continue;
        pairs.emplace_back(s->second, t->second);
    }

    std::vector<double> x(n), y(n), dispX(n), dispY(n);
    const double count = static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The start is an uneven ring with radii from 300 to 430 in steps of 13, so the nodes are
        // spread out before the first round.
        const double radius = 300.0 + 13.0 * static_cast<double>(i % 11);
        const double angle = static_cast<double>(i) * 6.283185307179586 / count;
        x[i] = std::cos(angle) * radius;
        y[i] = std::sin(angle) * radius;
    }
    // The distance that shares an area of 1,000,000 among the nodes: 100 nodes give k = 100.
    const double k = std::sqrt(1'000'000.0 / count);
    const double k2 = k * k;
    double temperature = brainlayout::kStartTemperature;
    // The temperature caps how far a node moves in a round and falls evenly. Dividing by 301 keeps
    // it above zero for up to 301 rounds; well beyond that it would turn negative and reverse the
    // steps.
    const double drop = brainlayout::kStartTemperature / 301.0;

    for (int round = 0; round < brainlayout::kRounds; ++round) {
        std::fill(dispX.begin(), dispX.end(), 0.0);
        std::fill(dispY.begin(), dispY.end(), 0.0);
        for (std::size_t i = 0; i + 1 < n; ++i) {
            // Each pair is visited once and the push is applied to both ends with opposite signs.
            for (std::size_t j = i + 1; j < n; ++j) {
                double dx = x[i] - x[j];
                double dy = y[i] - y[j];
                double d = std::sqrt(dx * dx + dy * dy);
                // Nodes on the same spot have no direction to be pushed in, so one is made from
                // their indices: 0 and 1 give (-0.99, 0.01). The added 0.01 keeps both parts from
                // being zero, so d can be divided by.
                if (d < 0.01) {
                    dx = static_cast<double>(i % 3) - 1.0 + 0.01;
                    dy = static_cast<double>(j % 3) - 1.0 + 0.01;
                    d = std::sqrt(dx * dx + dy * dy);
                }
                const double push = k2 / d;
                const double fx = dx / d * push;
                const double fy = dy / d * push;
                dispX[i] += fx;
                dispY[i] += fy;
                dispX[j] -= fx;
                dispY[j] -= fy;
            }
        }
        for (const auto& [s, t] : pairs) {
            const double dx = x[s] - x[t];
            const double dy = y[s] - y[t];
            // The floor avoids a division by zero when both ends coincide; the pull is then zero.
            const double d = std::max(0.01, std::sqrt(dx * dx + dy * dy));
            const double pull = d * d / k;
            const double fx = dx / d * pull;
            const double fy = dy / d * pull;
            dispX[s] -= fx;
            dispY[s] -= fy;
            dispX[t] += fx;
            dispY[t] += fy;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const double length = std::sqrt(dispX[i] * dispX[i] + dispY[i] * dispY[i]);
            const double limit = std::max(length, 0.01);
            // The force gives the direction and the temperature limits the length: a force of 50
            // at temperature 10 moves the node by 10, a force of 4 by 4.
            const double step = std::min(temperature, limit);
            x[i] += dispX[i] / limit * step;
            y[i] += dispY[i] / limit * step;
        }
        temperature -= drop;
    }

    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        result.emplace(kept[i]->id, QPointF(x[i], y[i]));
    return result;
}

BrainPositions fitLayoutToSize(const BrainPositions& layout, QSizeF size)
{
    BrainPositions fitted;
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (layout.empty() || !(size.width() > 0) || !(size.height() > 0))
        return fitted;
    double minX = std::numeric_limits<double>::infinity();
    double minY = minX;
    double maxX = -minX;
    double maxY = -minX;
    for (const auto& [id, point] : layout) {
        minX = std::min(minX, point.x());
        maxX = std::max(maxX, point.x());
        minY = std::min(minY, point.y());
        maxY = std::max(maxY, point.y());
    }
    // At least 1, as a single node or nodes in one line have no extent and the scale divides by
    // it.
    const double spanX = std::max(1.0, maxX - minX);
    const double spanY = std::max(1.0, maxY - minY);
    const double usableWidth = std::max(1.0, size.width() - 2 * brainlayout::kMargin);
    const double usableHeight = std::max(1.0, size.height() - 2 * brainlayout::kMargin);
    // One scale for both axes keeps the proportions, and the roomier axis is centred. A 200 by 200
    // layout in a usable 400 by 200 gets scale 1 and is shifted right by 100 plus the margin.
    const double scale = std::min(usableWidth / spanX, usableHeight / spanY);
    const double offsetX = (usableWidth - spanX * scale) * 0.5 + brainlayout::kMargin;
    const double offsetY = (usableHeight - spanY * scale) * 0.5 + brainlayout::kMargin;
    fitted.reserve(layout.size());
    for (const auto& [id, point] : layout)
        fitted.emplace(id, QPointF((point.x() - minX) * scale + offsetX, (point.y() - minY) * scale + offsetY));
    return fitted;
}

namespace braincolors {
QColor blue()
{
    return design::blue();
}
QColor orange()
{
    return design::orange();
}
QColor purple()
{
    return design::purple();
}
QColor gray()
{
    return design::gray();
}
} // namespace braincolors

QColor brainAccent(const QPalette& palette)
{
    return design::accentColor(design::accentInEffect(), design::schemeOf(palette), palette);
}

// Only topics follow the accent colour. Kinds not named here, "organization" among them, take the
// secondary text colour.
QColor kindColor(const std::string& kind, const QPalette& palette)
{
    if (kind == "person")
        return braincolors::blue();
    if (kind == "topic")
        return brainAccent(palette);
    if (kind == "project")
        return braincolors::orange();
    if (kind == "recording")
        return braincolors::purple();
    if (kind == "item")
        return braincolors::gray();
    return design::textSecondary(palette);
}

QString kindSymbol(const std::string& kind)
{
    if (kind == "person")
        return QStringLiteral("person");
    if (kind == "project")
        return QStringLiteral("folder");
    if (kind == "organization")
        return QStringLiteral("building.2");
    if (kind == "recording")
        return QStringLiteral("waveform");
    if (kind == "item")
        return QStringLiteral("doc.text");
    // Shared by topics and every kind not named above.
    return QStringLiteral("tag");
}

std::optional<InboxDetailRef> sourceRef(const BrainGraphNode& node)
{
    InboxDetailRef ref;
    if (node.kind == "recording")
        ref.kind = InboxSourceKind::recording;
    else if (node.kind == "item")
        ref.kind = InboxSourceKind::item;
    else
        return std::nullopt;
    const std::string prefix = node.kind + ':';
    // Node ids may carry their kind in front: "recording:42" becomes "42". The prefix counts only
    // at the start, and an id without it is used whole.
    ref.id = node.id.rfind(prefix, 0) == 0 ? node.id.substr(prefix.size()) : node.id;
    return ref;
}

} // namespace vell
