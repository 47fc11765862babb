#include "Models/JSONValue.h"

#include "Models/FreeFormJSONCoding.h"

namespace vell {

std::optional<std::string> JSONValue::stringValue() const
{
    if (const auto* text = std::get_if<std::string>(&storage()))
        return *text;
    return std::nullopt;
}

std::optional<std::int64_t> JSONValue::intValue() const
{
    if (const auto* value = std::get_if<std::int64_t>(&storage()))
        return *value;
    return std::nullopt;
}

std::optional<bool> JSONValue::boolValue() const
{
    if (const auto* value = std::get_if<bool>(&storage()))
        return *value;
    return std::nullopt;
}

std::optional<JSONValue::Object> JSONValue::objectValue() const
{
    if (const auto* members = std::get_if<Object>(&storage()))
        return *members;
    return std::nullopt;
}

namespace {

// Null, bool, int, double, string, object, array; nothing when no reading
// fits (a nesting beyond the limit), so that the caller reports the failure
// at the outermost value. levels: the arrays and objects around this value
// within the outermost one.
std::optional<JSONValue> readValue(const json::Node& node, std::size_t levels)
{
    if (auto scalar = detail::readFreeFormScalar<JSONValue>(node))
        return scalar;
    if (levels >= kMaxFreeFormNesting)
        return std::nullopt;
    bool ok = true;
    if (node.isObject()) {
        JSONValue::Object members;
        node.forEachMember([&](std::string_view key, const json::Node& member) {
            if (!ok)
                return;
            auto value = readValue(member, levels + 1);
            if (!value)
                ok = false;
            else
                members.insert_or_assign(std::string(key), std::move(*value));
        });
        return ok ? std::optional(JSONValue::object(std::move(members))) : std::nullopt;
    }
    JSONValue::Array elements;
    elements.reserve(node.size());
    node.forEachElement([&](const json::Node& element) {
        if (!ok)
            return;
        auto value = readValue(element, levels + 1);
        if (!value)
            ok = false;
        else
            elements.push_back(std::move(*value));
    });
    return ok ? std::optional(JSONValue::array(std::move(elements))) : std::nullopt;
}

} // namespace

} // namespace vell

vell::JSONValue vell::json::Codec<vell::JSONValue>::decode(const Node& node)
{
    auto value = readValue(node, 0);
    if (!value)
        node.fail("Cannot decode JSONValue");
    return std::move(*value);
}

nlohmann::ordered_json vell::json::Codec<vell::JSONValue>::encode(const vell::JSONValue& value)
{
    return vell::detail::encodeFreeForm(value);
}
