/*
 * Implements message content that is either one text or a list of JSON object blocks, and converts
 * it to and from JSON. The factories text() and blocks() fix which form m_value holds; decode()
 * chooses between them by the node's type, and plainText() and encode() branch on the result. A
 * string is therefore written back as a string and a list as a list.
 */
#include "Models/CompanionConversation.h"

#include "Foundation/Json/JsonCodec.h"

namespace vell {

CompanionMessageContent CompanionMessageContent::text(std::string text)
{
    CompanionMessageContent content;
    content.m_value = std::move(text);
    return content;
}

CompanionMessageContent CompanionMessageContent::blocks(std::vector<Block> blocks)
{
    CompanionMessageContent content;
    content.m_value = std::move(blocks);
    return content;
}

std::string CompanionMessageContent::plainText() const
{
    if (const auto* text = textValue())
        return *text;
    // No text means the content holds blocks, so blocksValue() can be dereferenced below; a third
    // form would need its own branch first.
    std::string joined;
    for (const auto& block : *blocksValue()) {
        const auto member = block.find("text");
        if (member == block.end())
            continue;
        // Blocks whose "text" is missing or not a string add nothing, and no separator is put
        // between the others: "Hi", a block without text and " there" give "Hi there".
        if (const auto* text = std::get_if<std::string>(&member->second.storage()))
            joined += *text;
    }
    return joined;
}

} // namespace vell

vell::CompanionMessageContent vell::json::Codec<vell::CompanionMessageContent>::decode(const Node& node)
{
    // Text first; otherwise a list of objects, whose failure is the one
    // reported.
    if (node.isString())
        return CompanionMessageContent::text(std::string(node.string()));
    return CompanionMessageContent::blocks(Codec<std::vector<CompanionMessageContent::Block>>::decode(node));
}

nlohmann::ordered_json vell::json::Codec<vell::CompanionMessageContent>::encode(
    const vell::CompanionMessageContent& content)
{
    if (const auto* text = content.textValue())
        return *text;
    return Codec<std::vector<CompanionMessageContent::Block>>::encode(*content.blocksValue());
}

template struct vell::json::Codec<vell::CompanionScope>;
template struct vell::json::Codec<vell::CompanionCitation>;
template struct vell::json::Codec<vell::CompanionMessage>;
template struct vell::json::Codec<vell::CompanionConversation>;
template struct vell::json::Codec<vell::CompanionConversationDetail>;
template struct vell::json::Codec<vell::CompanionConversationList>;
