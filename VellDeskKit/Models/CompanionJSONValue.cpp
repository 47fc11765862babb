#include "Models/CompanionJSONValue.h"

#include "Foundation/Json/JsonCodec.h"
#include "Models/FreeFormJSONCoding.h"

namespace vell {

namespace {

// Null, bool, int, double, string, array, object. Every well-formed value
// matches one of these readings (an array never falls through to the object
// attempt); what can fail is nesting beyond the limit, which is reported at
// the value that nests too deep, so that its path says where.
// levels: the arrays and objects around this value within the outermost one.
CompanionJSONValue readCompanion(const json::Node& node, std::size_t levels)
{
    if (auto scalar = detail::readFreeFormScalar<CompanionJSONValue>(node))
        return std::move(*scalar);
    if (levels >= kMaxFreeFormNesting)
        node.fail(detail::freeFormNestingReason());
    if (node.isArray()) {
        CompanionJSONValue::Array elements;
        elements.reserve(node.size());
        node.forEachElement([&](const json::Node& element) { elements.push_back(readCompanion(element, levels + 1)); });
        return CompanionJSONValue::array(std::move(elements));
    }
    CompanionJSONValue::Object members;
    node.forEachMember([&](std::string_view key, const json::Node& member) {
        members.insert_or_assign(std::string(key), readCompanion(member, levels + 1));
    });
    return CompanionJSONValue::object(std::move(members));
}

} // namespace

} // namespace vell

vell::CompanionJSONValue vell::json::Codec<vell::CompanionJSONValue>::decode(const Node& node)
{
    return vell::readCompanion(node, 0);
}

nlohmann::ordered_json vell::json::Codec<vell::CompanionJSONValue>::encode(const vell::CompanionJSONValue& value)
{
    return vell::detail::encodeFreeForm(value);
}
