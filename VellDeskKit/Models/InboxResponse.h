#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/InboxRow.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One page of GET /api/inbox; `nextCursor` asks for the following page.
struct InboxResponse {
    std::vector<InboxRow> rows;
    std::optional<std::string> nextCursor;
    bool hasMore = false;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("rows", &InboxResponse::rows),
            json::optional("next_cursor", &InboxResponse::nextCursor),
            json::required("has_more", &InboxResponse::hasMore),
        };
    }

    bool operator==(const InboxResponse&) const = default;
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::InboxResponse>;
