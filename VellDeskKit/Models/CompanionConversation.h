/*
 * Defines the assistant's stored chat records and how they map to JSON. A list holds chats, a
 * detailed chat adds messages, and a message holds its body, tool calls and citations. The records
 * give their key-to-member mapping in jsonFields(); the message body instead has its own decode
 * and encode, because it can be either a string or an array. Adding or renaming a member therefore
 * means changing its table entry too, and a field common to both chat types belongs in the shared
 * table.
 */
#pragma once

#include "Foundation/Json/JsonFields.h"
#include "Foundation/Json/WireTypes.h"
#include "Models/CompanionJSONValue.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vell {

// The scope attached to a chat; every part optional.
struct CompanionScope {
    // An unset list and an empty one are different values here: the default comparison treats a
    // missing recordingIds and one holding zero ids as unequal.
    std::optional<std::vector<std::string>> recordingIds;
    std::optional<std::vector<std::string>> folderIds;
    std::optional<std::vector<std::string>> types;
    std::optional<std::vector<std::string>> speakers;
    std::optional<Timestamp> dateFrom;
    std::optional<Timestamp> dateTo;

    bool operator==(const CompanionScope&) const = default;

    static auto jsonFields()
    {
        using R = CompanionScope;
        return json::FieldTable {
            json::optional("recording_ids", &R::recordingIds),
            json::optional("folder_ids", &R::folderIds),
            json::optional("types", &R::types),
            json::optional("speakers", &R::speakers),
            json::optional("date_from", &R::dateFrom),
            json::optional("date_to", &R::dateTo),
        };
    }
};

enum class CompanionMessageRole { user, assistant, tool };

} // namespace vell

namespace vell::json {

// Pairs each role with its word in JSON. The array length is written out, so a fourth role needs
// both a new row and a count of 4; a fourth row under a count of 3 does not compile.
template <> struct EnumStrings<CompanionMessageRole> {
    static constexpr std::array<std::pair<CompanionMessageRole, std::string_view>, 3> values { {
        { CompanionMessageRole::user, "user" },
        { CompanionMessageRole::assistant, "assistant" },
        { CompanionMessageRole::tool, "tool" },
    } };
};

} // namespace vell::json

namespace vell {

// The body of a message: plain text, or a list of free-form blocks.
class CompanionMessageContent final {
public:
    using Block = std::map<std::string, CompanionJSONValue>;

    // The factory, not the contents, fixes which kind a body is: blocks({}) is block content with
    // isText() false, so it differs from text({}) although plainText() is empty for both.
    static CompanionMessageContent text(std::string text);
    static CompanionMessageContent blocks(std::vector<Block> blocks);

    bool isText() const noexcept { return m_value.index() == 0; }
    // The text, or nullptr for block content.
    const std::string* textValue() const noexcept { return std::get_if<std::string>(&m_value); }
    // The blocks, or nullptr for text content.
    const std::vector<Block>* blocksValue() const noexcept { return std::get_if<std::vector<Block>>(&m_value); }

    // The text unchanged, or the "text" strings of the blocks joined in order
    // with no separator; other members and non-string "text" are ignored.
    std::string plainText() const;

    bool operator==(const CompanionMessageContent&) const = default;

private:
    // The order matters: isText() tests for index 0, so the string must stay the first
    // alternative. It also makes a default-built body empty text. textValue() and blocksValue()
    // point into this member, so their results last only while the body is neither changed nor
    // destroyed.
    std::variant<std::string, std::vector<Block>> m_value;
};

} // namespace vell

// This specialization has to be declared before anything instantiates the codec for the body type,
// so it must stay ahead of code that encodes or decodes a message.
template <> struct vell::json::Codec<vell::CompanionMessageContent> {
    static vell::CompanionMessageContent decode(const Node& node);
    static nlohmann::ordered_json encode(const vell::CompanionMessageContent& content);
};

namespace vell {

// A citation stored with a message.
struct CompanionCitation {
    std::string id;
    std::optional<std::string> segmentId;
    std::optional<std::string> recordingId;
    std::int64_t spanStart = 0;
    std::int64_t spanEnd = 0;
    std::int64_t citationIndex = 0;

    bool operator==(const CompanionCitation&) const = default;

    static auto jsonFields()
    {
        using R = CompanionCitation;
        return json::FieldTable {
            json::required("id", &R::id),
            json::optional("segment_id", &R::segmentId),
            json::optional("recording_id", &R::recordingId),
            json::required("span_start", &R::spanStart),
            json::required("span_end", &R::spanEnd),
            json::required("citation_index", &R::citationIndex),
        };
    }
};

struct CompanionMessage {
    std::string id;
    CompanionMessageRole role = CompanionMessageRole::user;
    CompanionMessageContent content = CompanionMessageContent::text({});
    // Unset and an empty list stay distinct here, whereas citations below has no unset state: a
    // message without citations holds an empty vector.
    std::optional<std::vector<CompanionJSONValue>> toolCalls;
    std::vector<CompanionCitation> citations;
    std::optional<std::string> model;
    std::optional<std::int64_t> inputTokens;
    std::optional<std::int64_t> outputTokens;
    std::optional<std::int64_t> cachedTokens;
    std::optional<std::int64_t> latencyMs;
    Timestamp createdAt {};

    // What the chat view shows for the message.
    std::string plainText() const { return content.plainText(); }

    bool operator==(const CompanionMessage&) const = default;

    static auto jsonFields()
    {
        using R = CompanionMessage;
        return json::FieldTable {
            json::required("id", &R::id),
            json::required("role", &R::role),
            json::required("content", &R::content),
            json::optional("tool_calls", &R::toolCalls),
            json::required("citations", &R::citations),
            json::optional("model", &R::model),
            json::optional("input_tokens", &R::inputTokens),
            json::optional("output_tokens", &R::outputTokens),
            json::optional("cached_tokens", &R::cachedTokens),
            json::optional("latency_ms", &R::latencyMs),
            json::required("created_at", &R::createdAt),
        };
    }
};

namespace detail {

// The eight fields a chat and a chat with its messages share, in order.
template <class R> auto companionConversationFields()
{
    // Written against R rather than a fixed type so that one table serves both chat structs; any R
    // needs members with these eight names.
    return json::FieldTable {
        json::required("id", &R::id),
        json::optional("title", &R::title),
        json::optional("scope", &R::scope),
        json::optional("pinned_at", &R::pinnedAt),
        json::optional("last_message_at", &R::lastMessageAt),
        json::optional("archived_at", &R::archivedAt),
        json::required("created_at", &R::createdAt),
        json::required("updated_at", &R::updatedAt),
    };
}

} // namespace detail

// One chat with the assistant.
struct CompanionConversation {
    std::string id;
    std::optional<std::string> title;
    std::optional<CompanionScope> scope;
    std::optional<Timestamp> pinnedAt;
    std::optional<Timestamp> lastMessageAt;
    std::optional<Timestamp> archivedAt;
    Timestamp createdAt {};
    Timestamp updatedAt {};

    bool operator==(const CompanionConversation&) const = default;

    static auto jsonFields() { return detail::companionConversationFields<CompanionConversation>(); }
};

// One chat with its messages, in the service's order: the chat's eight
// fields followed by "messages".
struct CompanionConversationDetail : CompanionConversation {
    std::vector<CompanionMessage> messages;

    // Compares the inherited chat fields first, then the messages in order, so two copies of a
    // chat whose messages are ordered differently are unequal.
    bool operator==(const CompanionConversationDetail&) const = default;

    static auto jsonFields()
    {
        using R = CompanionConversationDetail;
        // Passes the derived type to the shared table and appends messages as the ninth entry.
        return json::joinFields(
            detail::companionConversationFields<R>(), json::FieldTable { json::required("messages", &R::messages) });
    }
};

struct CompanionConversationList {
    std::vector<CompanionConversation> chats;

    static auto jsonFields()
    {
        using R = CompanionConversationList;
        return json::FieldTable { json::required("chats", &R::chats) };
    }
};

} // namespace vell

// Compiled once, in Models/CompanionConversation.cpp.
extern template struct vell::json::Codec<vell::CompanionScope>;
// These declarations stop including files from instantiating the codecs themselves, so each needs
// a matching definition in one source file or linking fails.
extern template struct vell::json::Codec<vell::CompanionCitation>;
extern template struct vell::json::Codec<vell::CompanionMessage>;
extern template struct vell::json::Codec<vell::CompanionConversation>;
extern template struct vell::json::Codec<vell::CompanionConversationDetail>;
extern template struct vell::json::Codec<vell::CompanionConversationList>;
