#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One labelled section of the assistant's memory, identified by its label.
// updatedAt is the service's text, unparsed.
struct BrainMemorySection {
    std::string label;
    std::string body;
    std::optional<std::string> updatedAt;

    static auto jsonFields()
    {
        using R = BrainMemorySection;
        return json::FieldTable {
            json::required("label", &R::label),
            json::required("body", &R::body),
            json::optional("updated_at", &R::updatedAt),
        };
    }
};

// A relation of a projected entity to another, named by name and type.
struct BrainEntityRelation {
    std::optional<std::string> relationType;
    std::string targetName;
    std::string targetType;
    std::optional<std::string> context;

    static auto jsonFields()
    {
        using R = BrainEntityRelation;
        return json::FieldTable {
            json::optional("relation_type", &R::relationType),
            json::required("target_name", &R::targetName),
            json::required("target_type", &R::targetType),
            json::optional("context", &R::context),
        };
    }
};

struct BrainEntityPage {
    std::string id;
    std::string name;
    std::string type;
    std::vector<BrainEntityRelation> relations;

    static auto jsonFields()
    {
        using R = BrainEntityPage;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("name", &R::name),
            json::required("type", &R::type),
            json::required("relations", &R::relations),
        };
    }
};

// The projection of the whole knowledge base. entityCount is the service's
// own count, not the length of entityPages.
struct BrainProjection {
    std::vector<BrainMemorySection> memorySections;
    std::vector<BrainEntityPage> entityPages;
    std::int64_t entityCount = 0;

    static auto jsonFields()
    {
        using R = BrainProjection;
        return json::FieldTable {
            json::required("memory_sections", &R::memorySections),
            json::required("entity_pages", &R::entityPages),
            json::required("entity_count", &R::entityCount),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::BrainMemorySection>;
extern template struct vell::json::Codec<vell::BrainEntityRelation>;
extern template struct vell::json::Codec<vell::BrainEntityPage>;
extern template struct vell::json::Codec<vell::BrainProjection>;
