/*
 * Holds the reply of the knowledge-graph request as nested value records. BrainGraph owns its
 * nodes, edges and stats and may carry a BrainOverview, which in turn holds coverage, entity and
 * source records. Nesting follows the member types, so the field tables stay flat. The counts are
 * independent numbers, not computed here from the lists beside them. These records define no
 * equality operator, so two graphs cannot be compared with ==.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One node of the knowledge graph; kind is open text ("person", "topic",
// "project", "organization", "item", "recording", or anything else).
struct BrainGraphNode {
    std::string id;
    std::string label;
    std::string kind;
    // Not derived from the edges here: a node with degree 3 may be named by two edges of the same
    // reply.
    std::int64_t degree = 0;

    // Static, so the table can be had without a record at hand.
    static auto jsonFields()
    {
        using R = BrainGraphNode;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("label", &R::label),
            json::required("kind", &R::kind),
            json::required("degree", &R::degree),
        };
    }
};

// One weighted edge; source and target are not checked against the nodes.
struct BrainGraphEdge {
    std::string source;
    std::string target;
    std::string type;
    // The record sets no range, so code that turns a weight into a width or a distance has to
    // bound it.
    double weight = 0.0;

    static auto jsonFields()
    {
        using R = BrainGraphEdge;
        return json::FieldTable {
            json::required("source", &R::source),
            json::required("target", &R::target),
            json::required("type", &R::type),
            json::required("weight", &R::weight),
        };
    }
};

// How many sources of one kind exist and how far they are processed, as the
// service counts them.
struct BrainSourceCoverage {
    // Four separate numbers with no check between them. A total of 10 with 6 organized and 4
    // unorganized adds up, but 6 and 3 would be held just the same.
    std::int64_t total = 0;
    std::int64_t summarized = 0;
    std::int64_t organized = 0;
    std::int64_t unorganized = 0;

    static auto jsonFields()
    {
        using R = BrainSourceCoverage;
        return json::FieldTable {
            json::required("total", &R::total),
            json::required("summarized", &R::summarized),
            json::required("organized", &R::organized),
            json::required("unorganized", &R::unorganized),
        };
    }
};

// One entity of the overview's top list. Its sourceCount is read from its own key and is not the
// sum of recordingCount and materialCount made here.
struct BrainOverviewEntity {
    std::string id;
    std::string name;
    std::string type;
    std::int64_t sourceCount = 0;
    std::int64_t recordingCount = 0;
    std::int64_t materialCount = 0;

    static auto jsonFields()
    {
        using R = BrainOverviewEntity;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("name", &R::name),
            json::required("type", &R::type),
            json::required("source_count", &R::sourceCount),
            json::required("recording_count", &R::recordingCount),
            json::required("material_count", &R::materialCount),
        };
    }
};

// A recently processed source; organizedAt is the service's text, unparsed.
struct BrainOverviewSource {
    // Not to be confused with sourceId below: both are strings under separate keys, so swapping
    // them would compile without complaint.
    std::string id;
    std::string sourceKind;
    std::string sourceId;
    std::string title;
    std::int64_t entityCount = 0;
    // The one member here that can be empty, so test it before use.
    std::optional<std::string> organizedAt;

    static auto jsonFields()
    {
        using R = BrainOverviewSource;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("source_kind", &R::sourceKind),
            json::required("source_id", &R::sourceId),
            json::required("title", &R::title),
            json::required("entity_count", &R::entityCount),
            json::optional("organized_at", &R::organizedAt),
        };
    }
};

// The summary that may come with the graph; complete when present.
struct BrainOverview {
    BrainSourceCoverage recordings;
    BrainSourceCoverage materials;
    std::int64_t pendingReviewCount = 0;
    // Nothing here sorts the entities; their order is that of the vector.
    std::vector<BrainOverviewEntity> topEntities;
    std::vector<BrainOverviewSource> recentSources;
    std::int64_t llmRequests = 0;

    static auto jsonFields()
    {
        using R = BrainOverview;
        return json::FieldTable {
            json::required("recordings", &R::recordings),
            json::required("materials", &R::materials),
            json::required("pending_review_count", &R::pendingReviewCount),
            json::required("top_entities", &R::topEntities),
            json::required("recent_sources", &R::recentSources),
            json::required("llm_requests", &R::llmRequests),
        };
    }
};

// The reply of the knowledge-graph request.
struct BrainGraph {
    std::vector<BrainGraphNode> nodes;
    std::vector<BrainGraphEdge> edges;
    // An open set of named counters, so a new name needs no code change. The map iterates in key
    // order, not in the order received. Look a name up with find(), because operator[] would
    // insert a 0 for a missing one.
    std::map<std::string, std::int64_t> stats;
    // A missing overview is an empty optional, not an overview full of zeros. Test it first, or
    // "no overview" and "nothing pending" look alike.
    std::optional<BrainOverview> overview;

    static auto jsonFields()
    {
        using R = BrainGraph;
        return json::FieldTable {
            json::required("nodes", &R::nodes),
            json::required("edges", &R::edges),
            json::required("stats", &R::stats),
            json::optional("overview", &R::overview),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::BrainGraphNode>;
extern template struct vell::json::Codec<vell::BrainGraphEdge>;
extern template struct vell::json::Codec<vell::BrainSourceCoverage>;
extern template struct vell::json::Codec<vell::BrainOverviewEntity>;
extern template struct vell::json::Codec<vell::BrainOverviewSource>;
extern template struct vell::json::Codec<vell::BrainOverview>;
extern template struct vell::json::Codec<vell::BrainGraph>;
