#pragma once

#include "Models/BrainGraph.h"
#include "Models/InboxRow.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class QPalette;

namespace vell {

using BrainPositions = std::unordered_map<std::string, QPointF>;

// Force-directed placement of the visible nodes (Fruchterman–Reingold, 300
// rounds, no randomness: the same nodes and edges in the same order give the
// same positions), in layout space around the origin. More than 200 nodes are
// cut to the 200 of highest degree (stable). A repeated id keeps its first
// node; the later ones get no position. Pure; safe on any thread.
namespace brainlayout {
inline constexpr std::size_t kMaxNodes = 200;
inline constexpr int kRounds = 300;
inline constexpr double kStartTemperature = 120.0;
inline constexpr double kMargin = 40.0;
} // namespace brainlayout

BrainPositions layoutGraph(const std::vector<BrainGraphNode>& nodes, const std::vector<BrainGraphEdge>& edges);

// Scales layout positions into a view of `size` with a 40-point margin, one
// scale for both axes, centred. Empty for no points or a size not above 0.
BrainPositions fitLayoutToSize(const BrainPositions& layout, QSizeF size);

// The colour, symbol and opening reference of a node kind, shared by the
// drawing, the legend and the panels. The topic colour is the accent read
// afresh from the defaults each time.
QColor kindColor(const std::string& kind, const QPalette& palette);
QString kindSymbol(const std::string& kind);
std::optional<InboxDetailRef> sourceRef(const BrainGraphNode& node);

// The accent the Brain views tint with: the stored choice, amber when absent
// or unknown.
QColor brainAccent(const QPalette& palette);

// Fixed colours standing for the platform's standard ones.
namespace braincolors {
QColor blue();
QColor orange();
QColor purple();
QColor gray();
} // namespace braincolors

} // namespace vell
