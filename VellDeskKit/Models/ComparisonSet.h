#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One column of a comparison table. Identified by `name`; `type` is the
// service's word for the kind of value, not interpreted here.
struct ComparisonColumn {
    std::string name;
    std::string type;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("name", &ComparisonColumn::name),
            json::required("type", &ComparisonColumn::type),
        };
    }
};

// One row of a comparison table, for one item. Identified by `itemId`. A cell
// that is JSON null stays in `values` as a key without a value and is written
// back as null.
struct ComparisonRow {
    std::string itemId;
    std::string title;
    std::map<std::string, std::optional<std::string>> values;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("item_id", &ComparisonRow::itemId),
            json::required("title", &ComparisonRow::title),
            json::required("values", &ComparisonRow::values),
        };
    }
};

// A whole comparison table. Identified by `id`; timestamps stay text.
struct ComparisonSet {
    std::string id;
    std::optional<std::string> title;
    std::vector<std::string> itemIds;
    std::optional<std::vector<ComparisonColumn>> columns;
    std::optional<std::vector<ComparisonRow>> rows;
    std::optional<std::string> schemaRationale;
    std::string status;
    std::string createdAt;

    static auto jsonFields()
    {
        using S = ComparisonSet;
        return json::FieldTable {
            json::required("id", &S::id),
            json::optional("title", &S::title),
            json::required("item_ids", &S::itemIds),
            json::optional("columns", &S::columns),
            json::optional("rows", &S::rows),
            json::optional("schema_rationale", &S::schemaRationale),
            json::required("status", &S::status),
            json::required("created_at", &S::createdAt),
        };
    }
};

// One comparison in the list of comparisons. Identified by `id`.
struct ComparisonListEntry {
    std::string id;
    std::optional<std::string> title;
    std::int64_t itemCount = 0;
    std::string status;
    std::string createdAt;

    static auto jsonFields()
    {
        using E = ComparisonListEntry;
        return json::FieldTable {
            json::required("id", &E::id),
            json::optional("title", &E::title),
            json::required("item_count", &E::itemCount),
            json::required("status", &E::status),
            json::required("created_at", &E::createdAt),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::ComparisonColumn>;
extern template struct vell::json::Codec<vell::ComparisonRow>;
extern template struct vell::json::Codec<vell::ComparisonSet>;
extern template struct vell::json::Codec<vell::ComparisonListEntry>;
