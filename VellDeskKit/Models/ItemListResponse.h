/*
 * Describes one page of an item list and its entries as plain records, each with a table that ties
 * JSON keys to members. The page's table reaches the entries through its vector, so a page needs
 * both codecs. The extern declarations at the end keep including sources from instantiating those
 * codecs implicitly.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/Item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One item in the item list: a lighter Item with a flag for its summary.
// Identified by `id`; the timestamps stay text.
struct ItemListEntry {
    std::string id;
    std::string source;
    std::optional<std::string> url;
    std::string kind;
    std::optional<std::string> title;
    std::string state;
    std::string status;
    std::optional<ItemErrorReport> error;
    std::optional<std::string> folderId;
    std::optional<std::string> occurredAt;
    std::string createdAt;
    // Takes the place of the summary itself, which Item carries in full. The default false matters
    // for an entry built in code.
    bool hasSummary = false;

    static auto jsonFields()
    {
        using E = ItemListEntry;
        // Members held in std::optional are listed with json::optional and the others with
        // json::required; keep the two in step when adding a field.
        return json::FieldTable {
            json::required("id", &E::id),
            json::required("source", &E::source),
            json::optional("url", &E::url),
            json::required("kind", &E::kind),
            json::optional("title", &E::title),
            json::required("state", &E::state),
            json::required("status", &E::status),
            json::optional("error", &E::error),
            json::optional("folder_id", &E::folderId),
            json::optional("occurred_at", &E::occurredAt),
            json::required("created_at", &E::createdAt),
            json::required("has_summary", &E::hasSummary),
        };
    }
};

// One page of GET /api/items.
struct ItemListResponse {
    std::vector<ItemListEntry> items;
    // A field of its own, not computed from items.size(), so the two can differ.
    std::int64_t total = 0;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("items", &ItemListResponse::items),
            json::required("total", &ItemListResponse::total),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::ItemListEntry>;
extern template struct vell::json::Codec<vell::ItemListResponse>;
