/*
 * Describes the JSON records for matching a space, asking for its context and exporting it as
 * Markdown files. The structs pair plain members with a jsonFields() table that ties wire keys to
 * member pointers. Both replies embed a whole BrainSpace, so a change to that record's table
 * changes their JSON as well.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Models/BrainSpace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// Matches a space against another; the reply is a review pack.
struct BrainSpaceMatchRequest {
    std::string otherSpaceId;

    // A member added later joins this comparison by itself, but it reaches the JSON through a new
    // line in jsonFields().
    bool operator==(const BrainSpaceMatchRequest&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpaceMatchRequest;
        return json::FieldTable { json::required("other_space_id", &R::otherSpaceId) };
    }
};

// Asks for a space's context for a task.
struct BrainSpaceContextRequest {
    std::optional<std::string> task;
    // Unset and 0 are different states: an empty optional does not equal one that holds 0.
    std::optional<std::int64_t> limit;

    bool operator==(const BrainSpaceContextRequest&) const = default;

    static auto jsonFields()
    {
        using R = BrainSpaceContextRequest;
        return json::FieldTable {
            json::optional("task", &R::task),
            json::optional("limit", &R::limit),
        };
    }
};

// A space's context as one Markdown text; claimCount 0 means no approved
// knowledge yet.
struct BrainContextResponse {
    BrainSpace space;
    std::string markdown;
    std::int64_t claimCount = 0;

    bool operator==(const BrainContextResponse&) const = default;

    static auto jsonFields()
    {
        using R = BrainContextResponse;
        return json::FieldTable {
            json::required("space", &R::space),
            json::required("markdown", &R::markdown),
            json::required("claim_count", &R::claimCount),
        };
    }
};

// One exported Markdown file, its path as the service names it.
struct BrainExportFile {
    std::string path;
    std::string markdown;

    bool operator==(const BrainExportFile&) const = default;

    static auto jsonFields()
    {
        using R = BrainExportFile;
        return json::FieldTable {
            json::required("path", &R::path),
            json::required("markdown", &R::markdown),
        };
    }
};

// The export of one space. The files keep the order of the vector, and an export without files is
// an empty vector, since the member is not optional.
struct BrainExportResponse {
    BrainSpace space;
    std::string profile;
    std::vector<BrainExportFile> files;

    bool operator==(const BrainExportResponse&) const = default;

    static auto jsonFields()
    {
        using R = BrainExportResponse;
        return json::FieldTable {
            json::required("space", &R::space),
            json::required("profile", &R::profile),
            json::required("files", &R::files),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsBrain.cpp.
extern template struct vell::json::Codec<vell::BrainSpaceMatchRequest>;
// A new record needs an extern line here and one explicit instantiation in a source file; with the
// first alone, code that uses its codec may fail to link.
extern template struct vell::json::Codec<vell::BrainSpaceContextRequest>;
extern template struct vell::json::Codec<vell::BrainContextResponse>;
extern template struct vell::json::Codec<vell::BrainExportFile>;
extern template struct vell::json::Codec<vell::BrainExportResponse>;
