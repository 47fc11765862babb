#pragma once

#include "Foundation/Json/JsonFields.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vell {

// One decision recorded in a summary.
struct Decision {
    std::string decision;
    std::optional<std::string> context;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::required("decision", &Decision::decision),
            json::optional("context", &Decision::context),
        };
    }
};

// What the service extracted from a recording's transcript. Every field is
// optional: an empty object is a valid summary. An absent list differs from
// an empty one.
struct Summary {
    std::optional<std::string> summary;
    std::optional<std::vector<std::string>> keyPoints;
    std::optional<std::vector<Decision>> decisions;
    std::optional<std::vector<std::string>> topics;
    std::optional<std::vector<std::string>> peopleMentioned;
    std::optional<std::string> sentiment;

    static auto jsonFields()
    {
        return json::FieldTable {
            json::optional("summary", &Summary::summary),
            json::optional("key_points", &Summary::keyPoints),
            json::optional("decisions", &Summary::decisions),
            json::optional("topics", &Summary::topics),
            json::optional("people_mentioned", &Summary::peopleMentioned),
            json::optional("sentiment", &Summary::sentiment),
        };
    }
};

} // namespace vell

// Compiled once, in Models/RecordCodecsLibrary.cpp.
extern template struct vell::json::Codec<vell::Decision>;
extern template struct vell::json::Codec<vell::Summary>;
