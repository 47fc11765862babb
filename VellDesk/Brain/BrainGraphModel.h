#pragma once

#include "Models/BrainGraph.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vell {

// True for the kinds of source nodes ("item", "recording"); every other kind
// is an entity.
bool isSourceKind(const std::string& kind);

// The entity kinds the graph view's chips switch on and off. An entity of any
// other kind ("organization", or a word the screen does not know) is an
// "other" kind: `includeOtherEntityKinds` admits it, and no chip hides it.
inline const std::set<std::string>& switchableEntityKinds()
{
    static const std::set<std::string> kinds { "person", "topic", "project" };
    return kinds;
}

// The user's filter choices over the graph.
struct BrainGraphFilters {
    QString query;
    bool showSources = true;
    std::set<std::string> includedEntityKinds;
    bool includeOtherEntityKinds = true;
    std::int64_t minimumCooccurrenceWeight = 1;

    bool operator==(const BrainGraphFilters&) const = default;
};

// A neighbour of the selected node over one visible edge.
struct BrainGraphNeighbor {
    BrainGraphNode node;
    BrainGraphEdge edge;
    // Node id, ":", edge source, ":", edge target.
    std::string id() const { return node.id + ':' + edge.source + ':' + edge.target; }
};

struct BrainGraphNodeDetails {
    BrainGraphNode node;
    std::vector<BrainGraphNeighbor> entityNeighbors;
    std::vector<BrainGraphNeighbor> sourceNeighbors;
};

struct BrainGraphCounts {
    std::int64_t entities = 0;
    std::int64_t sources = 0;
    std::int64_t links = 0;
    std::int64_t topics = 0;
    bool operator==(const BrainGraphCounts&) const = default;
};

// Everything the graph screen reads of one graph under one set of filters and
// one selection: what is visible, counted, ordered and highlighted. A plain
// value built once per use; nothing is sent or stored.
//
// Node ids are expected to be unique; where a reply repeats one, the first
// node under that id is the one kept everywhere (map, visible list, layout).
class BrainGraphPresentation final {
public:
    BrainGraphPresentation(BrainGraph graph, BrainGraphFilters filters, std::optional<std::string> selectedNodeId);

    const BrainGraph& graph() const { return m_graph; }
    const BrainGraphFilters& filters() const { return m_filters; }
    const std::optional<std::string>& selectedNodeId() const { return m_selectedNodeId; }
    const std::unordered_map<std::string, BrainGraphNode>& nodesById() const { return m_nodesById; }
    const std::unordered_set<std::string>& visibleNodeIds() const { return m_visibleNodeIds; }

    // Graph order; each id once.
    const std::vector<BrainGraphNode>& visibleNodes() const { return m_visibleNodes; }
    // Graph order: both ends visible and the edge passes the type rule.
    const std::vector<BrainGraphEdge>& visibleEdges() const { return m_visibleEdges; }
    BrainGraphCounts graphCounts() const;
    // Visible entities by degree (highest first), then label; at most 12.
    std::vector<BrainGraphNode> mostConnectedEntities() const;
    // Visible node ids, "|", visible edges as "source>target:type:weight".
    QString layoutSignature() const;
    std::optional<BrainGraphNodeDetails> nodeDetails(const std::string& nodeId) const;
    bool isHighlighted(const std::string& nodeId) const;
    // The highlighted ids at once (for drawing): none while nothing is
    // selected, which means every node.
    std::optional<std::unordered_set<std::string>> highlightedIds() const;

    // The query trimmed and lower-cased, as the builder and the label rule use it.
    static QString normalizedQuery(const QString& query);
    // Whether an edge passes the type rule under `filters`.
    static bool edgePasses(const BrainGraphEdge& edge, const BrainGraphFilters& filters);

private:
    BrainGraph m_graph;
    BrainGraphFilters m_filters;
    std::optional<std::string> m_selectedNodeId;
    std::unordered_map<std::string, BrainGraphNode> m_nodesById;
    std::unordered_set<std::string> m_visibleNodeIds;
    std::vector<BrainGraphNode> m_visibleNodes;
    std::vector<BrainGraphEdge> m_visibleEdges;
};

// A cooccurrence weight as a count of shared sources: rounded half away from
// zero and raised to 1 when below 1. Not-a-number counts as 1; weights beyond
// the 64-bit range are held at its end.
std::int64_t sharedSourceCount(double weight);

// The shortest decimal form that reads back to the same double, whole numbers
// with ".0" (2 is "2.0").
std::string shortestWeightText(double weight);

// Labels compared case-insensitively in the interface's locale.
class BrainLabelOrder final {
public:
    BrainLabelOrder();
    ~BrainLabelOrder();
    BrainLabelOrder(const BrainLabelOrder&) = delete;
    BrainLabelOrder& operator=(const BrainLabelOrder&) = delete;
    // Negative, zero or positive.
    int compare(const std::string& a, const std::string& b) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vell
