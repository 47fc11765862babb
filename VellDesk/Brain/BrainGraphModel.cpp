/*
 * Turns a graph, a set of filters and an optional selection into the values a graph screen shows.
 * The BrainGraphPresentation constructor does the filtering once: it indexes nodes by id, picks
 * the candidates by kind, narrows them by the query, then lists visible nodes and edges in graph
 * order. Its const methods count, rank, sort and highlight from those stored results, so new
 * filters or a new selection need a new object. The free functions turn edge weights into counts
 * and text, and BrainLabelOrder breaks ties between labels.
 */
#include "Brain/BrainGraphModel.h"

#include "Foundation/Text/LanguageManager.h"

#include <QCollator>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vell {

bool isSourceKind(const std::string& kind)
{
    return kind == "item" || kind == "recording";
}

namespace {

// Sources obey showSources alone, so listing "item" among the included entity kinds has no effect.
// With no kinds included, "person" fails both entity tests, while "organization" still passes if
// other kinds are admitted.
bool isCandidate(const BrainGraphNode& node, const BrainGraphFilters& filters)
{
    if (isSourceKind(node.kind))
        return filters.showSources;
    if (filters.includedEntityKinds.count(node.kind) != 0)
        return true;
    // A kind that a chip switches is hidden while its chip is off; every other
    // kind is an "other" kind.
    return filters.includeOtherEntityKinds && switchableEntityKinds().count(node.kind) == 0;
}

} // namespace

QString BrainGraphPresentation::normalizedQuery(const QString& query)
{
    return query.trimmed().toLower();
}

// The unrounded weight is compared, so 2.5 passes a minimum of 2 and fails 3. Edge types other
// than the two named here pass whatever the filters say.
bool BrainGraphPresentation::edgePasses(const BrainGraphEdge& edge, const BrainGraphFilters& filters)
{
    if (edge.type == "mention")
        return filters.showSources;
    if (edge.type == "cooccurrence")
        return edge.weight >= static_cast<double>(filters.minimumCooccurrenceWeight); // NaN fails
    return true;
}

// The body reads the members, not the parameters, which have been moved from by then.
BrainGraphPresentation::BrainGraphPresentation(
    BrainGraph graph, BrainGraphFilters filters, std::optional<std::string> selectedNodeId)
    : m_graph(std::move(graph))
    , m_filters(std::move(filters))
    , m_selectedNodeId(std::move(selectedNodeId))
{
    m_nodesById.reserve(m_graph.nodes.size());
    std::unordered_set<std::string> candidates;
    for (const auto& node : m_graph.nodes) {
        if (!m_nodesById.emplace(node.id, node).second)
            continue; // a repeated id: the first node keeps it
        if (isCandidate(node, m_filters))
            candidates.insert(node.id);
    }

    const QString query = normalizedQuery(m_filters.query);
    if (query.isEmpty()) {
        m_visibleNodeIds = std::move(candidates);
    } else {
        std::unordered_set<std::string> matched;
        for (const auto& [id, node] : m_nodesById) {
            if (candidates.count(id) != 0 && QString::fromStdString(node.label).toLower().contains(query))
                matched.insert(id);
        }
        // Copied rather than moved, because the loop below keeps testing `matched` while it grows
        // the visible set. That limits the expansion to one step: if only A matches and the edges
        // are A-B and B-C, B is added and C is not. With no match the set stays empty.
        m_visibleNodeIds = matched;
        if (!matched.empty()) {
            for (const auto& edge : m_graph.edges) {
                // Both ends must be candidates, otherwise a match could bring back a neighbour
                // whose kind is filtered out.
                if (!edgePasses(edge, m_filters) || candidates.count(edge.source) == 0
                    || candidates.count(edge.target) == 0)
                    continue;
                if (matched.count(edge.source) != 0)
                    m_visibleNodeIds.insert(edge.target);
                if (matched.count(edge.target) != 0)
                    m_visibleNodeIds.insert(edge.source);
            }
        }
    }

    // The id sets have no order, so the graph is walked again to restore it. at() cannot throw
    // here: visible ids come from the candidates, and those were put in the map first.
    std::unordered_set<std::string> listed;
    for (const auto& node : m_graph.nodes) {
        if (m_visibleNodeIds.count(node.id) != 0 && listed.insert(node.id).second)
            m_visibleNodes.push_back(m_nodesById.at(node.id));
    }
    // An edge between two neighbours of a match is kept too; an edge naming an id that no node has
    // is dropped.
    for (const auto& edge : m_graph.edges) {
        if (m_visibleNodeIds.count(edge.source) != 0 && m_visibleNodeIds.count(edge.target) != 0
            && edgePasses(edge, m_filters))
            m_visibleEdges.push_back(edge);
    }
}

// Topics are also counted as entities: two people, one topic and three items give 3 entities, 3
// sources and 1 topic.
BrainGraphCounts BrainGraphPresentation::graphCounts() const
{
    BrainGraphCounts counts;
    for (const auto& node : m_visibleNodes) {
        if (isSourceKind(node.kind))
            ++counts.sources;
        else
            ++counts.entities;
        if (node.kind == "topic")
            ++counts.topics;
    }
    counts.links = static_cast<std::int64_t>(m_visibleEdges.size());
    return counts;
}

std::vector<BrainGraphNode> BrainGraphPresentation::mostConnectedEntities() const
{
    std::vector<BrainGraphNode> entities;
    for (const auto& node : m_visibleNodes) {
        if (!isSourceKind(node.kind))
            entities.push_back(node);
    }
    const BrainLabelOrder order;
    // Ranks by the degree stored in the node, not by the number of edges visible now. The stable
    // sort leaves full ties in graph order.
    std::stable_sort(entities.begin(), entities.end(), [&order](const BrainGraphNode& a, const BrainGraphNode& b) {
        if (a.degree != b.degree)
            return a.degree > b.degree;
        return order.compare(a.label, b.label) < 0;
    });
    if (entities.size() > 12)
        entities.resize(12);
    return entities;
}

// Labels and the selection are left out, so changing them does not change the signature. Nodes a
// and b with one mention of weight 1 give "a,b|a>b:mention:1.0"; an empty view gives "|".
QString BrainGraphPresentation::layoutSignature() const
{
    std::string text;
    for (std::size_t i = 0; i < m_visibleNodes.size(); ++i) {
        if (i != 0)
            text += ',';
        text += m_visibleNodes[i].id;
    }
    text += '|';
    for (std::size_t i = 0; i < m_visibleEdges.size(); ++i) {
        const auto& edge = m_visibleEdges[i];
        if (i != 0)
            text += ',';
        text += edge.source;
        text += '>';
        text += edge.target;
        text += ':';
        text += edge.type;
        text += ':';
        text += shortestWeightText(edge.weight);
    }
    return QString::fromStdString(text);
}

// Returns nothing for an unknown or hidden id. A neighbour is added per visible edge, so two edges
// to one node list it twice, and an edge from the node to itself lists the node as its own
// neighbour.
std::optional<BrainGraphNodeDetails> BrainGraphPresentation::nodeDetails(const std::string& nodeId) const
{
    const auto found = m_nodesById.find(nodeId);
    if (found == m_nodesById.end() || m_visibleNodeIds.count(nodeId) == 0)
        return std::nullopt;
    BrainGraphNodeDetails details;
    details.node = found->second;
    for (const auto& edge : m_visibleEdges) {
        const std::string* far = nullptr;
        if (edge.source == nodeId)
            far = &edge.target;
        else if (edge.target == nodeId)
            far = &edge.source;
        else
            continue;
        const auto other = m_nodesById.find(*far);
        if (other == m_nodesById.end())
            continue;
        BrainGraphNeighbor neighbor { other->second, edge };
        if (isSourceKind(other->second.kind))
            details.sourceNeighbors.push_back(std::move(neighbor));
        else
            details.entityNeighbors.push_back(std::move(neighbor));
    }
    const BrainLabelOrder order;
    std::stable_sort(details.entityNeighbors.begin(), details.entityNeighbors.end(),
        [&order](const BrainGraphNeighbor& a, const BrainGraphNeighbor& b) {
            // Compares the rounded counts: weights 2.6 and 3.2 both count as 3, so degree decides
            // between them, then the label.
            const auto sharedA = sharedSourceCount(a.edge.weight);
            const auto sharedB = sharedSourceCount(b.edge.weight);
            if (sharedA != sharedB)
                return sharedA > sharedB;
            if (a.node.degree != b.node.degree)
                return a.node.degree > b.node.degree;
            return order.compare(a.node.label, b.node.label) < 0;
        });
    const auto rank = [](const std::string& kind) { return kind == "item" ? 0 : kind == "recording" ? 1 : 2; };
    std::stable_sort(details.sourceNeighbors.begin(), details.sourceNeighbors.end(),
        [&order, &rank](const BrainGraphNeighbor& a, const BrainGraphNeighbor& b) {
            if (rank(a.node.kind) != rank(b.node.kind))
                return rank(a.node.kind) < rank(b.node.kind);
            return order.compare(a.node.label, b.node.label) < 0;
        });
    return details;
}

bool BrainGraphPresentation::isHighlighted(const std::string& nodeId) const
{
    if (!m_selectedNodeId || *m_selectedNodeId == nodeId)
        return true;
    const std::string& selected = *m_selectedNodeId;
    return std::any_of(m_visibleEdges.begin(), m_visibleEdges.end(), [&](const BrainGraphEdge& edge) {
        return (edge.source == selected && edge.target == nodeId) || (edge.target == selected && edge.source == nodeId);
    });
}

// Applies the rule of isHighlighted in one pass over the edges, so a caller with many nodes need
// not scan the edges for each.
std::optional<std::unordered_set<std::string>> BrainGraphPresentation::highlightedIds() const
{
    if (!m_selectedNodeId)
        return std::nullopt;
    std::unordered_set<std::string> ids { *m_selectedNodeId };
    for (const auto& edge : m_visibleEdges) {
        if (edge.source == *m_selectedNodeId)
            ids.insert(edge.target);
        if (edge.target == *m_selectedNodeId)
            ids.insert(edge.source);
    }
    return ids;
}

std::int64_t sharedSourceCount(double weight)
{
    // Tested first because comparisons with not-a-number are false, which would let it reach the
    // cast, where the result is undefined.
    if (std::isnan(weight))
        return 1;
    const double rounded = std::round(weight);
    if (rounded < 1.0)
        return 1;
    // 2^63 is the first double past the 64-bit range.
    if (rounded >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(rounded);
}

std::string shortestWeightText(double weight)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, weight);
    std::string text(buffer, result.ptr);
    // An exponent form must not get the suffix: 2 prints as "2" and becomes "2.0", while 100000
    // prints as "1e+05" and stays so.
    if (std::isfinite(weight) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

struct BrainLabelOrder::Impl {
    QCollator collator;
};

// The locale is read once, here; an order built before a language change keeps the old one.
BrainLabelOrder::BrainLabelOrder()
    : m_impl(std::make_unique<Impl>(Impl { QCollator(LanguageManager::shared().locale()) }))
{
    m_impl->collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it.
BrainLabelOrder::~BrainLabelOrder() = default;

int BrainLabelOrder::compare(const std::string& a, const std::string& b) const
{
    return m_impl->collator.compare(QString::fromStdString(a), QString::fromStdString(b));
}

} // namespace vell
