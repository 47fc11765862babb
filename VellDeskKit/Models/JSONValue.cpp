#include "Models/JSONValue.h"

#include "Foundation/Json/JsonCodec.h"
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

// Null, bool, int, double, string, object, array. Every well-formed value
// matches one of these readings; what can fail is nesting beyond the limit,
// which is reported at the value that nests too deep, so that its path says
// where. levels: the arrays and objects around this value within the
// outermost one.
JSONValue readValue(const json::Node& node, std::size_t levels)
{
    if (auto scalar = detail::readFreeFormScalar<JSONValue>(node))
        return std::move(*scalar);
    if (levels >= kMaxFreeFormNesting)
        node.fail("Cannot decode JSONValue: " + detail::freeFormNestingReason());
    if (node.isObject()) {
        JSONValue::Object members;
        node.forEachMember([&](std::string_view key, const json::Node& member) {
            members.insert_or_assign(std::string(key), readValue(member, levels + 1));
        });
        return JSONValue::object(std::move(members));
    }
    JSONValue::Array elements;
    elements.reserve(node.size());
    node.forEachElement([&](const json::Node& element) { elements.push_back(readValue(element, levels + 1)); });
    return JSONValue::array(std::move(elements));
}

} // namespace

} // namespace vell

vell::JSONValue vell::json::Codec<vell::JSONValue>::decode(const Node& node)
{
    return readValue(node, 0);
}

nlohmann::ordered_json vell::json::Codec<vell::JSONValue>::encode(const vell::JSONValue& value)
{
    return vell::detail::encodeFreeForm(value);
}
