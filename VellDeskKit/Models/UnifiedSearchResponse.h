#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One hit of the search over recordings and all other material: a matching
// chunk of text. Identified by `chunkId`. `sourceKind` "recording" makes
// `parentId` a recording id.
struct UnifiedHit {
    std::string sourceKind;
    std::string parentId;
    std::string chunkId;
    std::optional<std::string> title;
    std::string kind;
    std::string snippet;
    double score = 0;
    std::optional<std::string> createdAt;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("source_kind", &UnifiedHit::sourceKind),
            json::required("parent_id", &UnifiedHit::parentId),
            json::required("chunk_id", &UnifiedHit::chunkId),
            json::optional("title", &UnifiedHit::title),
            json::required("kind", &UnifiedHit::kind),
            json::required("snippet", &UnifiedHit::snippet),
            json::required("score", &UnifiedHit::score),
            json::optional("created_at", &UnifiedHit::createdAt),
        };
    }

    const std::string& id() const { return chunkId; }
};

// Reply of GET /api/search/all. `total` is the service's count, shown as it
// comes.
struct UnifiedSearchResponse {
    std::vector<UnifiedHit> results;
    std::int64_t total = 0;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("results", &UnifiedSearchResponse::results),
            json::required("total", &UnifiedSearchResponse::total),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::UnifiedHit>;
extern template struct vell::json::Codec<vell::UnifiedSearchResponse>;
