/*
 * Turns free-form JSON values into JSON and reads their scalar cases, for any value type built on
 * FreeFormJSONValue. Encoding visits the stored variant and calls itself for array elements and
 * object members, counting levels to enforce the nesting limit. Reading stops at scalars and
 * leaves arrays and objects to the caller.
 */
#pragma once

// Encoding shared by the two free-form JSON values; included by their
// implementation files only.

#include "Foundation/Json/JsonCodec.h"
#include "Models/FreeFormJSONValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace vell::detail {

inline std::string freeFormNestingReason()
{
    // Worded as a fragment, so that a caller can put its own subject in front, as encodeFreeForm
    // does.
    return "nested deeper than " + std::to_string(kMaxFreeFormNesting) + " levels";
}

// The scalar cases, which both values read alike; nothing for an array or
// an object.
template <class Value> std::optional<Value> readFreeFormScalar(const json::Node& node)
{
    switch (node.type()) {
    case json::Node::Type::null:
        return Value::null();
    case json::Node::Type::boolean:
        return Value::bool_(node.boolean());
    case json::Node::Type::integer:
        return Value::int_(node.int64());
    case json::Node::Type::number:
        return Value::double_(node.number());
    case json::Node::Type::string:
        return Value::string(std::string(node.string()));
    case json::Node::Type::object:
    case json::Node::Type::array:
        break;
    }
    // An empty result means an array or object, not JSON null, which returns a filled optional
    // holding the null case.
    return std::nullopt;
}

// levels: the arrays and objects around this value within the outermost one.
template <class Value> nlohmann::ordered_json encodeFreeForm(const Value& value, std::size_t levels = 0)
{
    return std::visit(
        [levels](const auto& payload) -> nlohmann::ordered_json {
            using T = std::decay_t<decltype(payload)>;
            constexpr bool isContainer
                = std::is_same_v<T, typename Value::Array> || std::is_same_v<T, typename Value::Object>;
            // The outermost container has level 0, so 64 nested containers pass and the 65th, at
            // level 64, throws. A scalar at level 64 is still accepted because only containers add
            // depth.
            if (isContainer && levels >= kMaxFreeFormNesting)
                throw json::EncodeError("a free-form value is " + freeFormNestingReason());
            if constexpr (std::is_same_v<T, typename Value::Array>) {
                auto out = nlohmann::ordered_json::array();
                for (const auto& element : payload)
                    out.push_back(encodeFreeForm(element, levels + 1));
                return out;
            } else if constexpr (std::is_same_v<T, typename Value::Object>) {
                auto out = nlohmann::ordered_json::object();
                // The map iterates in key order and ordered_json keeps insertion order, so members
                // come out sorted by key.
                for (const auto& [key, member] : payload)
                    out[key] = encodeFreeForm(member, levels + 1);
                return out;
            } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
                return nullptr;
            } else {
                return json::Codec<T>::encode(payload);
            }
        },
        value.storage());
}

} // namespace vell::detail
