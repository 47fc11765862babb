#pragma once

#include "Foundation/Json/JsonFields.h"

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>

namespace vell {

// One choice of provider and model for a transcription or clean-up use, with
// the service's label and description. Equal and hashed over all four fields.
struct TranscriptionModelOption {
    std::string provider;
    std::string model;
    std::string label;
    std::string description;

    static auto jsonFields()
    {
        using O = TranscriptionModelOption;
        return json::FieldTable {
            json::required("provider", &O::provider),
            json::required("model", &O::model),
            json::required("label", &O::label),
            json::required("description", &O::description),
        };
    }

    // "provider:model", nothing trimmed or lower-cased.
    std::string id() const { return provider + ":" + model; }

    bool operator==(const TranscriptionModelOption&) const = default;
};

} // namespace vell

template <> struct std::hash<vell::TranscriptionModelOption> {
    std::size_t operator()(const vell::TranscriptionModelOption& option) const noexcept
    {
        std::size_t seed = 0;
        for (const std::string* part : { &option.provider, &option.model, &option.label, &option.description })
            seed ^= std::hash<std::string> {}(*part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};

// Compiled once, in Models/RecordCodecsAccount.cpp.
extern template struct vell::json::Codec<vell::TranscriptionModelOption>;
