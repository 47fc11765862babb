#pragma once

#include "Foundation/Json/JsonFields.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vell {

// The kind of an entity of the entities resource: a closed set, unlike the
// open kind texts of the graph and the projection.
enum class EntityType { person, topic, project, organization };

} // namespace vell

namespace vell::json {

template <> struct EnumStrings<EntityType> {
    static constexpr std::array<std::pair<EntityType, std::string_view>, 4> values { {
        { EntityType::person, "person" },
        { EntityType::topic, "topic" },
        { EntityType::project, "project" },
        { EntityType::organization, "organization" },
    } };
};

} // namespace vell::json

namespace vell {

namespace detail {

// The four fields an entity and an entity detail share, in order.
template <class R> auto entityFields()
{
    return json::FieldTable {
        json::required("id", &R::id),
        json::required("type", &R::type),
        json::required("name", &R::name),
        json::optional("metadata", &R::metadata),
    };
}

} // namespace detail

// One entity of a listing; metadata values are all strings.
struct Entity {
    std::string id;
    EntityType type = EntityType::person;
    std::string name;
    std::optional<std::map<std::string, std::string>> metadata;

    static auto jsonFields() { return detail::entityFields<Entity>(); }
};

struct EntityRelation {
    std::string id;
    std::string targetId;
    std::string targetName;
    EntityType targetType = EntityType::person;
    std::optional<std::string> relationType;
    std::optional<std::string> context;

    static auto jsonFields()
    {
        using R = EntityRelation;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("target_id", &R::targetId),
            json::required("target_name", &R::targetName),
            json::required("target_type", &R::targetType),
            json::optional("relation_type", &R::relationType),
            json::optional("context", &R::context),
        };
    }
};

// One entity with its relations.
struct EntityDetail {
    std::string id;
    EntityType type = EntityType::person;
    std::string name;
    std::optional<std::map<std::string, std::string>> metadata;
    std::vector<EntityRelation> relations;

    static auto jsonFields()
    {
        using R = EntityDetail;
        return json::joinFields(
            detail::entityFields<R>(), json::FieldTable { json::required("relations", &R::relations) });
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::Entity>;
extern template struct vell::json::Codec<vell::EntityRelation>;
extern template struct vell::json::Codec<vell::EntityDetail>;
